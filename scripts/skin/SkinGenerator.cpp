// Draws the editor's background picture, "Orvane Skin.png": three toy blocks before a brick
// wall, the title at the top and the captions of the six controls, at twice the window's size
// (1600 x 1000, 8-bit RGB). The places of the controls and their value labels stay calm and
// light, so that the black sliders and knobs and the dark labels read well on them.
//
//     OrvaneSkinGenerator <folder with DMSans-Regular.ttf and DMSans-Bold.ttf> <output.png>
//
// Run it through scripts/make-skin. The drawing is deterministic: the same sources give the
// same picture.

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    constexpr int width = 1600;
    constexpr int height = 1000;

    // The window's layout at twice its size (x, y, width, height): sliders and knobs.
    const juce::Rectangle<float> toySlider { 180, 802, 386, 38 };
    const juce::Rectangle<float> bitSlider { 608, 802, 386, 38 };
    const juce::Rectangle<float> filterSlider { 1034, 802, 386, 38 };
    const juce::Rectangle<float> inputKnob { 48, 840, 92, 92 };
    const juce::Rectangle<float> mixKnob { 1454, 46, 92, 92 };
    const juce::Rectangle<float> outputKnob { 1460, 840, 92, 92 };

    constexpr float wallBottom = 610.0f;  // where the skirting board starts
    constexpr float floorTop = 632.0f;    // below the skirting board
    constexpr float deckTop = 742.0f;     // the control deck's upper edge

    const auto ink = juce::Colour (0xff2a2622);
    const auto deckColour = juce::Colour (0xfff3ede3);

    struct Fonts
    {
        juce::Typeface::Ptr regular, bold;

        juce::Font regularAt (float h) const { return juce::Font (juce::FontOptions (regular).withHeight (h)); }
        juce::Font boldAt (float h) const    { return juce::Font (juce::FontOptions (bold).withHeight (h)); }
    };

    juce::Colour jitter (juce::Colour c, juce::Random& random, float amount)
    {
        return c.withMultipliedBrightness (1.0f + (random.nextFloat() - 0.5f) * amount)
                .withMultipliedSaturation (1.0f + (random.nextFloat() - 0.5f) * amount);
    }

    //==============================================================================
    void drawWall (juce::Graphics& g)
    {
        juce::Random random (0x0ba7e);
        const auto mortar = juce::Colour (0xffc3cbb8);
        const auto brick = juce::Colour (0xffdbe2d2);
        constexpr float brickW = 124.0f, brickH = 52.0f, joint = 6.0f;

        g.setColour (mortar);
        g.fillRect (0.0f, 0.0f, static_cast<float> (width), wallBottom);

        for (int row = 0; static_cast<float> (row) * brickH < wallBottom; ++row)
        {
            const auto y = static_cast<float> (row) * brickH;
            const auto offset = (row % 2 == 0) ? 0.0f : -brickW * 0.5f;

            for (auto x = offset; x < static_cast<float> (width); x += brickW)
            {
                const juce::Rectangle<float> r (x + joint * 0.5f, y + joint * 0.5f, brickW - joint, brickH - joint);
                const auto c = jitter (brick, random, 0.06f);

                g.setGradientFill (juce::ColourGradient (c.brighter (0.04f), r.getX(), r.getY(),
                                                         c.darker (0.03f), r.getX(), r.getBottom(), false));
                g.fillRoundedRectangle (r, 3.0f);

                // A few flecks give the paint some texture.
                for (int fleck = 0; fleck < 6; ++fleck)
                {
                    const auto fx = r.getX() + random.nextFloat() * r.getWidth();
                    const auto fy = r.getY() + random.nextFloat() * r.getHeight();
                    g.setColour (c.darker (0.12f).withAlpha (0.25f));
                    g.fillEllipse (fx, fy, 2.5f, 2.5f);
                }
            }
        }

        // Light from above the blocks: brighter in the middle, dimmer towards the corners.
        juce::ColourGradient light (juce::Colours::white.withAlpha (0.22f), 800.0f, 330.0f,
                                    juce::Colour (0xff5a4a3a).withAlpha (0.22f), 0.0f, -120.0f, true);
        g.setGradientFill (light);
        g.fillRect (0.0f, 0.0f, static_cast<float> (width), wallBottom);
    }

    void drawSkirtingAndFloor (juce::Graphics& g)
    {
        // Skirting board.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xfffbf8f2), 0.0f, wallBottom,
                                                 juce::Colour (0xffe0d8cb), 0.0f, floorTop, false));
        g.fillRect (0.0f, wallBottom, static_cast<float> (width), floorTop - wallBottom);
        g.setColour (juce::Colour (0x33000000));
        g.fillRect (0.0f, wallBottom - 2.0f, static_cast<float> (width), 2.0f);

        // Wooden floor, planks running towards the viewer, narrower in the distance.
        juce::Random random (0xf100);
        const auto wood = juce::Colour (0xffd9b98c);
        g.setGradientFill (juce::ColourGradient (wood.darker (0.18f), 0.0f, floorTop, wood, 0.0f, deckTop, false));
        g.fillRect (0.0f, floorTop, static_cast<float> (width), deckTop - floorTop);

        for (int plank = -14; plank <= 14; ++plank)
        {
            // Boards converge towards a vanishing point high above the middle of the wall.
            const auto xFar = 800.0f + static_cast<float> (plank) * 96.0f;
            const auto xNear = 800.0f + static_cast<float> (plank) * 128.0f;
            juce::Path seam;
            seam.startNewSubPath (xFar, floorTop);
            seam.lineTo (xNear, deckTop);
            g.setColour (juce::Colour (0x30000000));
            g.strokePath (seam, juce::PathStrokeType (2.0f));

            for (int grain = 0; grain < 3; ++grain)
            {
                const auto t = 0.2f + random.nextFloat() * 0.6f;
                juce::Path line;
                line.startNewSubPath (xFar + 96.0f * t, floorTop);
                line.lineTo (xNear + 128.0f * t, deckTop);
                g.setColour (jitter (wood, random, 0.2f).darker (0.1f).withAlpha (0.35f));
                g.strokePath (line, juce::PathStrokeType (1.0f));
            }
        }

        // The wall's shadow on the floor.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x40000000), 0.0f, floorTop,
                                                 juce::Colours::transparentBlack, 0.0f, floorTop + 26.0f, false));
        g.fillRect (0.0f, floorTop, static_cast<float> (width), 26.0f);
    }

    //==============================================================================
    // One face of a block: the parallelogram origin + s * u + t * v for s, t in [0, 1], drawn
    // in a 100 x 100 square that the transform maps onto it.
    void drawFace (juce::Graphics& g, const Fonts& fonts, juce::Point<float> origin, juce::Point<float> u,
                   juce::Point<float> v, juce::Colour colour, const juce::String& letter, float shade)
    {
        const auto transform = juce::AffineTransform::fromTargetPoints (0.0f, 0.0f, origin.x, origin.y,
                                                                        100.0f, 0.0f, origin.x + u.x, origin.y + u.y,
                                                                        0.0f, 100.0f, origin.x + v.x, origin.y + v.y);
        const auto base = colour.withMultipliedBrightness (shade);

        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (transform);

        g.setGradientFill (juce::ColourGradient (base.brighter (0.12f), 0.0f, 0.0f, base.darker (0.1f), 100.0f, 100.0f, false));
        g.fillRoundedRectangle (0.0f, 0.0f, 100.0f, 100.0f, 6.0f);

        // The raised frame around the face and the sunken field inside it.
        g.setColour (base.darker (0.22f));
        g.fillRoundedRectangle (9.0f, 9.0f, 82.0f, 82.0f, 5.0f);
        g.setGradientFill (juce::ColourGradient (base.darker (0.05f), 0.0f, 10.0f, base.brighter (0.06f), 0.0f, 90.0f, false));
        g.fillRoundedRectangle (11.5f, 11.5f, 77.0f, 77.0f, 4.0f);

        if (letter.isNotEmpty())
        {
            const juce::Rectangle<float> field (11.5f, 14.0f, 77.0f, 77.0f);
            g.setFont (fonts.boldAt (74.0f));
            g.setColour (base.darker (0.45f));
            g.drawText (letter, field.translated (1.5f, 2.0f), juce::Justification::centred, false);
            g.setColour (juce::Colour (0xfffff8ec).withMultipliedBrightness (shade));
            g.drawText (letter, field, juce::Justification::centred, false);
        }
    }

    // A cube seen from slightly above and to the left: the front face, the top face and the
    // right-hand face. `front` is the front face's rectangle.
    void drawBlock (juce::Graphics& g, const Fonts& fonts, juce::Rectangle<float> front, juce::Colour colour,
                    const juce::String& frontLetter, const juce::String& sideLetter, const juce::String& topLetter)
    {
        const juce::Point<float> depth (front.getWidth() * 0.30f, -front.getHeight() * 0.24f);
        const juce::Point<float> across (front.getWidth(), 0.0f);
        const juce::Point<float> down (0.0f, front.getHeight());

        drawFace (g, fonts, front.getTopLeft() + depth, across, -depth, colour, topLetter, 1.18f);
        drawFace (g, fonts, front.getTopRight(), depth, down, colour, sideLetter, 0.74f);
        drawFace (g, fonts, front.getTopLeft(), across, down, colour, frontLetter, 1.0f);
    }

    void drawContactShadow (juce::Graphics& g, juce::Rectangle<float> front)
    {
        // A soft, squashed shadow on the floor under the block's base.
        const auto base = juce::Rectangle<float> (front.getX() - 10.0f, front.getBottom() - 22.0f,
                                                  front.getWidth() * 1.32f + 20.0f, 44.0f);

        for (int step = 0; step < 12; ++step)
        {
            const auto grow = static_cast<float> (step) * 4.0f;
            g.setColour (juce::Colours::black.withAlpha (0.035f));
            g.fillEllipse (base.expanded (grow, grow * 0.35f));
        }
    }

    void drawBlocks (juce::Graphics& g, const Fonts& fonts)
    {
        constexpr float size = 196.0f;
        const juce::Rectangle<float> left (566.0f, 516.0f, size, size);
        const juce::Rectangle<float> right (800.0f, 516.0f, size, size);

        // The top block rests on the two, set back a little on their top faces.
        const auto top = juce::Rectangle<float> (683.0f, 320.0f, size, size).translated (size * 0.12f, -size * 0.096f);

        drawContactShadow (g, left);
        drawContactShadow (g, right);

        // Left to right: the right block hides the far part of the left block's side.
        drawBlock (g, fonts, left, juce::Colour (0xffd8402f), "T", "1", "");
        drawBlock (g, fonts, right, juce::Colour (0xff2f73c9), "F", "3", "");

        // The top block's soft shadow on the faces it stands on.
        for (int step = 0; step < 6; ++step)
        {
            const auto grow = static_cast<float> (step) * 3.0f;
            g.setColour (juce::Colours::black.withAlpha (0.05f));
            g.fillRoundedRectangle (top.getX() - grow, top.getBottom() - 6.0f - grow * 0.3f,
                                    size * 1.3f + grow * 2.0f, 12.0f + grow * 0.6f, 6.0f + grow * 0.3f);
        }

        drawBlock (g, fonts, top, juce::Colour (0xfff2b12e), "B", "2", "");
    }

    //==============================================================================
    void drawTitle (juce::Graphics& g, const Fonts& fonts)
    {
        const juce::Rectangle<float> area (400.0f, 34.0f, 800.0f, 150.0f);
        g.setFont (fonts.boldAt (132.0f).withExtraKerningFactor (0.01f));
        g.setColour (juce::Colours::white.withAlpha (0.55f));
        g.drawText ("Orvane", area.translated (0.0f, 3.0f), juce::Justification::centred, false);
        g.setColour (ink);
        g.drawText ("Orvane", area, juce::Justification::centred, false);
    }

    void drawDeck (juce::Graphics& g)
    {
        // The deck's shadow on the floor, then the deck with a lit upper edge.
        for (int step = 0; step < 10; ++step)
        {
            g.setColour (juce::Colours::black.withAlpha (0.03f));
            g.fillRect (0.0f, deckTop - static_cast<float> (step) * 1.6f, static_cast<float> (width), 2.0f);
        }

        g.setGradientFill (juce::ColourGradient (deckColour.brighter (0.05f), 0.0f, deckTop,
                                                 deckColour.darker (0.06f), 0.0f, static_cast<float> (height), false));
        g.fillRect (0.0f, deckTop, static_cast<float> (width), static_cast<float> (height) - deckTop);
        g.setColour (juce::Colours::white);
        g.fillRect (0.0f, deckTop, static_cast<float> (width), 3.0f);
        g.setColour (juce::Colour (0x26000000));
        g.fillRect (0.0f, deckTop + 3.0f, static_cast<float> (width), 1.5f);

        // Slots cut into the deck behind the three sliders' tracks.
        for (const auto& slider : { toySlider, bitSlider, filterSlider })
        {
            const auto groove = slider.withSizeKeepingCentre (slider.getWidth() - 10.0f, 26.0f);
            g.setColour (deckColour.darker (0.06f));
            g.fillRoundedRectangle (groove, 13.0f);
            g.setColour (juce::Colour (0x1a000000));
            g.drawRoundedRectangle (groove.reduced (0.5f), 13.0f, 1.0f);
        }
    }

    // A round cream plate under a knob, a little larger than the knob.
    void drawKnobPlate (juce::Graphics& g, juce::Rectangle<float> knob)
    {
        const auto plate = knob.expanded (14.0f);
        g.setColour (juce::Colours::black.withAlpha (0.12f));
        g.fillEllipse (plate.translated (0.0f, 3.0f));
        g.setGradientFill (juce::ColourGradient (deckColour.brighter (0.06f), 0.0f, plate.getY(),
                                                 deckColour.darker (0.08f), 0.0f, plate.getBottom(), false));
        g.fillEllipse (plate);
        g.setColour (juce::Colour (0x1f000000));
        g.drawEllipse (plate.reduced (0.5f), 1.0f);
    }

    void drawMixPlate (juce::Graphics& g, const Fonts& fonts)
    {
        // A small cream sign on the wall that carries the Mix knob and its caption.
        const juce::Rectangle<float> sign (1426.0f, 22.0f, 148.0f, 180.0f);
        g.setColour (juce::Colours::black.withAlpha (0.16f));
        g.fillRoundedRectangle (sign.translated (0.0f, 5.0f), 18.0f);
        g.setGradientFill (juce::ColourGradient (deckColour.brighter (0.05f), 0.0f, sign.getY(),
                                                 deckColour.darker (0.05f), 0.0f, sign.getBottom(), false));
        g.fillRoundedRectangle (sign, 18.0f);
        g.setColour (juce::Colours::white);
        g.drawRoundedRectangle (sign.reduced (1.5f), 17.0f, 1.5f);

        drawKnobPlate (g, mixKnob);

        g.setFont (fonts.regularAt (27.0f));
        g.setColour (ink);
        g.drawText ("Mix", juce::Rectangle<float> (sign.getX(), 158.0f, sign.getWidth(), 34.0f), juce::Justification::centred, false);
    }

    void drawCaptions (juce::Graphics& g, const Fonts& fonts)
    {
        g.setColour (ink);
        g.setFont (fonts.boldAt (28.0f).withExtraKerningFactor (0.16f));

        for (const auto& [slider, caption] : { std::pair { toySlider, "TOY" }, std::pair { bitSlider, "BIT" },
                                               std::pair { filterSlider, "FILTER" } })
            g.drawText (caption, juce::Rectangle<float> (slider.getX(), 852.0f, slider.getWidth(), 36.0f),
                        juce::Justification::centred, false);

        g.setFont (fonts.regularAt (27.0f));

        for (const auto& [knob, caption] : { std::pair { inputKnob, "Input" }, std::pair { outputKnob, "Output" } })
            g.drawText (caption, juce::Rectangle<float> (knob.getCentreX() - 80.0f, 950.0f, 160.0f, 34.0f),
                        juce::Justification::centred, false);
    }

    juce::Image drawSkin (const Fonts& fonts)
    {
        juce::Image image (juce::Image::RGB, width, height, true);
        juce::Graphics g (image);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

        drawWall (g);
        drawSkirtingAndFloor (g);
        drawBlocks (g, fonts);
        drawTitle (g, fonts);
        drawMixPlate (g, fonts);
        drawDeck (g);
        drawKnobPlate (g, inputKnob);
        drawKnobPlate (g, outputKnob);
        drawCaptions (g, fonts);

        return image;
    }

    juce::Typeface::Ptr loadTypeface (const juce::File& file)
    {
        juce::MemoryBlock data;

        if (! file.loadFileAsData (data))
            return nullptr;

        return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    }
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <assets folder> <output.png>\n", argv[0]);
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;

    const juce::File assets (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    Fonts fonts { loadTypeface (assets.getChildFile ("DMSans-Regular.ttf")),
                  loadTypeface (assets.getChildFile ("DMSans-Bold.ttf")) };

    if (fonts.regular == nullptr || fonts.bold == nullptr)
    {
        std::fprintf (stderr, "no DM Sans fonts in %s\n", assets.getFullPathName().toRawUTF8());
        return 1;
    }

    const auto image = drawSkin (fonts);

    output.deleteFile();
    juce::FileOutputStream stream (output);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::fprintf (stderr, "could not write %s\n", output.getFullPathName().toRawUTF8());
        return 1;
    }

    return 0;
}
