/*
 * Restores saved states on the main thread while a second thread runs processBlock on fresh noise
 * block after block. The main thread alternates between a block of the default values and a block
 * saved with the Values named other, and after each restore saves again to compare sizes; the
 * audio thread records whether any output sample was not finite. After a last restore of the other
 * block and the join, one more block must leave the cached values and every unit with the other
 * values.
 */
#include "SavedStateTestSupport.h"

#include <atomic>
#include <cmath>
#include <thread>

// A host may restore a state while its audio thread is inside processBlock. These tests run in
// the ThreadSanitizer build too (suites named Concurrency*).

using namespace SavedStateBlocks;
using namespace SavedStateTestSupport;

TEST (ConcurrencyStateRestore, RestoringWhileTheAudioThreadProcesses)
{
    constexpr int blockSize = 64;
    // The third, fourth and sixth values are what the units are checked against at the end: cutoff
    // 500 Hz, input 12 dB and output -12 dB.
    const Values other { 60.0f, 20.0f, 500.0f, 12.0f, 70.0f, -12.0f };

    Processor processor;
    processor.prepareToPlay (48000.0, blockSize);

    moveTo (processor, other);
    // Saved before the audio thread starts, so this block is taken from a processor that only this
    // thread touches.
    const auto otherBlock = save (processor);
    const auto defaultBlock = blockOf (defaultText);

    std::atomic<bool> stop { false };
    std::atomic<int> blocksProcessed { 0 };
    std::atomic<bool> allFinite { true };

    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (1);

        while (! stop.load())
        {
            // Fresh noise in [-0.25, 0.25) every block, because processBlock works on the buffer
            // in place.
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, random.nextFloat() * 0.5f - 0.25f);

            processor.processBlock (buffer, midi);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (channel, i)))
                        allFinite = false;

            ++blocksProcessed;
        }
    });

    // Keep restoring until the audio thread has run many blocks alongside.
    for (int round = 0; round < 200 || blocksProcessed.load() < 200; ++round)
    {
        // Even rounds restore the default block and odd rounds the other block.
        restore (processor, round % 2 == 0 ? defaultBlock : otherBlock);
        EXPECT_EQ (save (processor).getSize(), (round % 2 == 0 ? defaultBlock : otherBlock).getSize());
    }

    // Restored after the loop so that, whatever round the loop ended on, the final state is the
    // other values.
    restore (processor, otherBlock);
    stop = true;
    audioThread.join();

    EXPECT_TRUE (allFinite.load());

    // The last restore reaches the units with the next block.
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    // This block runs after the join, so it is the one that hands the last restore to the units.
    processor.processBlock (buffer, midi);

    expectValues (cachedValues (processor), other, "after the last restore");

    for (const auto& unit : processor.getChannelStates())
    {
        EXPECT_FLOAT_EQ (unit.filter.getCutoffFrequency(), 500.0f);
        EXPECT_FLOAT_EQ (unit.inputGain.getGainDecibels(), 12.0f);
        EXPECT_FLOAT_EQ (unit.outputGain.getGainDecibels(), -12.0f);
    }
}
