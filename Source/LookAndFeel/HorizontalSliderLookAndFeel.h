#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws the editor's horizontal sliders: a thin grey rounded track, a black filled part from
// the start of the track to the thumb, and a round black thumb. The three colours are read from
// this look-and-feel's own table, never from the slider, so a colour set on one slider changes
// nothing. Only LinearHorizontal sliders are drawn; every other linear style draws nothing.
//
// Thread contract: message thread only, like all painting.
class HorizontalSliderLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    HorizontalSliderLookAndFeel();

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle style, juce::Slider& slider) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HorizontalSliderLookAndFeel)
};
