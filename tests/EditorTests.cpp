/*
 * Tests the editor that the processor creates: the kind, order, bounds and visibility of its
 * eighteen children, the labels' style and font, the sliders' ranges and defaults taken from the
 * parameters, and the two-way following of sliders and parameters. Most tests go through
 * EditorFixture::openEditor, which picks sliders and labels by child index, and compare against
 * the tables in expectedChildren and sliderCases. Other tests open and close many editors, call
 * makeLabelFont directly with data that is no font, and compare the bare background against the
 * skin image reduced to half.
 */
#include "EditorTestSupport.h"

#include <BinaryData.h>

#include <thread>

using namespace EditorTestSupport;

namespace
{
    // One expected child; kind is compared against what a dynamic_cast finds, and labelText is
    // only checked for labels.
    struct ChildCase
    {
        const char* kind; // "slider", "label" or "hover area"
        juce::Rectangle<int> bounds;
        const char* labelText;
    };

    // The eighteen children from back to front, with the window's layout.
    const std::vector<ChildCase>& expectedChildren()
    {
        // Rows follow openEditor's indexing, 3 × control for the slider, +1 for the label and +2
        // for the hover area. Each hover area has its label's bounds, and each label ends 3 pixels
        // above its slider: Toy's label spans 378 to 398 and its slider starts at 401.
        static const std::vector<ChildCase> children {
            { "slider", { 90, 401, 193, 19 }, "" },  { "label", { 138, 378, 96, 20 }, "Toy" },    { "hover area", { 138, 378, 96, 20 }, "" },
            { "slider", { 304, 401, 193, 19 }, "" }, { "label", { 352, 378, 96, 20 }, "Bit" },    { "hover area", { 352, 378, 96, 20 }, "" },
            { "slider", { 517, 401, 193, 19 }, "" }, { "label", { 565, 378, 96, 20 }, "Filter" }, { "hover area", { 565, 378, 96, 20 }, "" },
            { "slider", { 24, 420, 46, 46 }, "" },   { "label", { 24, 397, 46, 20 }, "Input" },   { "hover area", { 24, 397, 46, 20 }, "" },
            { "slider", { 727, 23, 46, 46 }, "" },   { "label", { 727, 0, 46, 20 }, "Mix" },      { "hover area", { 727, 0, 46, 20 }, "" },
            { "slider", { 730, 420, 46, 46 }, "" },  { "label", { 730, 397, 46, 20 }, "Output" }, { "hover area", { 730, 397, 46, 20 }, "" },
        };

        return children;
    }

    // Checks bounds only. On a wrong child count the ASSERT returns from this helper, not from the
    // calling test.
    void expectLayout (juce::Component& editor)
    {
        const auto& expected = expectedChildren();
        ASSERT_EQ (editor.getNumChildComponents(), static_cast<int> (expected.size()));

        for (int index = 0; index < editor.getNumChildComponents(); ++index)
        {
            const auto& e = expected[static_cast<size_t> (index)];
            EXPECT_EQ (editor.getChildComponent (index)->getBounds(), e.bounds) << "child " << index << " (" << e.kind << ")";
        }
    }

    // Expected slider settings in the parameter's plain units; a skew of 1.0 is linear, and only
    // Filter has another one.
    struct SliderCase
    {
        int control;
        bool isKnob;
        double minimum, maximum, interval, skew, defaultValue;
        const char* suffix;
    };

    const std::vector<SliderCase>& sliderCases()
    {
        static const std::vector<SliderCase> cases {
            { toy,    false, 0.0,   100.0,   0.1, 1.0, 0.0,     " %" },
            { bit,    false, 5.0,   100.0,   0.1, 1.0, 100.0,   " %" },
            { filter, false, 100.0, 18000.0, 1.0, 0.3, 18000.0, " Hz" },
            { input,  true,  -24.0, 24.0,    0.1, 1.0, 0.0,     " dB" },
            { mix,    true,  0.0,   100.0,   0.1, 1.0, 100.0,   " %" },
            { output, true,  -24.0, 24.0,    0.1, 1.0, 0.0,     " dB" },
        };

        return cases;
    }
} // namespace

//==============================================================================
TEST_F (EditorFixture, EighteenChildrenInOrderWithBoundsVisibilityAndTexts)
{
    // openEditor already asserts the count of eighteen, so indexing the table below stays in
    // range.
    openEditor();

    EXPECT_EQ (editor->getWidth(), 800);
    EXPECT_EQ (editor->getHeight(), 500);

    const auto& expected = expectedChildren();

    for (int index = 0; index < editor->getNumChildComponents(); ++index)
    {
        const auto& e = expected[static_cast<size_t> (index)];
        const juce::String kind (e.kind);
        auto* child = editor->getChildComponent (index);
        // Names the child in every failure message of this iteration.
        SCOPED_TRACE (juce::String ("child ") + juce::String (index) + " (" + kind + ")");

        EXPECT_EQ (child->getBounds(), e.bounds);
        // A hover area is neither a Slider nor a Label.
        EXPECT_EQ (dynamic_cast<juce::Slider*> (child) != nullptr, kind == "slider");
        EXPECT_EQ (dynamic_cast<juce::Label*> (child) != nullptr, kind == "label");

        // Sliders and hover areas show, the labels wait hidden until they are needed.
        EXPECT_EQ (child->isVisible(), kind != "label");

        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            EXPECT_EQ (label->getText(), e.labelText);
            EXPECT_FALSE (label->isBeingEdited());
        }

        if (kind == "hover area")
        {
            // It only catches the mouse: no children, no drawing of its own, clicks reach it.
            EXPECT_EQ (child->getNumChildComponents(), 0);
            EXPECT_FALSE (child->isOpaque());
            auto clicks = false, childClicks = false;
            child->getInterceptsMouseClicks (clicks, childClicks);
            EXPECT_TRUE (clicks);
            // A snapshot whose every pixel has alpha 0 shows the hover area paints nothing.
            const auto snapshot = child->createComponentSnapshot (child->getLocalBounds());
            EXPECT_FALSE (snapshot.getBounds().isEmpty());

            for (int y = 0; y < snapshot.getHeight(); ++y)
                for (int x = 0; x < snapshot.getWidth(); ++x)
                    ASSERT_EQ (snapshot.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
        }
    }
}

TEST_F (EditorFixture, LabelsSitJustAboveTheirControlsWithTheSameStyle)
{
    openEditor();

    for (int control = 0; control < numControls; ++control)
    {
        SCOPED_TRACE (parameterIDOf (control));
        auto& l = label (control);
        const auto controlBounds = slider (control).getBounds();

        // Mix shows the rule at the top of the window: label 0 to 20, knob from 23.
        EXPECT_EQ (l.getBottom() + 3, controlBounds.getY());
        EXPECT_EQ (l.getJustificationType(), juce::Justification (juce::Justification::centred));
        EXPECT_TRUE (l.isEditableOnSingleClick());
        EXPECT_TRUE (l.isEditableOnDoubleClick());
        EXPECT_FALSE (l.doesLossOfFocusDiscardChanges());
        // Alpha 0xb2 is 178 of 255, a black about 70 % opaque.
        EXPECT_EQ (l.findColour (juce::Label::backgroundColourId).getARGB(), 0xb2000000u);
        EXPECT_EQ (l.findColour (juce::Label::textColourId).getARGB(), 0xffffffffu);
        // The labels share the editor's look-and-feel rather than the sliders' own.
        EXPECT_EQ (&l.getLookAndFeel(), &editor->getLookAndFeel());
    }
}

TEST_F (EditorFixture, LayoutIsFixedWhateverTheEditorsSize)
{
    openEditor();

    // One size larger and one smaller than 800 × 500; the children must keep their bounds both
    // times.
    editor->setSize (1000, 700);
    expectLayout (*editor);

    editor->setSize (320, 200);
    expectLayout (*editor);
}

TEST_F (EditorFixture, NotResizable)
{
    openEditor();

    EXPECT_FALSE (editor->isResizable());
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 800, 500));
}

TEST_F (EditorFixture, SlidersTakeRangeStepSkewAndDefaultFromTheirParameters)
{
    openEditor();

    for (const auto& c : sliderCases())
    {
        SCOPED_TRACE (parameterIDOf (c.control));
        auto& s = slider (c.control);

        EXPECT_EQ (s.getSliderStyle(), c.isKnob ? juce::Slider::RotaryHorizontalVerticalDrag : juce::Slider::LinearHorizontal);
        EXPECT_EQ (s.getMinimum(), c.minimum);
        EXPECT_EQ (s.getMaximum(), c.maximum);
        // A tolerance, because the parameters' ranges hold floats and 0.1f widened to double is
        // not exactly 0.1.
        EXPECT_NEAR (s.getInterval(), c.interval, 1.0e-6);
        EXPECT_NEAR (s.getSkewFactor(), c.skew, 1.0e-6);
        // A new fixture's parameters are at their defaults, so the slider's value is the default
        // too.
        EXPECT_EQ (s.getValue(), c.defaultValue);
        EXPECT_TRUE (s.isDoubleClickReturnEnabled());
        EXPECT_EQ (s.getDoubleClickReturnValue(), c.defaultValue);
        EXPECT_EQ (s.getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ (s.getTextValueSuffix(), c.suffix);
        EXPECT_EQ (s.findColour (juce::Slider::textBoxOutlineColourId), juce::Colours::transparentWhite);
        EXPECT_TRUE (s.isVisible());

        if (c.isKnob)
            EXPECT_NE (dynamic_cast<SmallKnobLookAndFeel*> (&s.getLookAndFeel()), nullptr);
        else
            EXPECT_NE (dynamic_cast<HorizontalSliderLookAndFeel*> (&s.getLookAndFeel()), nullptr);

        // The knobs keep JUCE's rotary defaults, which the knob drawing is laid out for.
        const auto rotary = s.getRotaryParameters();
        // JUCE's default sweep runs from 1.2π to 2.8π, that is 1.6π or 288 degrees.
        EXPECT_FLOAT_EQ (rotary.startAngleRadians, juce::MathConstants<float>::pi * 1.2f);
        EXPECT_FLOAT_EQ (rotary.endAngleRadians, juce::MathConstants<float>::pi * 2.8f);
    }

    // The skew gives the low frequencies more travel: 1000 Hz sits at about 0.408.
    EXPECT_NEAR (slider (filter).valueToProportionOfLength (1000.0), 0.408, 0.001);
    // With skew 0.3 a proportion p gives 100 + 17900 × p^(1/0.3); for p = 0.5 that is 100 + 17900
    // × 0.0992 ≈ 1876 Hz. The other way, (900 / 17900)^0.3 ≈ 0.408 for 1000 Hz.
    EXPECT_NEAR (slider (filter).proportionOfLengthToValue (0.5), 1876.0, 1.0);
}

TEST_F (EditorFixture, SlidersOpenAtTheParametersCurrentValuesNotThePresets)
{
    // Set before the editor exists, so the sliders can only get these values by reading the
    // parameters when built.
    setParameter (toy, 25.0f);
    setParameter (bit, 42.5f);
    setParameter (filter, 1000.0f);
    setParameter (input, -6.0f);
    setParameter (mix, 30.0f);
    setParameter (output, 3.5f);

    openEditor();

    // Whatever the new editor queued arrives after construction and must change nothing.
    runMessageLoop (50);

    const std::vector<std::pair<int, double>> expected { { toy, 25.0 }, { bit, 42.5 }, { filter, 1000.0 },
                                                         { input, -6.0 }, { mix, 30.0 }, { output, 3.5 } };

    for (const auto& [control, value] : expected)
    {
        EXPECT_NEAR (slider (control).getValue(), value, 1.0e-4) << parameterIDOf (control);
        // The parameters are checked too: an editor that pushed its own values back would change
        // them.
        EXPECT_NEAR (parameterValue (control), value, 1.0e-4) << parameterIDOf (control);
    }
}

TEST_F (EditorFixture, AutomationArrivingRightAfterTheEditorOpensIsKept)
{
    // Every parameter at its default, as in a new instance. Automation reaches the parameters on
    // another thread before the message loop has run once since the editor was built.
    openEditor();

    // Joined at once, so the six changes have happened before any message has been dispatched
    // since the editor was built.
    std::thread audioThread ([this]
    {
        for (int control = 0; control < numControls; ++control)
            parameter (control).setValueNotifyingHost (0.25f);
    });
    audioThread.join();

    // Listeners are added only after the automation, so any event they record during the loop
    // comes from the editor.
    std::vector<std::unique_ptr<ParameterEvents>> events;

    for (int control = 0; control < numControls; ++control)
        events.push_back (std::make_unique<ParameterEvents> (parameter (control)));

    runMessageLoop (50);

    for (int control = 0; control < numControls; ++control)
    {
        SCOPED_TRACE (parameterIDOf (control));
        // The plain value for 0.25 depends on each range; for Filter, with its skew, it is not a
        // quarter of the way up.
        const auto automated = parameter (control).convertFrom0to1 (0.25f);

        EXPECT_EQ (parameterValue (control), automated);
        EXPECT_NEAR (slider (control).getValue(), automated, 1.0e-3);

        // The editor wrote nothing back, so the host heard nothing from it.
        EXPECT_EQ (events[static_cast<size_t> (control)]->sequence(), "");
    }
}

TEST_F (EditorFixture, SlidersAndParametersFollowEachOther)
{
    openEditor();

    // Automation moves the slider; moving the slider sets the parameter, snapped to its step.
    setParameter (filter, 2500.0f);
    // Exact, because 2500 lies on Filter's 1 Hz step.
    EXPECT_EQ (slider (filter).getValue(), 2500.0);

    // A synchronous notification, so the parameter is already set when the next line reads it;
    // 33.333 snaps to 33.3 on the 0.1 step.
    slider (mix).setValue (33.333, juce::sendNotificationSync);
    EXPECT_NEAR (parameterValue (mix), 33.3f, 1.0e-4f);
    EXPECT_NEAR (slider (mix).getValue(), 33.3, 1.0e-4);

    // Below the range's minimum, the value ends at -24 dB.
    slider (input).setValue (-40.0, juce::sendNotificationSync);
    EXPECT_EQ (parameterValue (input), -24.0f);
}

TEST_F (EditorFixture, DoubleClickSetsEveryParameterToItsDefault)
{
    openEditor();

    // Every parameter moved off its default first, so a double-click that did nothing would fail.
    const std::vector<std::pair<int, float>> moved { { toy, 60.0f }, { bit, 20.0f }, { filter, 440.0f },
                                                     { input, 12.0f }, { mix, 10.0f }, { output, -18.0f } };

    for (const auto& [control, value] : moved)
        setParameter (control, value);

    for (const auto& c : sliderCases())
    {
        auto& s = slider (c.control);
        // Calls the slider's handler directly with a two-click event at its centre, without going
        // through the message loop.
        s.mouseDoubleClick (mouseEventAt (s, s.getLocalBounds().getCentre().toFloat(), {}, 2));
        EXPECT_EQ (parameterValue (c.control), static_cast<float> (c.defaultValue)) << parameterIDOf (c.control);
    }
}

TEST_F (EditorFixture, LabelsUseDmSansRegularAtHeight14WithLegacyMetrics)
{
    openEditor();

    // The first label's font is the reference the other five are compared with below.
    const auto first = label (toy).getFont();
    EXPECT_EQ (first.getTypefaceName(), "DM Sans");
    EXPECT_EQ (first.getTypefaceStyle(), "Regular");
    EXPECT_FALSE (first.isBold());
    EXPECT_FALSE (first.isItalic());
    EXPECT_FALSE (first.isUnderlined());
    EXPECT_EQ (first.getHeight(), 14.0f);
    EXPECT_EQ (first.getExtraKerningFactor(), 0.0f);
    EXPECT_EQ (first.getHorizontalScale(), 1.0f);
    EXPECT_EQ (first.getMetricsKind(), juce::TypefaceMetricsKind::legacy);
    ASSERT_NE (first.getTypefacePtr(), nullptr);
    EXPECT_EQ (first.getTypefacePtr()->getName(), "DM Sans");

    for (int control = 1; control < numControls; ++control)
    {
        const auto font = label (control).getFont();
        EXPECT_EQ (font, first) << parameterIDOf (control);
        // The same typeface pointer shows all labels share one typeface object, not equal copies.
        EXPECT_EQ (font.getTypefacePtr(), first.getTypefacePtr()) << parameterIDOf (control);
    }
}

TEST (LabelFont, DataThatIsNoFontGivesJuceDefaultFontWithTheSameHeightAndMetrics)
{
    const auto defaultFont = juce::Font (juce::FontOptions());
    const char notAFont[] = "this is not a TrueType font at all";
    // Only the first twelve bytes of the real font, which no typeface can be built from.
    const auto truncated = juce::MemoryBlock (BinaryData::DMSansRegular_ttf, 12);

    // An empty MemoryBlock serves as the no-data case, with a size of 0.
    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases {
        { "no data", {} },
        { "text", juce::MemoryBlock (notAFont, sizeof (notAFont)) },
        { "the font's first bytes only", truncated },
    };

    for (const auto& [name, data] : cases)
    {
        SCOPED_TRACE (name);
        // A static function, so no editor or processor is needed here.
        const auto font = QFOrvaneToyEffectAudioProcessorEditor::makeLabelFont (data.getData(), data.getSize());

        EXPECT_EQ (font.getTypefaceName(), defaultFont.getTypefaceName());
        EXPECT_EQ (font.getHeight(), 14.0f);
        EXPECT_EQ (font.getMetricsKind(), juce::TypefaceMetricsKind::legacy);

        // A label can draw with it.
        juce::Label label ({}, "18.0 kHz");
        label.setFont (font);
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        label.setSize (96, 20);
        const auto image = label.createComponentSnapshot (label.getLocalBounds());
        auto litPixels = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                litPixels += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;

        // More than 20 mostly opaque pixels show the text was actually drawn with the fallback
        // font.
        EXPECT_GT (litPixels, 20);
    }

    // The embedded data itself gives DM Sans, so the fallback above comes from the bad data alone.
    const auto embedded = QFOrvaneToyEffectAudioProcessorEditor::makeLabelFont (BinaryData::DMSansRegular_ttf,
                                                                                static_cast<size_t> (BinaryData::DMSansRegular_ttfSize));
    EXPECT_EQ (embedded.getTypefaceName(), "DM Sans");
}

TEST_F (EditorFixture, OpeningAndClosingManyTimesLeavesParametersAndNoListenersBehind)
{
    // Away from the defaults, so an editor that reset a parameter would show in the comparison
    // below.
    setParameter (filter, 1234.0f);
    setParameter (mix, 55.5f);

    std::vector<float> before;

    // Normalised values, compared exactly after all the editors are gone.
    for (int control = 0; control < numControls; ++control)
        before.push_back (parameter (control).getValue());

    ASSERT_TRUE (processor.hasEditor());

    for (int round = 0; round < 40; ++round)
    {
        // Two editors alive at once each round, 80 in all, both destroyed at the end of the loop
        // body.
        std::unique_ptr<juce::AudioProcessorEditor> first (processor.createEditor());
        std::unique_ptr<juce::AudioProcessorEditor> second (processor.createEditor());
        ASSERT_NE (first, nullptr);
        ASSERT_NE (first.get(), second.get());

        // Only even rounds pump the loop, so some editors are destroyed with their queued messages
        // still undelivered.
        if (round % 2 == 0)
            runMessageLoop (1); // let some editors receive what they queued
    }

    runMessageLoop (20);

    for (int control = 0; control < numControls; ++control)
        EXPECT_EQ (parameter (control).getValue(), before[static_cast<size_t> (control)]) << parameterIDOf (control);

    // A listener or attachment of a closed editor would now be called on freed memory,
    // which AddressSanitizer reports and which tends to crash the plain build.
    for (int control = 0; control < numControls; ++control)
    {
        // A gesture and a change per parameter, which reach every listener still registered.
        parameter (control).beginChangeGesture();
        parameter (control).setValueNotifyingHost (0.25f);
        parameter (control).endChangeGesture();
    }

    runMessageLoop (20);

    // A fresh editor starts from the parameters again, with every label hidden.
    openEditor();
    // The new editor must show the 0.25 set while no editor was open.
    EXPECT_NEAR (slider (filter).getValue(), parameter (filter).convertFrom0to1 (0.25f), 1.0e-3);

    // Hidden labels after all these rounds show that nothing left over makes a new editor show
    // one.
    for (int control = 0; control < numControls; ++control)
        EXPECT_FALSE (label (control).isVisible());
}

TEST_F (EditorFixture, BackgroundCoversTheWindowAtHalfTheSkinsSize)
{
    openEditor();

    // The skin is twice the window in both directions, 1600 × 1000 against 800 × 500.
    const auto skin = juce::ImageCache::getFromMemory (BinaryData::Orvane_Skin_png, BinaryData::Orvane_Skin_pngSize);
    ASSERT_TRUE (skin.isValid());
    EXPECT_EQ (skin.getWidth(), 1600);
    EXPECT_EQ (skin.getHeight(), 1000);
    // Without an alpha channel, every background pixel must come out fully opaque, as checked
    // below.
    EXPECT_FALSE (skin.hasAlphaChannel());

    // Only the background: hide the children.
    for (auto* child : editor->getChildren())
        child->setVisible (false);

    // With every child hidden, this snapshot holds only what the editor paints itself.
    const auto window = editor->createComponentSnapshot (editor->getLocalBounds());
    ASSERT_EQ (window.getWidth(), 800);

    auto worst = 0;

    // A sparse grid, 14 rows at steps of 37 and 20 columns at steps of 41, 280 points in all.
    for (int y = 2; y < 500; y += 37)
    {
        for (int x = 2; x < 800; x += 41)
        {
            const auto shown = window.getPixelAt (x, y);
            ASSERT_EQ (shown.getAlpha(), 255) << x << ", " << y;

            // The window pixel is the skin's 2 x 2 block at twice the coordinates, resampled.
            for (const auto channel : { 0, 1, 2 })
            {
                auto sum = 0;

                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                    {
                        // At most 2 × 799 + 1 = 1599, the skin's last column, so the block never
                        // leaves the image.
                        const auto c = skin.getPixelAt (2 * x + dx, 2 * y + dy);
                        sum += channel == 0 ? c.getRed() : (channel == 1 ? c.getGreen() : c.getBlue());
                    }

                const auto value = channel == 0 ? shown.getRed() : (channel == 1 ? shown.getGreen() : shown.getBlue());
                // The largest difference of any channel from the mean of its 2 × 2 block, across
                // all points.
                worst = std::max (worst, std::abs (value - sum / 4));
            }
        }
    }

    EXPECT_LE (worst, 24);
}
