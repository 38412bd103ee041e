#include "RandomInput.h"
#include "Vst3HostTestSupport.h"

// The module under the kind of use plug-in validators make of it: random block sizes, rates
// and layouts, automation of every parameter with extreme values, many instances made and
// destroyed (the state saved and restored while another thread processes is in
// Vst3ConcurrencyTests.cpp). Everything is seeded and bounded, so every run does the same work.
namespace Vst3Host
{
    namespace
    {
        using Vst3Robustness = ModuleTest;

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
} // namespace Vst3Host
