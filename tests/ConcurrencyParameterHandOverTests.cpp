#include "ProcessorHarness.h"

#include <atomic>
#include <chrono>
#include <thread>

// Parameter changes reach the audio thread through the cached values and a flag that the next
// block takes over. These tests run in the ThreadSanitizer build too (suites named Concurrency*).

using namespace OrvaneTest;

TEST (ConcurrencyParameterHandOver, ChangeMadeBeforeABlockIsInEffectInThatBlock)
{
    Rig rig (2, 48000.0, 256, { 100.0f, 40.0f, 18000.0f, 0.0f, 100.0f, 0.0f });
    rig.render (noise (2, 256, 51));

    // All six at once: at Mix 0 the block's output is its input times the two new gains exactly.
    setParameters (rig.processor, { 0.0f, 100.0f, 500.0f, -24.0f, 0.0f, 6.0f });

    const auto input = noise (2, 256, 52);
    const auto output = rig.render (input);
    const auto inputGain = juce::Decibels::decibelsToGain (snapped (rig.processor, ParameterIDs::input, -24.0f));
    const auto outputGain = juce::Decibels::decibelsToGain (snapped (rig.processor, ParameterIDs::output, 6.0f));

    for (auto channel = 0; channel < 2; ++channel)
        for (auto i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (channel, i), input.getSample (channel, i) * inputGain * outputGain);

    for (size_t u = 0; u < 2; ++u)
        EXPECT_EQ (rig.unit (u).filter.getCutoffFrequency(), 500.0f);
}

// One thread changes all six parameters as fast as it can while another processes blocks and
// now and then automates Mix itself, as a VST3 host does on its audio thread.
TEST (ConcurrencyParameterHandOver, ParametersChangeFreelyWhileBlocksAreProcessed)
{
    Rig rig (2, 48000.0, 256, { 50.0f, 50.0f, 5000.0f, 0.0f, 50.0f, 0.0f });
    auto& mix = *rig.processor.apvts.getParameter (ParameterIDs::mix);

    constexpr int minimumBlocks = 200;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);

    std::atomic<int> blocksProcessed { 0 };
    std::atomic<bool> writerFinished { false };
    int changes = 0;

    std::thread writer ([&]
    {
        juce::Random random (61);
        const auto& parameters = rig.processor.getParameters();

        while (blocksProcessed.load() == 0)
            std::this_thread::yield();

        while (blocksProcessed.load() < minimumBlocks && std::chrono::steady_clock::now() < deadline)
        {
            for (auto* parameter : parameters)
                parameter->setValueNotifyingHost (random.nextFloat());

            ++changes;
        }

        writerFinished = true;
    });

    const auto input = noise (2, 256, 62);
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    auto allOutputFinite = true;
    juce::Random automation (63);

    while (! writerFinished.load())
    {
        block.makeCopyOf (input, true);

        if (blocksProcessed.load() % 4 == 0)
            mix.setValueNotifyingHost (automation.nextFloat());

        rig.processor.processBlock (block, midi);
        allOutputFinite = allOutputFinite && allFinite (block);
        ++blocksProcessed;
    }

    writer.join();
    EXPECT_TRUE (allOutputFinite);
    EXPECT_GE (blocksProcessed.load(), minimumBlocks);
    EXPECT_GT (changes, 0);

    // Once the changes stop, the next block leaves every unit with the last values.
    block.makeCopyOf (input, true);
    rig.processor.processBlock (block, midi);

    const auto current = [&] (const juce::String& id) { return rig.processor.apvts.getRawParameterValue (id)->load(); };
    EXPECT_EQ (rig.processor.getCachedToyAmount(), current (ParameterIDs::toy));
    EXPECT_EQ (rig.processor.getCachedBitAmount(), current (ParameterIDs::bit));
    EXPECT_EQ (rig.processor.getCachedMixAmount(), current (ParameterIDs::mix));

    for (const auto& unit : rig.processor.getChannelStates())
    {
        EXPECT_EQ (unit.filter.getCutoffFrequency(), current (ParameterIDs::filter));
        EXPECT_EQ (unit.inputGain.getGainLinear(), juce::Decibels::decibelsToGain (current (ParameterIDs::input)));
        EXPECT_EQ (unit.outputGain.getGainLinear(), juce::Decibels::decibelsToGain (current (ParameterIDs::output)));
    }
}
