#include "RandomInput.h"
#include "Vst3HostTestSupport.h"

#include <atomic>
#include <chrono>
#include <thread>

// The module's state saved and restored while another thread processes. Seeded and bounded, so
// every run does the same work; it runs in the ThreadSanitizer build too (suites named
// Concurrency*).
namespace Vst3Host
{
    namespace
    {
        using ConcurrencyVst3State = ModuleTest;
    } // namespace

    TEST_F (ConcurrencyVst3State, SavedAndRestoredWhileAnotherThreadProcesses)
    {
        // Two states to alternate between: the defaults and a set of settings.
        std::vector<char> defaults, changed;
        {
            auto source = createInstance();
            ASSERT_NE (source, nullptr);
            defaults = source->saveState();

            ParameterChanges changes;
            changes.add (parameterNumbers[0], 0.6);
            changes.add (parameterNumbers[1], 0.3);
            changes.add (parameterNumbers[2], 0.2);
            changes.add (bypassNumber, 1.0);
            ASSERT_TRUE (source->start (48000.0, 512));
            ASSERT_EQ (source->flushParameters (&changes), kResultTrue);
            source->stop();
            changed = source->saveState();
            ASSERT_NE (changed, defaults);
        }

        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (instance->start (48000.0, 512));

        std::atomic<bool> keepProcessing { true }, processFailed { false }, outputNotFinite { false };
        std::atomic<int> blocksDone { 0 };

        std::thread audioThread ([&]
        {
            std::mt19937 random (11);
            std::uniform_int_distribution<int> blockSize (1, 512);
            AudioBuffers buffers (2, 512);
            ParameterChanges changes;

            while (keepProcessing.load())
            {
                const auto numSamples = blockSize (random);
                fillRandomInput (buffers.inputs(), 2, numSamples, random);
                fillRandomAutomation (changes, random, false);

                if (instance->process (buffers.inputs(), buffers.outputs(), 2, numSamples, &changes) != kResultTrue)
                    processFailed = true;

                if (! allFinite (buffers.outputs(), 2, numSamples))
                    outputNotFinite = true;

                ++blocksDone;
            }
        });

        // Each save and restore overlaps processing: the next one waits until the audio
        // thread has finished another block (with a generous bound, so a hang fails).
        const auto waitForAnotherBlock = [&]
        {
            const auto seen = blocksDone.load();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

            while (blocksDone.load() == seen && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();

            return blocksDone.load() != seen;
        };

        auto restoresAccepted = true, savesWellFormed = true, audioProgressed = true;

        for (int i = 0; i < 40 && audioProgressed; ++i)
        {
            const auto saved = instance->saveState();
            savesWellFormed = savesWellFormed && saved.size() > 9 && std::string (saved.data(), 4) == "VC2!";
            restoresAccepted = instance->restoreState (i % 2 == 0 ? changed : defaults) && restoresAccepted;
            audioProgressed = waitForAnotherBlock();
        }

        keepProcessing = false;
        audioThread.join();
        instance->stop();

        EXPECT_TRUE (audioProgressed);
        EXPECT_TRUE (savesWellFormed);
        EXPECT_TRUE (restoresAccepted);
        EXPECT_FALSE (processFailed.load());
        EXPECT_FALSE (outputNotFinite.load());

        // Once processing has stopped, a restore takes hold completely.
        ASSERT_TRUE (instance->restoreState (changed));
        EXPECT_EQ (instance->saveState(), changed);
    }
} // namespace Vst3Host
