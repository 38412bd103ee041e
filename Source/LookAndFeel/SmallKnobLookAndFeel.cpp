/*
 * Sets a white dot and transparent arc colours, then paints each knob in layers: a black disc, a
 * background arc from the start to the end angle, a value arc when enabled, the dot at the value's
 * angle, and a white ring over the rest. getSliderLayout adds nothing to the base layout.
 */
#include "SmallKnobLookAndFeel.h"

SmallKnobLookAndFeel::SmallKnobLookAndFeel()
{
    setColour (juce::Slider::thumbColourId, juce::Colours::white);
    setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::transparentWhite);
    setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::transparentWhite);
}

void SmallKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                             float sliderPosProportional, float rotaryStartAngle,
                                             float rotaryEndAngle, juce::Slider& slider)
{
    // Inset one pixel on every side so that the one-pixel ring drawn last stays inside the slider;
    // a 46-pixel knob gets a 44-pixel disc.
    const juce::Rectangle<float> discBounds (1.0f, 1.0f, static_cast<float> (width - 2), static_cast<float> (height - 2));

    g.setColour (juce::Colour::fromString ("FF000000"));
    g.fillEllipse (discBounds);

    const auto outline = slider.findColour (juce::Slider::rotarySliderOutlineColourId);
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);

    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (10.0f);

    // A knob narrower or lower than 20 pixels has no room left: radius 0, arcs and dot vanish.
    const auto radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) / 2.2f;
    // A straight blend of the two angles: a proportion of 0.5 lands halfway between start and end.
    const auto toAngle = (rotaryEndAngle - rotaryStartAngle) * sliderPosProportional + rotaryStartAngle;
    // The stroke is half the radius, at most 8 pixels, and the arcs sit 30 % of it inside the
    // radius. A 46-pixel knob leaves 26 pixels after the inset: radius about 11.8, stroke about
    // 5.9, arc radius about 10.0.
    const auto lineW = juce::jmin (radius * 0.5f, 8.0f);
    const auto arcRadius = radius - lineW * 0.3f;
    const auto centreX = bounds.getWidth() * 0.5f + bounds.getX();
    const auto centreY = bounds.getHeight() * 0.5f + bounds.getY();
    const juce::PathStrokeType stroke (lineW, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path backgroundArc;
    backgroundArc.addCentredArc (centreX, centreY, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (outline);
    g.strokePath (backgroundArc, stroke);

    // A disabled knob skips the value arc; the dot still marks the value.
    if (slider.isEnabled())
    {
        juce::Path valueArc;
        valueArc.addCentredArc (centreX, centreY, arcRadius, arcRadius, 0.0f, rotaryStartAngle, toAngle, true);
        g.setColour (fill);
        g.strokePath (valueArc, stroke);
    }

    // Angles run clockwise from twelve o'clock; the dot's angle is measured from three o'clock.
    const auto dotAngle = toAngle - 1.5707964f;
    const auto dotX = centreX + arcRadius * std::cos (dotAngle);
    const auto dotY = centreY + arcRadius * std::sin (dotAngle);
    // The dot is 1.4 times the stroke, about 8.3 pixels on a 46-pixel knob.
    const auto dotDiameter = lineW * 1.4f;

    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillEllipse (dotX - dotDiameter * 0.5f, dotY - dotDiameter * 0.5f, dotDiameter, dotDiameter);

    g.setColour (juce::Colours::white);
    g.drawEllipse (discBounds, 1.0f);
}

juce::Slider::SliderLayout SmallKnobLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    // A knob without a text box gets its whole bounds as its drawing area, which the disc and
    // ring above rely on.
    return juce::LookAndFeel_V4::getSliderLayout (slider);
}
