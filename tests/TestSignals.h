#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstring>

// Deterministic test signals, and the bit-for-bit comparison of processed audio. Shared by the
// in-process tests, the host tests and the benchmarks; free of any test framework, so that a
// benchmark can use it too.
namespace OrvaneTest
{
    // A sine of the given frequency, the same in every channel.
    inline juce::AudioBuffer<float> sine (int numChannels, int numSamples, double frequency, double sampleRate,
                                          float amplitude = 0.5f)
    {
        juce::AudioBuffer<float> audio (numChannels, numSamples);

        for (auto c = 0; c < numChannels; ++c)
            for (auto i = 0; i < numSamples; ++i)
                audio.setSample (c, i, amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi
                                                                                 * frequency * i / sampleRate)));
        return audio;
    }

    // White noise between -amplitude and +amplitude, different in every channel, the same for
    // the same seed.
    inline juce::AudioBuffer<float> noise (int numChannels, int numSamples, juce::int64 seed = 1, float amplitude = 0.5f)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> audio (numChannels, numSamples);

        for (auto c = 0; c < numChannels; ++c)
            for (auto i = 0; i < numSamples; ++i)
                audio.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

        return audio;
    }

    // A tone with a little noise on top, the tone's frequency a multiple of the channel number,
    // so that every channel differs.
    inline juce::AudioBuffer<float> toneWithNoise (int numChannels, int numSamples)
    {
        auto audio = noise (numChannels, numSamples, 1234, 0.1f);

        for (auto c = 0; c < numChannels; ++c)
            for (auto i = 0; i < numSamples; ++i)
                audio.setSample (c, i, 0.7f * std::sin (0.031f * static_cast<float> (i * (c + 1))) + audio.getSample (c, i));

        return audio;
    }

    //==============================================================================
    // The first sample at which two sets of channels differ in any bit, described, or an empty
    // text when they are bit for bit the same.
    inline juce::String firstDifference (const float* const* actual, const float* const* expected,
                                         int numChannels, int numSamples)
    {
        for (auto c = 0; c < numChannels; ++c)
            for (auto i = 0; i < numSamples; ++i)
                if (std::memcmp (actual[c] + i, expected[c] + i, sizeof (float)) != 0)
                    return "channel " + juce::String (c) + ", sample " + juce::String (i) + ": "
                         + juce::String (actual[c][i], 9) + " instead of " + juce::String (expected[c][i], 9);

        return {};
    }

    inline juce::String firstDifference (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
    {
        if (actual.getNumChannels() != expected.getNumChannels() || actual.getNumSamples() != expected.getNumSamples())
            return "buffers differ in size";

        return firstDifference (actual.getArrayOfReadPointers(), expected.getArrayOfReadPointers(),
                                actual.getNumChannels(), actual.getNumSamples());
    }
} // namespace OrvaneTest
