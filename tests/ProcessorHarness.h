#pragma once

#include "ParameterIDs.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

// Helpers that drive a processor the way a host does: pick a layout, set parameters, prepare,
// then hand over blocks of audio. Header-only, shared by the test programs.
namespace OrvaneTest
{
    using Processor = QFOrvaneToyEffectAudioProcessor;

    inline bool setChannelCount (Processor& processor, int numChannels)
    {
        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        return processor.setBusesLayout (layout);
    }

    // Sets a parameter to a plain value through its normalised value, as a host or a slider
    // attachment does; the parameter snaps it to its interval.
    inline void setParameter (Processor& processor, const juce::String& id, float plainValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // The parameter's value after snapping, as the processor will see it.
    inline float snapped (Processor& processor, const juce::String& id, float plainValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        return parameter->convertFrom0to1 (parameter->convertTo0to1 (plainValue));
    }

    struct Settings
    {
        float toy = 0.0f, bit = 100.0f, filter = 18000.0f, input = 0.0f, mix = 100.0f, output = 0.0f;

        // The values in the order of ParameterIDs::inHostOrder.
        std::array<float, 6> inHostOrder() const { return { toy, bit, filter, input, mix, output }; }
    };

    // All six parameters, in host order.
    inline void setParameters (Processor& processor, const Settings& settings)
    {
        const auto values = settings.inHostOrder();

        for (size_t i = 0; i < values.size(); ++i)
            setParameter (processor, ParameterIDs::inHostOrder[i], values[i]);
    }

    // Runs the buffer through processBlock in place, in blocks of at most blockSize samples.
    inline void processInBlocks (Processor& processor, juce::AudioBuffer<float>& audio, int blockSize)
    {
        juce::MidiBuffer midi;

        for (auto start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            const auto length = juce::jmin (blockSize, audio.getNumSamples() - start);
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
            processor.processBlock (block, midi);
        }
    }

    // A processor with a layout, parameters and preparation chosen up front.
    struct Rig
    {
        explicit Rig (int channels = 2, double rate = 48000.0, int maximumBlock = 512, const Settings& settings = {})
            : numChannels (channels), sampleRate (rate), maximumBlockSize (maximumBlock)
        {
            setChannelCount (processor, numChannels);
            setParameters (processor, settings);
            processor.prepareToPlay (sampleRate, maximumBlockSize);
        }

        juce::AudioBuffer<float> render (juce::AudioBuffer<float> audio, int blockSize = -1)
        {
            processInBlocks (processor, audio, blockSize > 0 ? blockSize : maximumBlockSize);
            return audio;
        }

        const ChannelState& unit (size_t index) const { return processor.getChannelStates().at (index); }

        Processor processor;
        int numChannels;
        double sampleRate;
        int maximumBlockSize;
    };

    //==============================================================================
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

    // White noise, different in every channel, the same for the same seed.
    inline juce::AudioBuffer<float> noise (int numChannels, int numSamples, juce::int64 seed = 1, float amplitude = 0.5f)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> audio (numChannels, numSamples);

        for (auto c = 0; c < numChannels; ++c)
            for (auto i = 0; i < numSamples; ++i)
                audio.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

        return audio;
    }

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
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return ::testing::AssertionFailure() << "buffers differ in size";

        for (auto c = 0; c < a.getNumChannels(); ++c)
            for (auto i = 0; i < a.getNumSamples(); ++i)
                if (std::memcmp (a.getReadPointer (c, i), b.getReadPointer (c, i), sizeof (float)) != 0)
                    return ::testing::AssertionFailure() << "channel " << c << ", sample " << i << ": "
                                                         << a.getSample (c, i) << " vs " << b.getSample (c, i);

        return ::testing::AssertionSuccess();
    }
} // namespace OrvaneTest
