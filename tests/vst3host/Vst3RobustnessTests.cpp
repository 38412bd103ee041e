#include "Vst3HostTestSupport.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

// The module under the kind of use plug-in validators make of it: random block sizes, rates
// and layouts, automation of every parameter with extreme values, many instances made and
// destroyed, and the state saved and restored while another thread processes. Everything is
// seeded and bounded, so every run does the same work.
namespace Vst3Host
{
    namespace
    {
        using Vst3Robustness = ModuleTest;
        using ConcurrencyVst3State = ModuleTest;

        // A random block of finite input: mostly a few units of noise, sometimes silence or
        // values in the denormal range.
        void fillRandomInput (float* const* channels, int numChannels, int numSamples, std::mt19937& random)
        {
            std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
            std::uniform_int_distribution<int> kind (0, 9);
            const auto blockKind = kind (random);
            const auto amplitude = blockKind == 0 ? 4.0f : 1.0f;

            for (int channel = 0; channel < numChannels; ++channel)
                for (int i = 0; i < numSamples; ++i)
                    channels[channel][i] = blockKind == 1 ? 0.0f
                                         : blockKind == 2 ? noise (random) * 1.0e-39f
                                                          : noise (random) * amplitude;
        }

        // A normalised value: the ends of the range, values that are denormal as float or as
        // double, values next to the ends, or anything in between.
        Vst::ParamValue randomValue (std::mt19937& random)
        {
            static constexpr std::array<double, 7> special { 0.0, 1.0, 1.0e-39, 4.9e-324, 1.0 - 1.0e-12, 1.0e-7, 0.5 };
            std::uniform_int_distribution<size_t> pick (0, special.size() * 2);
            const auto choice = pick (random);

            if (choice < special.size())
                return special[choice];

            return std::uniform_real_distribution<double> (0.0, 1.0) (random);
        }

        // Changes to a random choice of the six parameters, and now and then to the bypass.
        void fillRandomAutomation (ParameterChanges& changes, std::mt19937& random, bool includeBypass)
        {
            std::bernoulli_distribution coin (0.5), rarely (0.05);
            changes.clear();

            for (const auto number : parameterNumbers)
                if (coin (random))
                    changes.add (number, randomValue (random));

            if (includeBypass && rarely (random))
                changes.add (bypassNumber, coin (random) ? 1.0 : 0.0);
        }

        bool allFinite (const float* const* channels, int numChannels, int numSamples)
        {
            for (int channel = 0; channel < numChannels; ++channel)
                for (int i = 0; i < numSamples; ++i)
                    if (! std::isfinite (channels[channel][i]))
                        return false;

            return true;
        }

        constexpr int largestBlock = 1024;
    } // namespace

    TEST_F (Vst3Robustness, RandomBlocksRatesLayoutsAndAutomationKeepTheOutputFinite)
    {
        std::mt19937 random (20240611);
        std::uniform_real_distribution<double> unit (0.0, 1.0);

        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);

        AudioBuffers buffers (2, largestBlock);
        ParameterChanges changes;
        int cycle = 0;

        for (const auto sampleRate : { 44100.0, 48000.0, 96000.0, 22050.0 })
        {
            for (const auto maximumBlockSize : { 1024, 64, 512 })
            {
                // Mono and stereo take turns, so every rate sees both and every switch happens.
                const auto numChannels = (cycle++ % 2 == 0) ? 2 : 1;
                SCOPED_TRACE (juce::String (sampleRate) + " Hz, " + juce::String (maximumBlockSize)
                              + " samples at most, " + juce::String (numChannels) + " channel(s)");

                ASSERT_EQ (instance->setChannels (numChannels), kResultTrue);
                ASSERT_TRUE (instance->start (sampleRate, maximumBlockSize));

                std::uniform_int_distribution<int> blockSize (0, maximumBlockSize);

                for (int block = 0; block < 40; ++block)
                {
                    // The first blocks are the edge sizes: empty, one sample, the maximum.
                    const auto numSamples = block == 0 ? 0 : block == 1 ? 1 : block == 2 ? maximumBlockSize
                                                                                         : blockSize (random);
                    fillRandomInput (buffers.inputs(), numChannels, numSamples, random);
                    fillRandomAutomation (changes, random, true);

                    if (unit (random) < 0.1)
                    {
                        ASSERT_EQ (instance->flushParameters (&changes), kResultTrue);
                        continue;
                    }

                    // Some hosts process in place.
                    const auto inPlace = unit (random) < 0.3;
                    auto* const* outputs = inPlace ? buffers.inputs() : buffers.outputs();

                    ASSERT_EQ (instance->process (buffers.inputs(), outputs, numChannels, numSamples, &changes), kResultTrue)
                        << "block " << block;
                    ASSERT_TRUE (allFinite (outputs, numChannels, numSamples)) << "block " << block;
                }

                instance->stop();
            }
        }
    }

    TEST_F (Vst3Robustness, ManyInstancesAreCreatedAndDestroyedCompletely)
    {
        std::mt19937 random (7);
        const auto hostReferencesBefore = host.getReferencesHeldByPlugIn();
        const std::array<double, 4> sampleRates { 44100.0, 48000.0, 96000.0, 22050.0 };

        AudioBuffers buffers (2, 256);
        ParameterChanges changes;

        for (int cycle = 0; cycle < 24; ++cycle)
        {
            SCOPED_TRACE (cycle);

            // Two instances live side by side, as on two tracks.
            auto first = createInstance();
            auto second = createInstance();
            ASSERT_TRUE (first != nullptr && second != nullptr);

            // Every third cycle the instances are never activated.
            if (cycle % 3 != 2)
            {
                const auto numChannels = cycle % 2 + 1;
                ASSERT_EQ (first->setChannels (numChannels), kResultTrue);
                ASSERT_TRUE (first->start (sampleRates[static_cast<size_t> (cycle) % sampleRates.size()], 256));

                for (int block = 0; block < 3; ++block)
                {
                    fillRandomInput (buffers.inputs(), numChannels, 256, random);
                    fillRandomAutomation (changes, random, true);
                    ASSERT_EQ (first->process (buffers.inputs(), buffers.outputs(), numChannels, 256, &changes), kResultTrue);
                }

                first->stop();
            }

            EXPECT_TRUE (second->shutDown());
            EXPECT_TRUE (first->shutDown());
        }

        EXPECT_EQ (host.getReferencesHeldByPlugIn(), hostReferencesBefore);
    }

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
