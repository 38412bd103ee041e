#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws the editor's knobs: a black disc with a one-pixel white ring, and a white dot that
// travels on a circle around the centre as the value rises. The value arcs are stroked in the
// slider's outline and fill colours, which this look-and-feel makes fully transparent; a colour
// set on a knob's slider itself does show. Disc and ring always sit at (1, 1) in the slider's
// coordinates; arcs and dot follow the drawing rectangle that the slider passes.
//
// Thread contract: message thread only, like all painting.
class SmallKnobLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    SmallKnobLookAndFeel();

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

    juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmallKnobLookAndFeel)
};
