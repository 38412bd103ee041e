#include "EditorTestSupport.h"

#include <limits>
#include <thread>

// The value labels without a display: the events reach the controls' handlers as JUCE would
// deliver them, but no pointer is over anything, so every "unless the mouse is over ..." and
// "unless a button is held ..." condition is false here. The window tests cover those.
using namespace EditorTestSupport;

namespace
{
    struct ValueLabels : EditorFixture
    {
        void SetUp() override
        {
            openEditor();
            runMessageLoop (20); // what the new editor queued, as a host's message loop would deliver it
        }

        void enterSlider (int c)  { slider (c).mouseEnter (mouseEventAt (slider (c), { 5.0f, 5.0f })); }
        void exitSlider (int c)   { slider (c).mouseExit (mouseEventAt (slider (c), { 5.0f, 5.0f })); }
        void enterArea (int c)    { hoverArea (c).mouseEnter (mouseEventAt (hoverArea (c), { 5.0f, 5.0f })); }
        void exitArea (int c)     { hoverArea (c).mouseExit (mouseEventAt (hoverArea (c), { 5.0f, 5.0f })); }
        void enterLabel (int c)   { label (c).mouseEnter (mouseEventAt (label (c), { 5.0f, 5.0f })); }
        void exitLabel (int c)    { label (c).mouseExit (mouseEventAt (label (c), { 5.0f, 5.0f })); }

        void pressSlider (int c)
        {
            const auto centre = slider (c).getLocalBounds().getCentre().toFloat();
            slider (c).mouseDown (mouseEventAt (slider (c), centre, juce::ModifierKeys::leftButtonModifier));
        }

        void releaseSlider (int c)
        {
            const auto centre = slider (c).getLocalBounds().getCentre().toFloat();
            slider (c).mouseUp (mouseEventAt (slider (c), centre));
        }

        /** Opens a shown label's text editor with a double click. (A single click opens it as
            well, but JUCE checks that it landed inside the window, which needs one on screen.) */
        void clickLabel (int c)
        {
            juce::Component& l = label (c);
            l.mouseDoubleClick (mouseEventAt (l, { 10.0f, 10.0f }, {}, 2));
        }

        juce::TextEditor& textEditor (int c)
        {
            auto* editorOfLabel = label (c).getCurrentTextEditor();
            jassert (editorOfLabel != nullptr);
            return *editorOfLabel;
        }

        // Without a window nothing has the keyboard focus, and a label takes every change of its
        // editor's text for a focus loss that ends the edit. With the focus in the editor, as
        // on screen, typing changes nothing else; so the text is set without that message.
        void typeInto (int c, const juce::String& text)
        {
            textEditor (c).setText (text, false);
        }

        // The text editor reports keys and focus loss to its label through a posted message.
        void pressKey (int c, int keyCode)
        {
            textEditor (c).keyPressed (juce::KeyPress (keyCode));
            runMessageLoop (30);
        }

        void loseFocus (int c)
        {
            juce::Component& ed = textEditor (c);
            ed.focusLost (juce::Component::focusChangedByMouseClick);
            runMessageLoop (30);
        }

        /** Shows a control's label, opens its editor, types the text and presses Return (or
            moves the keyboard focus away). */
        void typeValue (int c, const juce::String& text, bool endWithFocusLoss = false)
        {
            enterArea (c);
            clickLabel (c);
            ASSERT_TRUE (label (c).isBeingEdited());
            EXPECT_TRUE (label (c).isVisible());
            typeInto (c, text);

            if (endWithFocusLoss)
                loseFocus (c);
            else
                pressKey (c, juce::KeyPress::returnKey);

            ASSERT_FALSE (label (c).isBeingEdited());
        }

        /** What the label shows when it is next revealed through its hover area. */
        juce::String shownText (int c)
        {
            exitArea (c);
            exitLabel (c);
            enterArea (c);
            EXPECT_TRUE (label (c).isVisible());
            return label (c).getText();
        }
    };

} // namespace

//==============================================================================
TEST (ValueLabelText, PercentagesHaveTwoDecimalsAndNoNegativeZero)
{
    const std::vector<std::pair<float, const char*>> cases {
        { 50.0f, "50.00" },  { 5.0f, "5.00" },     { 100.0f, "100.00" }, { 33.3f, "33.30" }, { 0.1f, "0.10" },
        { 0.0f, "0.00" },    { -0.0f, "0.00" },    { 1.0e-7f, "0.00" },  { -1.0e-7f, "0.00" },
        { 0.004f, "0.00" },  { -0.004f, "0.00" },  { -0.006f, "-0.01" }, { 99.95f, "99.95" },
    };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (QFOrvaneToyEffectAudioProcessorEditor::formatPercentValue (value), text) << value;
}

TEST_F (ValueLabels, ShowTheirControlsValueWithItsUnit)
{
    struct Case
    {
        int control;
        float value;
        const char* text;
    };

    const std::vector<Case> cases {
        { toy, 50.0f, "50.00 %" },     { toy, 0.0f, "0.00 %" },      { bit, 5.0f, "5.00 %" },
        { mix, 100.0f, "100.00 %" },   { mix, 33.3f, "33.30 %" },
        { filter, 18000.0f, "18.0 kHz" }, { filter, 1000.0f, "1.0 kHz" }, { filter, 2500.0f, "2.5 kHz" },
        { filter, 999.0f, "999 Hz" },  { filter, 100.0f, "100 Hz" },
        { input, -24.0f, "-24.0 dB" }, { input, -3.5f, "-3.5 dB" },  { output, 0.0f, "0.0 dB" },
        { output, 24.0f, "24.0 dB" },
    };

    for (const auto& c : cases)
    {
        // Automation while the label is hidden; the label shows the value as it is revealed.
        setParameter (c.control, c.value);
        EXPECT_EQ (shownText (c.control), c.text) << parameterIDOf (c.control) << " at " << c.value;
        exitArea (c.control);
    }
}

TEST_F (ValueLabels, HiddenLabelsKeepTheirNamesUntilShown)
{
    // Whatever the new editor queued arrives now; no label is shown, so none changes.
    runMessageLoop (30);
    const juce::StringArray names { "Toy", "Bit", "Filter", "Input", "Mix", "Output" };

    setParameter (mix, 40.0f);

    for (int c = 0; c < numControls; ++c)
    {
        EXPECT_EQ (label (c).getText(), names[c]);
        EXPECT_FALSE (label (c).isVisible());
    }

    // A shown label follows every change at once, whoever makes it; the others do not.
    enterSlider (mix);
    EXPECT_EQ (label (mix).getText(), "40.00 %");
    setParameter (mix, 41.5f);
    EXPECT_EQ (label (mix).getText(), "41.50 %");
    slider (mix).setValue (12.0, juce::sendNotificationSync);
    EXPECT_EQ (label (mix).getText(), "12.00 %");
    EXPECT_EQ (label (toy).getText(), "Toy");
}

//==============================================================================
namespace
{
    enum class Event
    {
        enterSlider, exitSlider, pressSlider, releaseSlider,
        enterArea, exitArea, enterLabel, exitLabel,
        clickLabel, pressReturn, pressEscape, loseFocus, automateAnotherControl
    };

    enum class State
    {
        hidden,
        shown,
        editing
    };

    struct Step
    {
        Event event;
        State expected;
    };

    struct Scenario
    {
        const char* name;
        std::vector<Step> steps;
    };
} // namespace

TEST_F (ValueLabels, StatesFollowTheEventsOfSliderLabelAndHoverArea)
{
    using E = Event;
    using S = State;

    const std::vector<Scenario> scenarios {
        { "hover on the slider",        { { E::enterSlider, S::shown }, { E::exitSlider, S::hidden } } },
        { "press and release",          { { E::pressSlider, S::shown }, { E::releaseSlider, S::hidden } } },
        { "press while shown",          { { E::enterSlider, S::shown }, { E::pressSlider, S::shown }, { E::releaseSlider, S::hidden } } },
        { "hover on the label's place", { { E::enterArea, S::shown }, { E::exitArea, S::hidden } } },
        { "over the label itself",      { { E::enterArea, S::shown }, { E::enterLabel, S::shown }, { E::exitLabel, S::hidden } } },
        { "label entered while hidden", { { E::enterLabel, S::shown }, { E::exitLabel, S::hidden } } },
        { "edit ended with Return",     { { E::enterArea, S::shown }, { E::clickLabel, S::editing }, { E::pressReturn, S::hidden } } },
        { "edit ended with Escape",     { { E::enterArea, S::shown }, { E::clickLabel, S::editing }, { E::pressEscape, S::hidden } } },
        { "edit ended by focus loss",   { { E::enterArea, S::shown }, { E::clickLabel, S::editing }, { E::loseFocus, S::hidden } } },
        { "leaving does not end an edit",
          { { E::enterArea, S::shown }, { E::clickLabel, S::editing }, { E::exitLabel, S::editing }, { E::exitArea, S::editing },
            { E::pressReturn, S::hidden } } },
        { "automation ends an edit",    { { E::enterArea, S::shown }, { E::clickLabel, S::editing }, { E::automateAnotherControl, S::hidden } } },
    };

    const auto stateOf = [this] (int c)
    {
        if (label (c).isBeingEdited())
            return State::editing;

        return label (c).isVisible() ? State::shown : State::hidden;
    };

    for (const auto& scenario : scenarios)
    {
        for (const auto c : { filter, mix })
        {
            editor.reset();
            openEditor();

            for (size_t index = 0; index < scenario.steps.size(); ++index)
            {
                const auto& step = scenario.steps[index];

                switch (step.event)
                {
                    case Event::enterSlider:   enterSlider (c); break;
                    case Event::exitSlider:    exitSlider (c); break;
                    case Event::pressSlider:   pressSlider (c); break;
                    case Event::releaseSlider: releaseSlider (c); break;
                    case Event::enterArea:     enterArea (c); break;
                    case Event::exitArea:      exitArea (c); break;
                    case Event::enterLabel:    enterLabel (c); break;
                    case Event::exitLabel:     exitLabel (c); break;
                    case Event::clickLabel:    clickLabel (c); break;
                    case Event::pressReturn:   pressKey (c, juce::KeyPress::returnKey); break;
                    case Event::pressEscape:   pressKey (c, juce::KeyPress::escapeKey); break;
                    case Event::loseFocus:     loseFocus (c); break;
                    case Event::automateAnotherControl: setParameter (c == filter ? toy : output, 10.0f); break;
                }

                EXPECT_EQ (static_cast<int> (stateOf (c)), static_cast<int> (step.expected))
                    << scenario.name << ", " << parameterIDOf (c) << ", step " << index;

                // A shown label lies in front of its hover area and its control.
                if (label (c).isVisible())
                {
                    EXPECT_GT (editor->getIndexOfChildComponent (&label (c)), editor->getIndexOfChildComponent (&hoverArea (c)))
                        << scenario.name;
                }
            }
        }
    }
}

TEST_F (ValueLabels, ShowingALabelLeavesTheOthersAlone)
{
    enterSlider (toy);
    enterArea (output);

    for (int c = 0; c < numControls; ++c)
        EXPECT_EQ (label (c).isVisible(), c == toy || c == output) << parameterIDOf (c);

    EXPECT_EQ (label (toy).getText(), "0.00 %");
    EXPECT_EQ (label (output).getText(), "0.0 dB");
    EXPECT_EQ (label (bit).getText(), "Bit");
}

//==============================================================================
TEST_F (ValueLabels, TypedValuesReachTheParameterClampedAndSnapped)
{
    struct Case
    {
        int control;
        const char* typed;
        float expected;
    };

    const std::vector<Case> cases {
        { filter, "12 kHz", 12000.0f },  { filter, "12kHz", 12000.0f },  { filter, "12 khz", 100.0f },
        { filter, "12 KHZ", 100.0f },    { filter, "1.5k", 100.0f },     { filter, "440 Hz", 440.0f },
        { filter, "440", 440.0f },       { filter, " 2500 ", 2500.0f },  { filter, "20 kHz", 18000.0f },
        { filter, "440.6", 441.0f },     { filter, "no number", 100.0f }, { filter, "", 100.0f },
        { input, "-6 dB", -6.0f },       { input, "-40", -24.0f },       { output, "+3.26 dB", 3.3f },
        { toy, "75 %", 75.0f },          { toy, "75%", 75.0f },          { toy, "5 kHz", 100.0f },
        { toy, "1e1", 10.0f },           { mix, "33.333", 33.3f },       { bit, "abc", 5.0f },
        { bit, "0.05 kHz", 50.0f },      { mix, "-5 %", 0.0f },
        // Texts that read as infinite end at the range's ends.
        { output, "inf", 24.0f },        { output, "-inf", -24.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (parameterIDOf (c.control)) + " typed \"" + c.typed + "\"");

        // Start away from the expected value, so that every case changes something.
        setParameter (c.control, c.expected > parameter (c.control).getNormalisableRange().start + 20.0f
                                     ? parameter (c.control).getNormalisableRange().start + 10.0f
                                     : parameter (c.control).getNormalisableRange().end - 10.0f);

        typeValue (c.control, c.typed);

        EXPECT_NEAR (parameterValue (c.control), c.expected, 1.0e-3f);
        EXPECT_NEAR (slider (c.control).getValue(), c.expected, 1.0e-3);
        EXPECT_FALSE (std::isnan (parameter (c.control).getValue()));
    }
}

TEST_F (ValueLabels, AnEditEndedAwayFromTheLabelHidesItAndKeepsTheTypedTextUntilShown)
{
    for (const auto endWithFocusLoss : { false, true })
    {
        SCOPED_TRACE (endWithFocusLoss ? "focus loss" : "Return");
        setParameter (filter, 5000.0f);
        typeValue (filter, "440", endWithFocusLoss);

        EXPECT_EQ (parameterValue (filter), 440.0f);
        EXPECT_FALSE (label (filter).isVisible());
        EXPECT_EQ (label (filter).getText(), "440");
        EXPECT_EQ (shownText (filter), "440 Hz");
        exitArea (filter);
    }
}

TEST_F (ValueLabels, ATypedValueThatChangesNothingTellsTheParameterNothing)
{
    struct Case
    {
        int control;
        const char* typed;
        const char* shownAfterwards;
    };

    // Equal to the current value after snapping to the step, or not a number at all ("nan" in
    // any letter case, also with a sign or a unit): the parameter keeps its value, and neither
    // a change nor a gesture reaches it. The typed text stays until the label is next shown.
    const std::vector<Case> cases {
        { toy, "50", "50.00 %" },        { toy, "50.04", "50.00 %" },     { toy, "nan", "50.00 %" },
        { toy, "NaN %", "50.00 %" },     { filter, "440", "440 Hz" },     { filter, "-nan kHz", "440 Hz" },
        { input, "nan dB", "-6.0 dB" },
    };

    setParameter (toy, 50.0f);
    setParameter (filter, 440.0f);
    setParameter (input, -6.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (parameterIDOf (c.control)) + " typed \"" + c.typed + "\"");
        const auto before = parameterValue (c.control);
        ParameterEvents events (parameter (c.control));

        typeValue (c.control, c.typed);

        EXPECT_EQ (events.sequence(), "");
        EXPECT_EQ (parameterValue (c.control), before);
        EXPECT_EQ (label (c.control).getText(), c.typed);
        EXPECT_EQ (shownText (c.control), c.shownAfterwards);
        exitArea (c.control);
    }
}

TEST_F (ValueLabels, EveryEditReachesTheParameterAsOneGesture)
{
    struct Case
    {
        const char* name;
        int control;
        std::function<void()> edit;
    };

    // What a host hears from each: the begin of a gesture, the new value, the end.
    const std::vector<Case> cases {
        { "typed value, Return",          filter, [this] { typeValue (filter, "440"); } },
        { "typed value, focus loss",      mix,    [this] { typeValue (mix, "20 %", true); } },
        { "typed number beyond the range", output, [this] { typeValue (output, "inf"); } },
        { "drag",                         toy,    [this] { pressSlider (toy); releaseSlider (toy); } },
        { "window closed during a drag",  bit,    [this] { pressSlider (bit); editor.reset(); } },
        { "drag in a new window after that", bit, [this] { pressSlider (bit); releaseSlider (bit); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        editor.reset();
        openEditor();
        runMessageLoop (20);
        setParameter (c.control, parameter (c.control).getNormalisableRange().start);
        ParameterEvents events (parameter (c.control));

        c.edit();

        EXPECT_EQ (events.sequence(), "begin change end");
    }
}

TEST_F (ValueLabels, NoNonFiniteValueReachesASliderOrALabel)
{
    struct Case
    {
        int control;
        float before;
        float normalisedSent;
        double shownValue;
        const char* text;
    };

    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();

    // A parameter that is handed a value that is not a number keeps its own value, yet tells its
    // listeners the value it was handed. Infinite values end at the range's ends.
    const std::vector<Case> cases {
        { toy, 50.0f, nan, 50.0, "50.00 %" },         { bit, 42.5f, nan, 42.5, "42.50 %" },
        { filter, 440.0f, nan, 440.0, "440 Hz" },     { filter, 2500.0f, -nan, 2500.0, "2.5 kHz" },
        { input, -6.0f, nan, -6.0, "-6.0 dB" },       { mix, 30.0f, nan, 30.0, "30.00 %" },
        { output, 3.5f, nan, 3.5, "3.5 dB" },         { mix, 30.0f, inf, 100.0, "100.00 %" },
        { output, 3.5f, -inf, -24.0, "-24.0 dB" },    { filter, 440.0f, inf, 18000.0, "18.0 kHz" },
    };

    for (const auto& c : cases)
    {
        // From the message thread the slider hears of it at once; from another thread, with
        // the next pass of the message loop.
        for (const auto fromAnotherThread : { false, true })
        {
            SCOPED_TRACE (juce::String (parameterIDOf (c.control)) + " sent " + juce::String (c.normalisedSent)
                          + (fromAnotherThread ? " from another thread" : " from the message thread"));
            setParameter (c.control, c.before);
            enterArea (c.control);

            if (fromAnotherThread)
            {
                std::thread audioThread ([this, &c] { parameter (c.control).setValueNotifyingHost (c.normalisedSent); });
                audioThread.join();
                runMessageLoop (30);
            }
            else
            {
                parameter (c.control).setValueNotifyingHost (c.normalisedSent);
            }

            EXPECT_EQ (slider (c.control).getValue(), c.shownValue);
            EXPECT_EQ (label (c.control).getText(), c.text);
            exitArea (c.control);
        }
    }
}

TEST_F (ValueLabels, EscapeAndAutomationDropTheTypedText)
{
    setParameter (filter, 5000.0f);

    enterArea (filter);
    clickLabel (filter);
    typeInto (filter, "440");
    pressKey (filter, juce::KeyPress::escapeKey);

    EXPECT_EQ (parameterValue (filter), 5000.0f);
    EXPECT_FALSE (label (filter).isVisible());
    EXPECT_EQ (label (filter).getText(), "5.0 kHz");

    // Any parameter's change rewrites the open label, which closes its editor unapplied.
    enterArea (filter);
    clickLabel (filter);
    typeInto (filter, "440");
    setParameter (mix, 50.0f);

    EXPECT_FALSE (label (filter).isBeingEdited());
    EXPECT_EQ (parameterValue (filter), 5000.0f);
    EXPECT_EQ (label (filter).getText(), "5.0 kHz");
}
