#include "ProcessorHarness.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

// Parameter changes reach the audio thread through the cached values and a flag that the next
// block takes over. These tests run in the ThreadSanitizer build too (suites named Concurrency*).

using namespace OrvaneTest;

namespace
{
    // The linker routes this program's calls of the C library's tan through __wrap_tan (see
    // tests/CMakeLists.txt). The low-pass computes its coefficients with tan, so a test can run
    // code at a known moment inside prepareToPlay and processBlock: after they have read the
    // parameters' values, before they are done with them. Set and run on one thread only.
    std::function<void()> atNextTan;

    // Another thread's slower change, made to land at that moment: it caches the given older
    // values of some parameters (read before their newer values were notified) and raises the
    // flag, as the notification of a change of Toy does.
    void slowerChangeCaches (Processor& processor, std::initializer_list<std::pair<juce::String, float>> olderValues)
    {
        std::vector<std::pair<std::atomic<float>*, float>> newer;

        for (const auto& [id, older] : olderValues)
        {
            auto* value = processor.apvts.getRawParameterValue (id);
            newer.emplace_back (value, value->load());
            value->store (older);
        }

        setParameter (processor, ParameterIDs::toy, processor.getCachedToyAmount() + 10.0f);

        for (const auto& [value, newerValue] : newer)
            value->store (newerValue);
    }
} // namespace

extern "C" double __real_tan (double);

extern "C" double __wrap_tan (double x)
{
    if (atNextTan)
        std::exchange (atNextTan, {})();

    return __real_tan (x);
}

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

// The outcome of the interleaving that the next test provokes, set up on one thread: a change
// of Toy re-reads the six values while Input still holds its old value, and only after the
// cache has been written does Input's newer value land in the tree (its own notification came
// and went in between). The next block must run with the newer value.
TEST (ConcurrencyParameterHandOver, AnOlderValueCachedByASlowerRereadIsReplacedByTheNextBlock)
{
    Rig rig (1, 48000.0, 64, { 0.0f, 100.0f, 18000.0f, -6.0f, 100.0f, 0.0f });
    auto& input = *rig.processor.apvts.getRawParameterValue (ParameterIDs::input);

    setParameter (rig.processor, ParameterIDs::input, 12.0f);   // the newer value, notified
    input.store (-6.0f);                                          // what the slower re-read sees
    setParameter (rig.processor, ParameterIDs::toy, 40.0f);
    input.store (12.0f);

    ASSERT_EQ (rig.processor.getCachedInputGainDb(), -6.0f);

    rig.render (noise (1, 64, 73));

    EXPECT_EQ (rig.processor.getCachedInputGainDb(), 12.0f);
    EXPECT_EQ (rig.unit (0).inputGain.getGainLinear(), juce::Decibels::decibelsToGain (12.0f));
    EXPECT_EQ (rig.processor.getCachedToyAmount(), 40.0f);
}

// Automation on the audio thread and the editor on the message thread change different
// parameters at the same moment. Each change's notification re-reads all six values, and the
// slower re-read can cache an older value after the newer one; the next block must still run
// with every latest value.
TEST (ConcurrencyParameterHandOver, ChangesOnTwoThreadsAtOnceAllArriveByTheNextBlock)
{
    Rig rig (1, 48000.0, 32);
    auto& processor = rig.processor;
    const auto& parameters = processor.getParameters();   // toy, bit, filter, input, mix, output

    constexpr int rounds = 2000;
    std::atomic<int> roundsStarted { 0 }, threadsDone { 0 };

    // Each round, the two threads change their three parameters a few times, starting together.
    const auto changeHalf = [&] (int first, juce::int64 seed)
    {
        juce::Random random (seed);

        for (auto round = 1; round <= rounds; ++round)
        {
            while (roundsStarted.load() < round)
                std::this_thread::yield();

            for (auto repeat = 0; repeat < 4; ++repeat)
                for (auto index = first; index < first + 3; ++index)
                    parameters[index]->setValueNotifyingHost (random.nextFloat());

            ++threadsDone;
        }
    };

    std::thread effectParameters (changeHalf, 0, 71);
    std::thread gainAndMixParameters (changeHalf, 3, 72);

    juce::AudioBuffer<float> block (1, 32);
    juce::MidiBuffer midi;
    auto roundsWithAStaleValue = 0;

    const auto current = [&] (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); };

    for (auto round = 1; round <= rounds; ++round)
    {
        ++roundsStarted;

        while (threadsDone.load() < 2 * round)
            std::this_thread::yield();

        block.clear();
        processor.processBlock (block, midi);

        const auto& unit = processor.getChannelStates().front();
        const auto inputGain = juce::Decibels::decibelsToGain (current (ParameterIDs::input));
        const auto outputGain = juce::Decibels::decibelsToGain (current (ParameterIDs::output));
        const auto stale = ! juce::exactlyEqual (processor.getCachedToyAmount(), current (ParameterIDs::toy))
                        || ! juce::exactlyEqual (processor.getCachedBitAmount(), current (ParameterIDs::bit))
                        || ! juce::exactlyEqual (processor.getCachedFilterCutoff(), current (ParameterIDs::filter))
                        || ! juce::exactlyEqual (processor.getCachedInputGainDb(), current (ParameterIDs::input))
                        || ! juce::exactlyEqual (processor.getCachedMixAmount(), current (ParameterIDs::mix))
                        || ! juce::exactlyEqual (processor.getCachedOutputGainDb(), current (ParameterIDs::output))
                        || ! juce::exactlyEqual (unit.filter.getCutoffFrequency(), current (ParameterIDs::filter))
                        || ! juce::exactlyEqual (unit.inputGain.getGainLinear(), inputGain)
                        || ! juce::exactlyEqual (unit.outputGain.getGainLinear(), outputGain);

        roundsWithAStaleValue += stale ? 1 : 0;
    }

    effectParameters.join();
    gainAndMixParameters.join();

    EXPECT_EQ (roundsWithAStaleValue, 0) << "of " << rounds << " rounds";
}

// prepareToPlay clears the flag and then reads the values. A slower change that caches older
// values while the units are being prepared raises the flag after that, so the first block
// reads the values again and runs with the newer ones.
TEST (ConcurrencyParameterHandOver, AnOlderValueCachedDuringPrepareToPlayIsReplacedByTheFirstBlock)
{
    Rig rig (1, 48000.0, 64, { 0.0f, 100.0f, 18000.0f, -6.0f, 0.0f, 0.0f });
    setParameter (rig.processor, ParameterIDs::input, 12.0f);

    atNextTan = [&] { slowerChangeCaches (rig.processor, { { ParameterIDs::input, -6.0f } }); };
    rig.processor.prepareToPlay (48000.0, 64);
    ASSERT_FALSE (atNextTan) << "prepareToPlay computed no filter coefficients";

    const auto input = noise (1, 64, 81);
    const auto output = rig.render (input);

    EXPECT_EQ (rig.processor.getCachedInputGainDb(), 12.0f);
    EXPECT_EQ (rig.unit (0).inputGain.getGainLinear(), juce::Decibels::decibelsToGain (12.0f));

    // At Mix 0 the output is the input times the input gain exactly.
    for (auto i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (0, i), input.getSample (0, i) * juce::Decibels::decibelsToGain (12.0f)) << i;
}

// A block that has taken the flag and read the values runs with what it read, also when a
// slower change caches older values while it applies them.
TEST (ConcurrencyParameterHandOver, ABlockRunsWithTheValuesItReadItself)
{
    Rig rig (1, 48000.0, 64, { 0.0f, 100.0f, 18000.0f, -6.0f, 100.0f, 0.0f });
    rig.render (noise (1, 64, 82));

    setParameters (rig.processor, { 0.0f, 100.0f, 18000.0f, 12.0f, 0.0f, 0.0f });

    atNextTan = [&] { slowerChangeCaches (rig.processor, { { ParameterIDs::input, -6.0f }, { ParameterIDs::mix, 100.0f } }); };
    const auto input = noise (1, 64, 83);
    const auto output = rig.render (input);
    ASSERT_FALSE (atNextTan) << "the block computed no filter coefficients";

    // At Mix 0 the output is the input times the input gain exactly.
    for (auto i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (0, i), input.getSample (0, i) * juce::Decibels::decibelsToGain (12.0f)) << i;
}
