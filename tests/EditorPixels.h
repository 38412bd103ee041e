#pragma once

#include <BinaryData.h>

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// What the editor's pixels look like in a photograph of its window: the skin at the window's
// size, the controls with every parameter at its default, and a value label shown or hidden.
// Shared by the real-window tests of the editor in-process and of the AAX module's view.
namespace EditorPixels
{
    // The skin at the window's size, as the editor draws it: each window pixel is a 2 x 2 block.
    inline juce::Colour skinAt (int x, int y)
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

    inline int distance (juce::Colour a, juce::Colour b)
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

    inline const auto isBlack = [] (juce::Colour c) { return c.getRed() < 30 && c.getGreen() < 30 && c.getBlue() < 30; };
    inline const auto isTrackGrey = [] (juce::Colour c) { return distance (c, juce::Colour (0xff8a8a8a)) < 20; };

    inline std::function<bool (juce::Colour)> isSkin (int x, int y)
    {
        return [x, y] (juce::Colour c) { return distance (c, skinAt (x, y)) < 24; };
    }

    // With every parameter at its default: Toy at its minimum, Bit and Filter at their maximum,
    // the knobs' dots at the middle (Input, Output) and the maximum (Mix).
    inline const std::vector<PixelCheck>& defaultLook()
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

    inline std::vector<std::string> failedChecks (const juce::Image& picture, const std::vector<PixelCheck>& checks)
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

    // A shown label is a dark box with light text; a hidden one lets the skin through.
    inline ::testing::AssertionResult looksShown (const juce::Image& picture, juce::Rectangle<int> labelBounds)
    {
        auto darkCorners = 0, lightPixels = 0;

        for (const auto& corner : { labelBounds.getTopLeft(), labelBounds.getTopRight() - juce::Point<int> (1, 0),
                                    labelBounds.getBottomLeft() - juce::Point<int> (0, 1),
                                    labelBounds.getBottomRight() - juce::Point<int> (1, 1) })
            darkCorners += picture.getPixelAt (corner.x, corner.y).getBrightness() < 0.35f ? 1 : 0;

        for (int y = labelBounds.getY(); y < labelBounds.getBottom(); ++y)
            for (int x = labelBounds.getX(); x < labelBounds.getRight(); ++x)
                lightPixels += picture.getPixelAt (x, y).getBrightness() > 0.8f ? 1 : 0;

        if (darkCorners == 4 && lightPixels > 15)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << darkCorners << " dark corners, " << lightPixels << " light pixels";
    }

    inline ::testing::AssertionResult looksHidden (const juce::Image& picture, juce::Rectangle<int> labelBounds)
    {
        for (int y = labelBounds.getY(); y < labelBounds.getBottom(); y += 3)
            for (int x = labelBounds.getX(); x < labelBounds.getRight(); x += 3)
                if (distance (picture.getPixelAt (x, y), skinAt (x, y)) > 30)
                    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") differs from the skin";

        return ::testing::AssertionSuccess();
    }

    inline const juce::Rectangle<int> filterLabelBounds { 565, 378, 96, 20 };
    inline const juce::Rectangle<int> toyLabelBounds { 138, 378, 96, 20 };
} // namespace EditorPixels
