#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// A juce::AudioParameterFloat that never holds a value that is not a number.
//
// Hosts hand their normalised values to the parameter unchecked. JUCE clamps a value into the
// range 0 to 1 before it stores it, which takes an infinity to the nearer end like any other
// value beyond the range, but a NaN passes every comparison of that clamp and would be stored
// as it is: it would reach the audio, the saved state and every text. Such a value is dropped
// here and the parameter keeps the value it had. Its text, asked for a NaN, is that of the
// value it holds.
//
// Thread contract: as juce::AudioParameterFloat, any thread may set and read it.
class FiniteAudioParameterFloat final : public juce::AudioParameterFloat
{
public:
    FiniteAudioParameterFloat (const juce::ParameterID& parameterID, const juce::String& parameterName,
                               juce::NormalisableRange<float> normalisableRange, float defaultValue,
                               const juce::AudioParameterFloatAttributes& attributes);

private:
    float getValue() const override;
    void valueChanged (float newValue) override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;

    // The last number that the parameter took, in its own units. getValue reports it, so that
    // no reader on another thread sees the NaN in the moment before it is replaced.
    std::atomic<float> lastNumber;
    const std::function<juce::String (float, int)> valueToText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FiniteAudioParameterFloat)
};
