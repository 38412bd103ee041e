/*
 * Sets a grey track colour and black fill and thumb colours, then paints each horizontal slider
 * from them in three layers: the whole track, the filled part from the track's start to the thumb,
 * and the thumb on top.
 */
#include "HorizontalSliderLookAndFeel.h"

HorizontalSliderLookAndFeel::HorizontalSliderLookAndFeel()
{
    const auto black = juce::Colour (0xff000000);

    setColour (juce::Slider::trackColourId, juce::Colour::fromString ("FF8a8a8a"));
    setColour (juce::Slider::backgroundColourId, black);
    setColour (juce::Slider::thumbColourId, black);
}

void HorizontalSliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                    float sliderPos, float /*minSliderPos*/, float /*maxSliderPos*/,
                                                    juce::Slider::SliderStyle style, juce::Slider& /*slider*/)
{
    if (style != juce::Slider::LinearHorizontal)
        return;

    // The track stops 4 pixels inside the slider's drawing area at both ends; the thumb
    // stops with it, so it never hangs over the track's rounded ends.
    const auto startX = static_cast<float> (x + 4);
    const auto endX = static_cast<float> ((x + width) - 4);
    const auto centreY = static_cast<float> (height) * 0.5f + static_cast<float> (y);

    constexpr auto trackHeight = 4.0f;
    constexpr auto cornerSize = 2.0f;
    const auto trackTop = centreY - trackHeight * 0.5f;

    g.setColour (findColour (juce::Slider::trackColourId));
    g.fillRoundedRectangle (startX, trackTop, endX - startX, trackHeight, cornerSize);

    // The slider passes the thumb position in pixels across its whole area; clamping it to the
    // inset ends keeps fill and thumb on the track. With x 0 and width 193, a position of 2 draws
    // at 4 and one of 191 at 189.
    const auto thumbX = sliderPos < startX ? startX : (sliderPos > endX ? endX : sliderPos);

    g.setColour (findColour (juce::Slider::backgroundColourId));
    g.fillRoundedRectangle (startX, trackTop, thumbX - startX, trackHeight, cornerSize);

    // The thumb is 90 % of the slider's height: a 19-pixel slider gets a thumb 17.1 pixels across,
    // far taller than the 4-pixel track.
    const auto diameter = static_cast<float> (static_cast<double> (height) * 0.9);

    g.setColour (findColour (juce::Slider::thumbColourId));
    g.fillEllipse (thumbX - diameter * 0.5f, centreY - diameter * 0.5f, diameter, diameter);
}
