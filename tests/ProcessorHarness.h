#pragma once

#include "ReferenceProcessor.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

// What the in-process tests share on top of the reference processor and the test signals: a
// rig with a layout, parameters and preparation chosen up front, and checks on its output.
// Header-only, shared by the test programs.
namespace OrvaneTest
{
    // The parameter's value after snapping, as the processor will see it.
    inline float snapped (Processor& processor, const juce::String& id, float plainValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        return parameter->convertFrom0to1 (parameter->convertTo0to1 (plainValue));
    }

    // A processor with a layout, parameters and preparation chosen up front.
    struct Rig
    {
        explicit Rig (int channels = 2, double rate = 48000.0, int maximumBlock = 512, const Settings& settings = {})
            : maximumBlockSize (maximumBlock)
        {
            setParameters (processor, settings);
            reference.prepare (rate, maximumBlockSize, channels);
        }

        juce::AudioBuffer<float> render (juce::AudioBuffer<float> audio, int blockSize = -1)
        {
            processInBlocks (processor, audio, blockSize > 0 ? blockSize : maximumBlockSize);
            return audio;
        }

        const ChannelState& unit (size_t index) const { return processor.getChannelStates().at (index); }

        ReferenceProcessor reference;
        Processor& processor { reference.get() };
        int maximumBlockSize;
    };

    //==============================================================================
    // Amplitude of the sinusoid at the given frequency that best fits samples [start, end) of a
    // channel (least squares on a sine and a cosine, so any window length works).
    inline double amplitudeAt (const juce::AudioBuffer<float>& audio, int channel, double frequency, double sampleRate,
                               int start, int end)
    {
        double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;

        for (auto i = start; i < end; ++i)
        {
            const auto phase = juce::MathConstants<double>::twoPi * frequency * i / sampleRate;
            const auto s = std::sin (phase), c = std::cos (phase), y = static_cast<double> (audio.getSample (channel, i));
            ss += s * s; sc += s * c; cc += c * c; ys += y * s; yc += y * c;
        }

        const auto determinant = ss * cc - sc * sc;
        const auto a = (ys * cc - yc * sc) / determinant;
        const auto b = (yc * ss - ys * sc) / determinant;
        return std::sqrt (a * a + b * b);
    }

    inline bool allFinite (const juce::AudioBuffer<float>& audio)
    {
        for (auto c = 0; c < audio.getNumChannels(); ++c)
            for (auto i = 0; i < audio.getNumSamples(); ++i)
                if (! std::isfinite (audio.getSample (c, i)))
                    return false;

        return true;
    }

    // Bit-for-bit equality; reports the first difference.
    inline ::testing::AssertionResult identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        const auto difference = firstDifference (a, b);

        if (difference.isNotEmpty())
            return ::testing::AssertionFailure() << difference;

        return ::testing::AssertionSuccess();
    }
} // namespace OrvaneTest
