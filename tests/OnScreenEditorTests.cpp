#include "OnScreenSupport.h"

#include <BinaryData.h>

using namespace OnScreenSupport;

namespace
{
    // The skin at the window's size, as the editor draws it: each window pixel is a 2 x 2 block.
    juce::Colour skinAt (int x, int y)
    {
        const auto skin = juce::ImageCache::getFromMemory (BinaryData::Orvane_Skin_png, BinaryData::Orvane_Skin_pngSize);
        int r = 0, g = 0, b = 0;

        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx)
            {
                const auto c = skin.getPixelAt (2 * x + dx, 2 * y + dy);
                r += c.getRed();
                g += c.getGreen();
                b += c.getBlue();
            }

        return juce::Colour (static_cast<juce::uint8> (r / 4), static_cast<juce::uint8> (g / 4), static_cast<juce::uint8> (b / 4));
    }

    int distance (juce::Colour a, juce::Colour b)
    {
        return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                           std::abs (a.getBlue() - b.getBlue()) });
    }

    struct PixelCheck
    {
        const char* what;
        int x, y;
        std::function<bool (juce::Colour)> holds;
    };

    const auto isBlack = [] (juce::Colour c) { return c.getRed() < 30 && c.getGreen() < 30 && c.getBlue() < 30; };
    const auto isTrackGrey = [] (juce::Colour c) { return distance (c, juce::Colour (0xff8a8a8a)) < 20; };

    std::function<bool (juce::Colour)> isSkin (int x, int y)
    {
        return [x, y] (juce::Colour c) { return distance (c, skinAt (x, y)) < 24; };
    }

    // With every parameter at its default: Toy at its minimum, Bit and Filter at their maximum,
    // the knobs' dots at the middle (Input, Output) and the maximum (Mix).
    const std::vector<PixelCheck>& defaultLook()
    {
        static const std::vector<PixelCheck> checks {
            { "Toy thumb at the track's start",      90 + 13,  410, isBlack },
            { "Toy track, not filled",               90 + 100, 410, isTrackGrey },
            { "Bit track filled",                    304 + 100, 410, isBlack },
            { "Bit thumb at the track's end",        304 + 180, 410, isBlack },
            { "Filter track filled",                 517 + 60,  410, isBlack },
            { "Input knob's disc",                   24 + 23,  420 + 30, isBlack },
            { "Input knob's dot at the top",         24 + 22,  420 + 12, [] (juce::Colour c) { return c.getBrightness() > 0.9f; } },
            { "Mix knob's disc",                     727 + 23, 23 + 23, isBlack },
            { "Mix knob's dot at the lower right",   727 + 28, 23 + 31, [] (juce::Colour c) { return c.getBrightness() > 0.9f; } },
            { "Output knob's disc",                  730 + 23, 420 + 30, isBlack },
            { "hidden Toy label: skin shows",        150, 388, isSkin (150, 388) },
            { "hidden Filter label: skin shows",     640, 388, isSkin (640, 388) },
            { "hidden Mix label: skin shows",        750, 10,  isSkin (750, 10) },
            { "the wall",                            120, 200, isSkin (120, 200) },
            { "the title",                           400, 45,  isSkin (400, 45) },
            { "the blocks",                          400, 250, isSkin (400, 250) },
            { "a caption",                           186, 434, isSkin (186, 434) },
        };

        return checks;
    }

    std::vector<std::string> failedChecks (const juce::Image& picture, const std::vector<PixelCheck>& checks)
    {
        std::vector<std::string> failed;

        for (const auto& check : checks)
        {
            const auto c = picture.getPixelAt (check.x, check.y);

            if (! check.holds (c))
                failed.push_back (std::string (check.what) + " at (" + std::to_string (check.x) + ", " + std::to_string (check.y)
                                  + ") is " + c.toDisplayString (false).toStdString());
        }

        return failed;
    }
} // namespace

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
