#include "FiniteAudioParameterFloat.h"

FiniteAudioParameterFloat::FiniteAudioParameterFloat (const juce::ParameterID& parameterID,
                                                      const juce::String& parameterName,
                                                      juce::NormalisableRange<float> normalisableRange,
                                                      float defaultValue,
                                                      const juce::AudioParameterFloatAttributes& attributes)
    : juce::AudioParameterFloat (parameterID, parameterName, normalisableRange, defaultValue, attributes),
      lastNumber (get()),
      valueToText (attributes.getStringFromValueFunction())
{
    // Without a function of its own the base class would make up a text that this class
    // cannot reach.
    jassert (valueToText != nullptr);
}

float FiniteAudioParameterFloat::getValue() const
{
    return convertTo0to1 (lastNumber.load());
}

void FiniteAudioParameterFloat::valueChanged (float newValue)
{
    if (! std::isnan (newValue))
    {
        lastNumber.store (newValue);
        return;
    }

    // juce::AudioParameterFloat::setValue has stored the NaN and calls this right after: its own
    // setValue puts the last number back. It is private there, but public in the base class
    // that declares it, and this class does not override it.
    static_cast<juce::AudioProcessorParameter&> (*this).setValue (convertTo0to1 (lastNumber.load()));
}

juce::String FiniteAudioParameterFloat::getText (float normalisedValue, int maximumStringLength) const
{
    const auto plainValue = std::isnan (normalisedValue) ? lastNumber.load() : convertFrom0to1 (normalisedValue);
    return valueToText (plainValue, maximumStringLength);
}
