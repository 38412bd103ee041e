#include "RandomInput.h"
#include "Vst3HostTestSupport.h"

#include <cmath>
#include <optional>

// The module under the kind of use plug-in validators make of it: random block sizes, rates
// and layouts, automation of every parameter with extreme values, many instances made and
// destroyed (the state saved and restored while another thread processes is in
// Vst3ConcurrencyTests.cpp), and values that are not numbers. Everything is seeded and bounded,
// so every run does the same work.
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
    // Nothing checks a host's normalised values before they reach a parameter. Not-a-number has
    // no place in the range and leaves the parameter where it was: the audio and the saved state
    // are those of an instance that never got it, and no text shows it. An infinity ends at the
    // range's nearer end, like any other value beyond the range; on the controller's way JUCE
    // clamps it so before the plug-in sees it.
    TEST_F (Vst3Robustness, ValuesThatAreNotNumbersNeverReachTheAudioTheStateOrATextEitherWay)
    {
        struct ValueCase
        {
            const char* name;
            double value;
            std::optional<double> actsAs; // the finite value it stands for; none: no change at all
        };

        const std::array<ValueCase, 4> values {{
            { "NaN",       std::numeric_limits<double>::quiet_NaN(),  std::nullopt },
            { "-NaN",      -std::numeric_limits<double>::quiet_NaN(), std::nullopt },
            { "infinity",  std::numeric_limits<double>::infinity(),   1.0 },
            { "-infinity", -std::numeric_limits<double>::infinity(),  0.0 },
        }};

        // Settings under which every parameter shapes the output.
        const std::array<double, 6> scene { 0.6, 0.3, 0.55, 0.625, 0.7, 0.4375 };
        constexpr int numChannels = 2, blockSize = 256;

        for (const auto throughController : { false, true })
        {
            for (size_t index = 0; index < parameterNumbers.size(); ++index)
            {
                const auto number = parameterNumbers[index];

                for (const auto& v : values)
                {
                    SCOPED_TRACE (juce::String (throughController ? "controller, " : "process, ")
                                  + "parameter " + juce::String (index) + ", " + v.name);

                    // The instance that gets the value, and one that gets what it stands for.
                    auto tested = createInstance();
                    auto compared = createInstance();
                    ASSERT_TRUE (tested != nullptr && compared != nullptr);

                    AudioBuffers testedBuffers (numChannels, blockSize), comparedBuffers (numChannels, blockSize);
                    ParameterChanges changes;

                    for (auto* instance : { tested.get(), compared.get() })
                    {
                        ASSERT_EQ (instance->setChannels (numChannels), kResultTrue);
                        ASSERT_TRUE (instance->start (48000.0, blockSize));
                    }

                    for (int block = 0; block < 4; ++block)
                    {
                        for (auto* instance : { tested.get(), compared.get() })
                        {
                            const auto isTested = instance == tested.get();
                            auto& buffers = isTested ? testedBuffers : comparedBuffers;
                            const std::optional<double> change = ! isTested ? v.actsAs : std::optional<double> (v.value);

                            fill (changes, block == 0 ? settingsInHostOrder (scene) : Automation {});

                            if (block == 1 && change.has_value())
                            {
                                if (throughController)
                                    instance->getController().setParamNormalized (number, *change);
                                else
                                    changes.add (number, *change);
                            }

                            buffers.fillInput (blockSize);
                            ASSERT_EQ (instance->process (buffers.inputs(), buffers.outputs(), numChannels, blockSize, &changes), kResultTrue);
                        }

                        ASSERT_TRUE (allFinite (testedBuffers.outputs(), numChannels, blockSize)) << "block " << block;
                        ASSERT_EQ (firstDifference (testedBuffers.outputs(), comparedBuffers.outputs(), numChannels, blockSize), "")
                            << "block " << block;
                    }

                    EXPECT_EQ (tested->saveState(), compared->saveState());

                    // A host that asks for the text of the value gets that of the value held.
                    Vst::String128 text {}, heldText {};
                    ASSERT_EQ (tested->getController().getParamStringByValue (number, v.value, text), kResultOk);
                    ASSERT_EQ (tested->getController().getParamStringByValue (number, v.actsAs.value_or (scene[index]), heldText), kResultOk);
                    EXPECT_EQ (toString (text), toString (heldText));

                    for (auto* instance : { tested.get(), compared.get() })
                    {
                        instance->stop();
                        EXPECT_TRUE (instance->shutDown());
                    }
                }
            }
        }
    }
} // namespace Vst3Host
