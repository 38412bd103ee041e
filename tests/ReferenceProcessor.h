#pragma once

#include "ParameterIDs.h"
#include "PluginProcessor.h"

#include <array>

// The plug-in's processor made in this process and driven the way a host drives it: a layout,
// parameter values, preparation, then blocks of audio processed in place. The in-process tests
// build their rigs on it, the host tests compare a built module with it, and the benchmarks set
// their processors up with it. Free of any test framework, so that a benchmark can use it too.
namespace OrvaneTest
{
    using Processor = QFOrvaneToyEffectAudioProcessor;

    // One main bus in and one out with the same channels, mono or stereo; false when the
    // processor refuses the layout.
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

    // Plain values for all six parameters.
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

    // Runs the buffer through processBlock in place, or through processBlockBypassed while a
    // host's bypass is on, in blocks of at most blockSize samples. An empty buffer is handed over
    // as it is, as hosts hand over empty blocks.
    inline void processInBlocks (Processor& processor, juce::AudioBuffer<float>& audio, int blockSize,
                                 bool bypassed = false)
    {
        juce::MidiBuffer midi;
        const auto numSamples = audio.getNumSamples();
        auto start = 0;

        do
        {
            const auto length = juce::jmin (juce::jmax (1, blockSize), numSamples - start);
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);

            if (bypassed)
                processor.processBlockBypassed (block, midi);
            else
                processor.processBlock (block, midi);

            start += length;
        }
        while (start < numSamples);
    }

    //==============================================================================
    // A processor set up as JUCE's plug-in clients set theirs up, for comparing a built module
    // with: layout, rate and block size, prepareToPlay; then parameter changes as normalised
    // values and the host's blocks handed over in place.
    //
    // Thread contract: one thread at a time, as a host's message and audio threads take turns.
    class ReferenceProcessor final
    {
    public:
        ReferenceProcessor() = default;

        // Mono or stereo in and out, the rate and the largest block told to the processor, then
        // prepareToPlay; false when the processor refuses the layout.
        bool prepare (double sampleRate, int maximumBlockSize, int numChannels)
        {
            if (! setChannelCount (processor, numChannels))
                return false;

            largestBlock = maximumBlockSize;
            processor.setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
            processor.prepareToPlay (sampleRate, maximumBlockSize);
            return true;
        }

        // A host's parameter change: the normalised value reaches the parameter and its
        // listeners, unless the parameter holds that value already (as in the plug-in clients).
        void setNormalised (const juce::String& id, float normalisedValue)
        {
            auto& parameter = *processor.apvts.getParameter (id);

            if (! juce::approximatelyEqual (parameter.getValue(), normalisedValue))
                parameter.setValueNotifyingHost (normalisedValue);
        }

        float getNormalised (const juce::String& id) const
        {
            return processor.apvts.getParameter (id)->getValue();
        }

        // One host block, in place, in pieces no longer than the prepared maximum (the AAX
        // client hands a longer block over the same way).
        void process (juce::AudioBuffer<float>& audio, bool bypassed = false)
        {
            processInBlocks (processor, audio, largestBlock > 0 ? largestBlock : audio.getNumSamples(), bypassed);
        }

        void process (float* const* channels, int numChannels, int numSamples, bool bypassed = false)
        {
            juce::AudioBuffer<float> audio (channels, numChannels, numSamples);
            process (audio, bypassed);
        }

        Processor& get() noexcept { return processor; }

    private:
        Processor processor;
        int largestBlock = 0;

        JUCE_DECLARE_NON_COPYABLE (ReferenceProcessor)
    };
} // namespace OrvaneTest
