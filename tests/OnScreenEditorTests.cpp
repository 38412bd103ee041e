#include "EditorPixels.h"
#include "OnScreenSupport.h"

using namespace EditorPixels;
using namespace OnScreenSupport;

//==============================================================================
TEST_F (OnScreenEditor, ShowsTheBackgroundAndTheControlsAtTheirPlaces)
{
    EXPECT_EQ (editor->getScreenBounds(), juce::Rectangle<int> (origin.x, origin.y, 800, 500));

    // The X server has the picture once the window is mapped and painted: retry briefly.
    juce::Image picture;
    std::vector<std::string> failed { "no screenshot yet" };

    for (int attempt = 0; attempt < 20 && ! failed.empty(); ++attempt)
    {
        runMessageLoop (100);
        picture = photographEditor ("editor-on-screen");
        failed = picture.isValid() ? failedChecks (picture, defaultLook()) : std::vector<std::string> { "no screenshot" };
    }

    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getWidth(), 800);
    EXPECT_EQ (picture.getHeight(), 500);

    for (const auto& f : failed)
        ADD_FAILURE() << f;
}

//==============================================================================
// A move to where the pointer already is (the set-up has parked it on the wall): no movement
// follows, so a move that waits for one would wait until it is killed.
TEST_F (OnScreenEditor, MovingThePointerToWhereItAlreadyIsFinishes)
{
    const auto parked = pointerPosition();
    ASSERT_TRUE (parked.has_value());
    ASSERT_EQ (parked->toString(), onScreen (*editor, wall).toString());

    ASSERT_TRUE (moveTo (*editor, wall));
    EXPECT_EQ (componentUnderMouse(), editor.get());
}

//==============================================================================
// The value labels under a real pointer and keyboard.
TEST_F (OnScreenEditor, HoveringTheFilterSliderShowsItsLabelAndMovingAwayHidesIt)
{
    ASSERT_TRUE (moveToCentreOf (slider (filter)));
    EXPECT_TRUE (waitFor ([this] { return label (filter).isVisible(); }));
    EXPECT_EQ (label (filter).getText(), "18.0 kHz");

    const auto shown = photographEditor ("filter-label-shown");
    ASSERT_TRUE (shown.isValid());
    EXPECT_TRUE (looksShown (shown, filterLabelBounds));
    EXPECT_TRUE (looksHidden (shown, toyLabelBounds));

    ASSERT_TRUE (moveTo (*editor, wall));
    EXPECT_TRUE (waitFor ([this] { return ! label (filter).isVisible(); }));

    const auto hidden = photographEditor ("filter-label-hidden");
    ASSERT_TRUE (hidden.isValid());
    EXPECT_TRUE (looksHidden (hidden, filterLabelBounds));
}

TEST_F (OnScreenEditor, TheLabelsPlaceHandsTheMouseOverToTheLabel)
{
    // Onto the hidden Mix label's place: its hover area shows the label in front of itself.
    // JUCE finds the label under the mouse at the next movement; the hover area then sees the
    // mouse leave for the label and leaves it shown.
    ASSERT_TRUE (moveToCentreOf (hoverArea (mix)));
    EXPECT_TRUE (label (mix).isVisible());
    EXPECT_EQ (label (mix).getText(), "100.00 %");
    ASSERT_TRUE (nudge());
    EXPECT_EQ (componentUnderMouse(), &label (mix));
    runMessageLoop (200);
    EXPECT_TRUE (label (mix).isVisible());

    // From the slider up to its label: hidden while the mouse crosses the gap, shown again on
    // the label's place.
    ASSERT_TRUE (moveToCentreOf (slider (input)));
    EXPECT_TRUE (waitFor ([this] { return label (input).isVisible() && ! label (mix).isVisible(); }));
    ASSERT_TRUE (moveTo (slider (input), { 23, -2 }));
    EXPECT_TRUE (waitFor ([this] { return ! label (input).isVisible(); }));
    ASSERT_TRUE (moveTo (slider (input), { 23, -12 }));
    EXPECT_TRUE (label (input).isVisible());
    EXPECT_EQ (label (input).getText(), "0.0 dB");
}

TEST_F (OnScreenEditor, DraggingOutOfASliderKeepsItsLabelUntilRelease)
{
    ASSERT_TRUE (moveToCentreOf (slider (toy)));
    ASSERT_TRUE (press());
    EXPECT_TRUE (label (toy).isVisible());

    // Drag to the right and far up, out of the slider. The thumb follows the pointer's x:
    // (150 - 9) / 175 of the travel, 80.57 %, snapped to the parameter's step.
    ASSERT_TRUE (moveTo (slider (toy), { 150, -200 }));
    EXPECT_TRUE (waitFor ([this] { return parameterValue (toy) > 80.0f; }));
    EXPECT_TRUE (label (toy).isVisible());
    EXPECT_NEAR (parameterValue (toy), 80.6f, 1.0e-4f);
    EXPECT_EQ (label (toy).getText(), "80.60 %");

    ASSERT_TRUE (release());
    EXPECT_TRUE (waitFor ([this] { return ! label (toy).isVisible(); }));

    // Pressed and released on the slider, the label stays while the mouse is there.
    ASSERT_TRUE (moveToCentreOf (slider (bit)));
    ASSERT_TRUE (press());
    ASSERT_TRUE (release());
    runMessageLoop (200);
    EXPECT_TRUE (label (bit).isVisible());
}

namespace
{
    struct TypedInFilterLabel : OnScreenEditor
    {
        /** Hovers the Filter slider, moves up onto its label, clicks it and types the text. */
        void startTyping (const juce::String& text)
        {
            ASSERT_TRUE (moveToCentreOf (slider (filter)));
            ASSERT_TRUE (moveToCentreOf (hoverArea (filter)));
            ASSERT_TRUE (nudge());
            ASSERT_TRUE (label (filter).isVisible());
            ASSERT_EQ (componentUnderMouse(), &label (filter));

            ASSERT_TRUE (click());
            ASSERT_TRUE (waitFor ([this] { return label (filter).isBeingEdited(); }));
            ASSERT_TRUE (waitFor ([this] { return label (filter).getCurrentTextEditor()->hasKeyboardFocus (false); }));

            ASSERT_TRUE (type (text));
            ASSERT_TRUE (waitFor ([this, text] { return label (filter).getText (true) == text; }));
        }
    };
} // namespace

TEST_F (TypedInFilterLabel, ReturnSetsTheParameterAndTheLabelComesBackWithTheValue)
{
    startTyping ("440");
    ASSERT_TRUE (key ("Return"));

    // The label hides as the edit ends and comes back through its place, with the new value,
    // while the mouse rests on it.
    EXPECT_TRUE (waitFor ([this] { return ! label (filter).isBeingEdited() && label (filter).isVisible()
                                          && label (filter).getText() == "440 Hz"; }));
    EXPECT_EQ (parameterValue (filter), 440.0f);
    EXPECT_EQ (slider (filter).getValue(), 440.0);
    runMessageLoop (200);
    EXPECT_TRUE (label (filter).isVisible());

    const auto picture = photographEditor ("filter-label-440");
    ASSERT_TRUE (picture.isValid());
    EXPECT_TRUE (looksShown (picture, filterLabelBounds));

    // The Filter thumb moved with the value: 440 Hz sits at about a fifth of the skewed travel.
    const auto thumbX = 517 + 13 + juce::roundToInt (167.0 * slider (filter).valueToProportionOfLength (440.0));
    EXPECT_LT (picture.getPixelAt (thumbX, 410).getBrightness(), 0.15f);
    EXPECT_GT (picture.getPixelAt (517 + 150, 410).getBrightness(), 0.4f);
}

TEST_F (TypedInFilterLabel, EscapeLeavesTheParameterUntouched)
{
    startTyping ("440");
    ASSERT_TRUE (key ("Escape"));

    EXPECT_TRUE (waitFor ([this] { return ! label (filter).isBeingEdited() && label (filter).isVisible(); }));
    runMessageLoop (200);
    EXPECT_EQ (parameterValue (filter), 18000.0f);
    EXPECT_EQ (label (filter).getText(), "18.0 kHz");
}

TEST_F (TypedInFilterLabel, AClickElsewhereAppliesTheValueAndHidesTheLabel)
{
    startTyping ("2.5 kHz");
    ASSERT_TRUE (moveTo (*editor, wall));
    EXPECT_TRUE (label (filter).isBeingEdited()); // leaving does not end the edit
    ASSERT_TRUE (click());

    EXPECT_TRUE (waitFor ([this] { return ! label (filter).isBeingEdited() && ! label (filter).isVisible(); }));
    EXPECT_EQ (parameterValue (filter), 2500.0f);
}

TEST_F (TypedInFilterLabel, WhenTheEditEndsTheControlUnderThePointerShowsItsLabel)
{
    struct Case
    {
        const char* name;
        const char* key;
        int control;
        bool ontoTheSlider; // else onto the label's place
        const char* text;
    };

    // While a label is edited it holds the mouse: the control that the pointer moves onto hears
    // nothing of it, so its label stays hidden until the edit ends.
    const std::vector<Case> cases {
        { "Return, onto the Toy slider", "Return", toy, true, "0.00 %" },
        { "Escape, onto the Mix label's place", "Escape", mix, false, "100.00 %" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        startTyping ("440");
        ASSERT_TRUE (moveToCentreOf (c.ontoTheSlider ? static_cast<juce::Component&> (slider (c.control)) : hoverArea (c.control)));
        ASSERT_TRUE (label (filter).isBeingEdited());
        EXPECT_FALSE (label (c.control).isVisible());

        ASSERT_TRUE (key (c.key));

        EXPECT_TRUE (waitFor ([this, &c] { return ! label (filter).isBeingEdited() && label (c.control).isVisible(); }));
        EXPECT_EQ (label (c.control).getText(), c.text);
        EXPECT_FALSE (label (filter).isVisible());
        runMessageLoop (200);
        EXPECT_TRUE (label (c.control).isVisible());

        ASSERT_TRUE (moveTo (*editor, wall));
        EXPECT_TRUE (waitFor ([this, &c] { return ! label (c.control).isVisible(); }));
    }
}
