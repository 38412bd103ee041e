#pragma once

#include <juce_dsp/juce_dsp.h>

// Everything one input channel carries from block to block: the toy stage's 16x oversampler,
// the bit crusher's held sample and hold counter, the low-pass and the three gains.
//
// Thread contract: created, prepared, reset and destroyed only by the processor's
// prepareToPlay and releaseResources (never during a block); between those, only the audio
// thread touches a unit, including its filter and gain settings.
struct ChannelState
{
    ChannelState()
    {
        // 2^4 = 16 times, four half-band equiripple FIR stages at their maximum quality.
        oversampling = std::make_unique<juce::dsp::Oversampling<float>> (
            1, 4, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);

        filter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
        filter.setResonance (resonance);
        wetTrimGain.setGainDecibels (-6.0f);
    }

    ChannelState (ChannelState&&) noexcept = default;
    ChannelState& operator= (ChannelState&&) noexcept = default;

    static constexpr float resonance = 0.7f;

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampling;
    float heldSample = 0.0f;
    int holdCounter = 0;
    juce::dsp::StateVariableTPTFilter<float> filter;
    juce::dsp::Gain<float> inputGain;
    juce::dsp::Gain<float> outputGain;
    juce::dsp::Gain<float> wetTrimGain;

    JUCE_DECLARE_NON_COPYABLE (ChannelState)
};
