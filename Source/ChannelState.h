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

    // Sizes the oversampler for blocks of up to spec.maximumBlockSize samples, prepares the
    // low-pass and the gains for one channel at spec.sampleRate, and clears all history.
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        oversampling->initProcessing (static_cast<size_t> (spec.maximumBlockSize));
        filter.prepare (spec);

        for (auto* gain : { &inputGain, &outputGain, &wetTrimGain })
            gain->prepare (spec);

        reset();
    }

    // Clears the history of every stage, so that the next block starts from silence and the
    // crusher takes a new sample at once. Settings and preparation stay as they are.
    void reset() noexcept
    {
        oversampling->reset();
        filter.reset();

        for (auto* gain : { &inputGain, &outputGain, &wetTrimGain })
            gain->reset();

        heldSample = 0.0f;
        holdCounter = 0;
    }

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
