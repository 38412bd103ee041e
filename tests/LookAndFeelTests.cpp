/*
 * Checks the two look-and-feels by rendering them through real sliders of the editor's sizes and
 * sampling pixels, and checks which slider colours each one sets. looksLike classifies one pixel
 * against an expected kind with a small tolerance, and expectSamples applies it to a list.
 * isFullyTransparent and sameImages compare whole images exactly. TestSlider attaches a
 * look-and-feel to a 0-to-1 slider and snapshots it at a given value. Some tests call
 * drawLinearSlider or drawRotarySlider directly, to pass positions or rectangles that a slider
 * would never produce.
 */
#include <gtest/gtest.h>

#include "LookAndFeel/HorizontalSliderLookAndFeel.h"
#include "LookAndFeel/SmallKnobLookAndFeel.h"

// The two look-and-feels rendered into images through real sliders of the editor's sizes
// (193 x 19 sliders and 46 x 46 knobs, no text box), sampled at the geometry they are drawn with.
namespace
{
    // Red, green and blue are for colours set on the slider itself; green is 0, 128, 0 because
    // juce::Colours::green is that dark green, not full green.
    enum class Expect
    {
        transparent, // nothing drawn
        black,       // opaque black: disc, filled part, thumb
        grey,        // opaque 0x8a8a8a: the track
        white,       // opaque white: the knob's dot
        red,
        green,
        blue
    };

    // One pixel position and the kind of colour it must have.
    struct Sample
    {
        int x, y;
        Expect expect;
    };

    ::testing::AssertionResult looksLike (const juce::Image& image, const Sample& s)
    {
        const auto c = image.getPixelAt (s.x, s.y);
        const auto is = [&c] (int r, int g, int b)
        {
            // A colour kind needs near-full opacity and each channel within 12 of the target, so
            // anti-aliased edge pixels fail; for example, grey 0x8a (138) accepts 126 to 150.
            return c.getAlpha() >= 250 && std::abs (c.getRed() - r) <= 12 && std::abs (c.getGreen() - g) <= 12
                && std::abs (c.getBlue() - b) <= 12;
        };

        bool ok = false;

        switch (s.expect)
        {
            // Transparent is stricter than the colour kinds: the alpha must be exactly zero, so a
            // faint edge pixel fails.
            case Expect::transparent: ok = c.getAlpha() == 0; break;
            case Expect::black:       ok = is (0, 0, 0); break;
            case Expect::grey:        ok = is (0x8a, 0x8a, 0x8a); break;
            case Expect::white:       ok = is (255, 255, 255); break;
            case Expect::red:         ok = is (255, 0, 0); break;
            case Expect::green:       ok = is (0, 128, 0); break;
            case Expect::blue:        ok = is (0, 0, 255); break;
        }

        if (ok)
            return ::testing::AssertionSuccess();

        // The expected kind is printed as its enum index, so transparent is 0, black 1, grey 2 and
        // so on.
        return ::testing::AssertionFailure() << "pixel (" << s.x << ", " << s.y << ") is " << c.toDisplayString (true)
                                             << ", expected kind " << static_cast<int> (s.expect);
    }

    // EXPECT rather than ASSERT, so every failing sample of one render is reported, each tagged
    // with the render's name.
    void expectSamples (const juce::Image& image, const std::vector<Sample>& samples, const char* what)
    {
        for (const auto& s : samples)
            EXPECT_TRUE (looksLike (image, s)) << what;
    }

    // Any pixel with non-zero alpha means something was drawn.
    bool isFullyTransparent (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;

        return true;
    }

    // Exact per-pixel equality with no tolerance, so a single changed anti-aliased pixel makes the
    // images differ.
    bool sameImages (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    // A slider like the editor's, over 0 to 1 so that the value is the proportion of travel.
    struct TestSlider
    {
        // With range 0 to 1 and no interval, the value is the thumb's proportion of travel. With
        // no text box, the slider draws across its whole bounds, which the pixel coordinates in
        // the tests assume.
        TestSlider (juce::LookAndFeel& lookAndFeel, juce::Slider::SliderStyle style, int width, int height)
        {
            slider.setLookAndFeel (&lookAndFeel);
            slider.setSliderStyle (style);
            slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            slider.setRange (0.0, 1.0, 0.0);
            slider.setSize (width, height);
        }

        // Detaches the look-and-feel before the slider is destroyed; each test declares its
        // look-and-feel before the TestSlider, so the look-and-feel outlives it.
        ~TestSlider() { slider.setLookAndFeel (nullptr); }

        juce::Image render (double value)
        {
            // dontSendNotification changes the value without calling any listeners.
            slider.setValue (value, juce::dontSendNotification);
            return slider.createComponentSnapshot (slider.getLocalBounds());
        }

        juce::Slider slider;
    };
} // namespace

//==============================================================================
TEST (LookAndFeelColours, EachSetsItsThreeColoursAndKeepsLookAndFeelV4sOthers)
{
    HorizontalSliderLookAndFeel horizontal;
    SmallKnobLookAndFeel knob;
    // A plain LookAndFeel_V4, the reference for every colour the two look-and-feels leave alone.
    juce::LookAndFeel_V4 base;

    struct Case
    {
        juce::LookAndFeel& lookAndFeel;
        int colourId;
        juce::uint32 argb;
    };

    // The knob's outline and fill colours have zero alpha, so its value arcs are invisible unless
    // a slider sets its own colours.
    const std::vector<Case> ownColours {
        { horizontal, juce::Slider::trackColourId, 0xff8a8a8au },
        { horizontal, juce::Slider::backgroundColourId, 0xff000000u },
        { horizontal, juce::Slider::thumbColourId, 0xff000000u },
        { knob, juce::Slider::thumbColourId, 0xffffffffu },
        { knob, juce::Slider::rotarySliderOutlineColourId, 0x00ffffffu },
        { knob, juce::Slider::rotarySliderFillColourId, 0x00ffffffu },
    };

    // std::hex prints the failing colour id in hex.
    for (const auto& c : ownColours)
        EXPECT_EQ (c.lookAndFeel.findColour (c.colourId).getARGB(), c.argb) << std::hex << c.colourId;

    for (auto* lookAndFeel : { static_cast<juce::LookAndFeel*> (&horizontal), static_cast<juce::LookAndFeel*> (&knob) })
        for (const auto colourId : { static_cast<int> (juce::Slider::textBoxTextColourId), static_cast<int> (juce::Label::textColourId),
                                     static_cast<int> (juce::TextEditor::backgroundColourId) })
            EXPECT_EQ (lookAndFeel->findColour (colourId), base.findColour (colourId)) << std::hex << colourId;

    // Cross-check: neither look-and-feel sets the other's colours.
    EXPECT_EQ (horizontal.findColour (juce::Slider::rotarySliderFillColourId), base.findColour (juce::Slider::rotarySliderFillColourId));
    EXPECT_EQ (knob.findColour (juce::Slider::trackColourId), base.findColour (juce::Slider::trackColourId));
}

TEST (HorizontalSliderLook, TrackFilledPartAndThumbAtMinimumMiddleAndMaximum)
{
    // The slider draws into x 9..184 (its thumb indent); the track spans 13..180 at rows
    // 7.5..11.5, and the thumb (diameter 17.1) stops at the track's ends.
    HorizontalSliderLookAndFeel lookAndFeel;
    TestSlider s (lookAndFeel, juce::Slider::LinearHorizontal, 193, 19);

    expectSamples (s.render (0.0), {
        { 13, 9, Expect::black },                          // thumb centred on the track's start
        { 13, 2, Expect::black }, { 13, 16, Expect::black },
        { 3, 9, Expect::transparent },                     // beyond the thumb's left edge
        { 30, 9, Expect::grey }, { 100, 9, Expect::grey }, // no filled part yet
        { 178, 9, Expect::grey },
        { 186, 9, Expect::transparent },                   // the track ends at 180
        { 100, 3, Expect::transparent }, { 100, 15, Expect::transparent },
    }, "minimum");

    // The thumb centre is 13 + 0.5 × (180 − 13) = 96.5.
    expectSamples (s.render (0.5), {
        { 30, 9, Expect::black }, { 80, 9, Expect::black }, // filled part
        { 96, 2, Expect::black }, { 96, 16, Expect::black }, // thumb at 96.5
        { 110, 9, Expect::grey }, { 170, 9, Expect::grey },
        { 80, 3, Expect::transparent }, { 120, 3, Expect::transparent },
    }, "middle");

    // At 1.0 the thumb centre is 180, and with radius 8.55 it reaches about 188.5, so 187 is
    // inside it and 190 is beyond.
    expectSamples (s.render (1.0), {
        { 30, 9, Expect::black }, { 150, 9, Expect::black },
        { 180, 2, Expect::black }, { 187, 9, Expect::black }, // thumb centred on the track's end
        { 190, 9, Expect::transparent },
        { 150, 3, Expect::transparent },
    }, "maximum");
}

TEST (HorizontalSliderLook, ThumbPositionsOutsideTheTrackStopAtItsEnds)
{
    HorizontalSliderLookAndFeel lookAndFeel;
    juce::Slider slider;

    const auto draw = [&] (float sliderPos)
    {
        juce::Image image (juce::Image::ARGB, 193, 19, true);
        juce::Graphics g (image);
        // The slider's own area starts at x 9 and is 175 wide, with positions from 9 to 184 in
        // pixels. A real slider keeps sliderPos inside that range, so only a direct call can test
        // the clamp.
        lookAndFeel.drawLinearSlider (g, 9, 0, 175, 19, sliderPos, 9.0f, 184.0f, juce::Slider::LinearHorizontal, slider);
        return image;
    };

    // Positions far beyond either end must draw exactly as the track's ends, 13 and 180.
    EXPECT_TRUE (sameImages (draw (-500.0f), draw (13.0f)));
    EXPECT_TRUE (sameImages (draw (5000.0f), draw (180.0f)));
    // A one-pixel move must change the image, so the equalities above cannot pass simply because
    // every image is the same.
    EXPECT_FALSE (sameImages (draw (13.0f), draw (14.0f)));
}

TEST (HorizontalSliderLook, ColoursSetOnTheSliderChangeNothing)
{
    HorizontalSliderLookAndFeel lookAndFeel;
    TestSlider plain (lookAndFeel, juce::Slider::LinearHorizontal, 193, 19);
    TestSlider coloured (lookAndFeel, juce::Slider::LinearHorizontal, 193, 19);
    // Red, green and blue set on the slider; if the drawing used them, some pixels would differ
    // from the plain slider's.
    coloured.slider.setColour (juce::Slider::trackColourId, juce::Colours::red);
    coloured.slider.setColour (juce::Slider::backgroundColourId, juce::Colours::green);
    coloured.slider.setColour (juce::Slider::thumbColourId, juce::Colours::blue);

    EXPECT_TRUE (sameImages (plain.render (0.3), coloured.render (0.3)));
}

TEST (HorizontalSliderLook, OtherLinearStylesDrawNothing)
{
    HorizontalSliderLookAndFeel lookAndFeel;

    for (const auto style : { juce::Slider::LinearVertical, juce::Slider::LinearBar, juce::Slider::LinearBarVertical,
                              juce::Slider::TwoValueHorizontal, juce::Slider::ThreeValueHorizontal })
    {
        // Height 60 leaves room for the vertical styles, so an empty image means nothing was
        // drawn, not that it was cut off.
        TestSlider s (lookAndFeel, style, 193, 60);

        // Two- and three-value styles get min and max values, so their extra thumbs have positions
        // to be drawn at.
        if (s.slider.isTwoValue() || s.slider.isThreeValue())
            s.slider.setMinAndMaxValues (0.2, 0.8, juce::dontSendNotification);

        EXPECT_TRUE (isFullyTransparent (s.render (0.5))) << "style " << static_cast<int> (style);
    }
}

//==============================================================================
TEST (SmallKnobLook, DiscRingAndDotAtMinimumMiddleAndMaximum)
{
    // Disc and ring (1, 1, 44, 44) around (23, 23); the dot (diameter 8.27) travels on a
    // circle of radius 10.05 from (17.10, 31.13) over (23.0, 12.95) to (28.90, 31.13).
    // The value arcs are transparent, so where the dot is not, the disc shows.
    SmallKnobLookAndFeel lookAndFeel;
    TestSlider s (lookAndFeel, juce::Slider::RotaryHorizontalVerticalDrag, 46, 46);

    // These points lie within the disc (radius 22 around 23, 23) at every value; (4, 4) is about
    // 26.9 from the centre, so it lies outside the disc.
    const std::vector<Sample> everywhere {
        { 23, 23, Expect::black }, { 8, 23, Expect::black }, { 38, 23, Expect::black }, { 23, 40, Expect::black },
        { 0, 0, Expect::transparent }, { 45, 45, Expect::transparent }, { 4, 4, Expect::transparent },
    };

    const auto minimum = s.render (0.0);
    expectSamples (minimum, everywhere, "minimum");
    // Each tested pixel lies within about 0.7 of the dot's centre for its value and well inside
    // its 4.1 radius.
    expectSamples (minimum, { { 17, 31, Expect::white }, { 22, 12, Expect::black }, { 28, 31, Expect::black } }, "minimum");

    const auto middle = s.render (0.5);
    expectSamples (middle, everywhere, "middle");
    expectSamples (middle, { { 17, 31, Expect::black }, { 22, 12, Expect::white }, { 28, 31, Expect::black } }, "middle");

    const auto maximum = s.render (1.0);
    expectSamples (maximum, everywhere, "maximum");
    expectSamples (maximum, { { 17, 31, Expect::black }, { 22, 12, Expect::black }, { 28, 31, Expect::white } }, "maximum");

    // The one-pixel white ring straddles the disc's edge: half-covered white outside it at the
    // top, and the disc's edge pixel lightened to grey.
    for (const auto& image : { minimum, middle, maximum })
    {
        // The pixel above the disc's top edge is only partly covered by the ring: some alpha, but
        // not opaque, and nearly white.
        const auto outside = image.getPixelAt (23, 0);
        EXPECT_GT (outside.getAlpha(), 60);
        EXPECT_LT (outside.getAlpha(), 200);
        EXPECT_GE (outside.getRed(), 240);

        // The disc covers this pixel fully, so it is opaque, and the ring's white lifts its red to
        // between black and white.
        const auto edge = image.getPixelAt (23, 1);
        EXPECT_GE (edge.getAlpha(), 245);
        EXPECT_GT (edge.getRed(), 60);
        EXPECT_LT (edge.getRed(), 200);
    }
}

TEST (SmallKnobLook, ColoursSetOnTheKnobsSliderDoShow)
{
    SmallKnobLookAndFeel lookAndFeel;
    TestSlider s (lookAndFeel, juce::Slider::RotaryHorizontalVerticalDrag, 46, 46);
    s.slider.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::blue);
    s.slider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::red);
    s.slider.setColour (juce::Slider::thumbColourId, juce::Colours::green);

    // At the minimum only the background arc shows at the top; at the maximum the value arc
    // covers it; the dot takes the thumb colour.
    expectSamples (s.render (0.0), { { 22, 12, Expect::blue }, { 17, 31, Expect::green }, { 23, 23, Expect::black } }, "minimum");
    // (22, 12) is on the value arc here; at the minimum it showed only the background arc.
    expectSamples (s.render (1.0), { { 22, 12, Expect::red }, { 28, 31, Expect::green }, { 23, 23, Expect::black } }, "maximum");
}

TEST (SmallKnobLook, DisabledKnobDrawsNoValueArc)
{
    SmallKnobLookAndFeel lookAndFeel;
    TestSlider s (lookAndFeel, juce::Slider::RotaryHorizontalVerticalDrag, 46, 46);
    s.slider.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::blue);
    s.slider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::red);
    s.slider.setEnabled (false);

    // Disc, background arc, dot and ring are still there.
    expectSamples (s.render (1.0), { { 22, 12, Expect::blue }, { 28, 31, Expect::white }, { 23, 23, Expect::black } }, "disabled");
    // The ring still shows above the disc's top.
    EXPECT_GE (s.render (1.0).getPixelAt (23, 0).getRed(), 240);
}

TEST (SmallKnobLook, KnobBelowTwentyPixelsHasNoArcsAndNoDot)
{
    SmallKnobLookAndFeel lookAndFeel;
    TestSlider s (lookAndFeel, juce::Slider::RotaryHorizontalVerticalDrag, 19, 19);
    s.slider.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::blue);
    s.slider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::red);

    for (const auto value : { 0.0, 0.5, 1.0 })
    {
        const auto image = s.render (value);

        // Only the black disc inside the ring: no arc colour and no dot anywhere.
        for (int y = 2; y < 17; ++y)
        {
            for (int x = 2; x < 17; ++x)
            {
                // Pixel centres are measured from the disc's centre (9.5, 9.5). Only pixels within
                // 7 are checked, which keeps anti-aliased edges out.
                const juce::Point<float> pixelCentre (static_cast<float> (x) + 0.5f, static_cast<float> (y) + 0.5f);

                if (pixelCentre.getDistanceFrom ({ 9.5f, 9.5f }) < 7.0f)
                {
                    // ASSERT ends the test at the first bad pixel rather than reporting up to
                    // hundreds of them.
                    ASSERT_TRUE (looksLike (image, { x, y, Expect::black })) << "value " << value;
                }
            }
        }

        // The ring above the 19-pixel disc, at its top edge.
        EXPECT_GE (image.getPixelAt (9, 0).getRed(), 240) << "ring, value " << value;
    }
}

TEST (SmallKnobLook, DiscAndRingStayAtTheOriginWhileArcsAndDotFollowTheRectangle)
{
    SmallKnobLookAndFeel lookAndFeel;
    juce::Slider slider;
    slider.setLookAndFeel (&lookAndFeel);

    juce::Image image (juce::Image::ARGB, 60, 60, true);
    {
        juce::Graphics g (image);
        const auto pi = juce::MathConstants<float>::pi;
        // The knob is drawn into (10, 10, 46, 46) of a 60 × 60 image at position 0, so the dot
        // sits at the start angle of 1.2π.
        lookAndFeel.drawRotarySlider (g, 10, 10, 46, 46, 0.0f, 1.2f * pi, 2.8f * pi, slider);
    }

    // Detached before the slider goes out of scope, as TestSlider's destructor does.
    slider.setLookAndFeel (nullptr);

    expectSamples (image, {
        { 27, 41, Expect::white },       // the dot at the minimum, moved by (10, 10)
        { 17, 31, Expect::black },       // where it would be without the offset: the disc
        { 23, 23, Expect::black },       // the disc's centre stays at (23, 23)
        { 50, 50, Expect::transparent }, // beyond the disc, although inside the rectangle
    }, "offset");
}
