/*
 * Feeds the module and an in-process ReferenceProcessor identical input and automation, and
 * requires their output to match sample for sample. It then checks that the host's bypass passes
 * input through unchanged, and that switching it off lets the settings change the sound again.
 * Each scene sends its automation only with the first of six blocks. The block sizes include one
 * sample and zero samples.
 */
#include "Vst3HostTestSupport.h"

// Audio through the module, driven by host automation, against the same processor run
// in-process; and the host's bypass.
namespace Vst3Host
{
    namespace
    {
        using Vst3Audio = ModuleTest;

        constexpr int maximumBlockSize = 512;
        constexpr int blocksPerScene = 6;
        // Every size stays within maximumBlockSize. The 1 and 0 entries exercise the smallest
        // blocks, and 37 and 500 are sizes that are not powers of two.
        const std::array<int, blocksPerScene> blockSizes { 512, 1, 37, 256, 0, 500 };

        // Toy, bit, filter, input, mix, output.
        const Automation defaults = settingsInHostOrder ({ 0.0, 1.0, 1.0, 0.5, 1.0, 0.5 });
        // Normalised values, given in the order of the comment above and passed through
        // settingsInHostOrder.
        const Automation toyAndCrusher = settingsInHostOrder ({ 0.6, 0.3, 0.55, 0.625, 0.7, 0.4375 });
        const Automation extremes = settingsInHostOrder ({ 1.0, 0.0, 0.0, 1.0, 0.5, 0.0 });
        const Automation gentle = settingsInHostOrder ({ 0.05, 0.9, 0.8, 0.45, 0.25, 0.6 });
    } // namespace

    TEST_F (Vst3Audio, ModuleOutputEqualsTheProcessorInProcessSampleForSample)
    {
        struct AudioCase
        {
            const char* name;
            int numChannels;
            double sampleRate;
            std::vector<Automation> scenes;
        };

        // The first scene of the first case is empty, so the module starts at its own defaults. At
        // 22.05 kHz the defaults put Filter at 18.0k, which is above that rate's Nyquist of 11025
        // Hz.
        const std::vector<AudioCase> cases {
            { "stereo 44.1 kHz, defaults then settings", 2, 44100.0, { {}, toyAndCrusher, extremes, defaults } },
            { "mono 48 kHz",                             1, 48000.0, { toyAndCrusher, gentle } },
            { "stereo 96 kHz",                           2, 96000.0, { extremes, gentle } },
            { "stereo 22.05 kHz, cut-off above Nyquist", 2, 22050.0, { toyAndCrusher, defaults } },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // A fresh instance and reference for each case, so no state carries from one case to
            // the next.
            auto instance = createInstance();
            ASSERT_NE (instance, nullptr);

            ASSERT_EQ (instance->setChannels (c.numChannels), kResultTrue);
            ASSERT_TRUE (instance->start (c.sampleRate, maximumBlockSize));

            ReferenceProcessor reference;
            ASSERT_TRUE (reference.prepare (c.sampleRate, maximumBlockSize, c.numChannels));

            AudioBuffers throughModule (c.numChannels, maximumBlockSize);
            AudioBuffers inProcess (c.numChannels, maximumBlockSize);
            ParameterChanges changes;

            for (size_t scene = 0; scene < c.scenes.size(); ++scene)
            {
                for (int block = 0; block < blocksPerScene; ++block)
                {
                    SCOPED_TRACE ("scene " + std::to_string (scene) + ", block " + std::to_string (block));
                    const auto numSamples = blockSizes[static_cast<size_t> (block)];
                    // Blocks after the first carry no changes, so they check that the scene's
                    // settings persist on both sides.
                    const auto& automation = block == 0 ? c.scenes[scene] : Automation {};

                    throughModule.fillInput (numSamples);
                    // Both sides get the same samples. The reference processes inProcess in place,
                    // which is why the module's outputs are compared with inProcess's inputs.
                    throughModule.copyInputTo (inProcess, numSamples);
                    fill (changes, automation);

                    ASSERT_EQ (instance->process (throughModule.inputs(), throughModule.outputs(), c.numChannels, numSamples, &changes), kResultTrue);
                    applyAutomation (reference, automation);
                    reference.process (inProcess.inputs(), c.numChannels, numSamples);

                    // An empty text means no sample differs; ASSERT stops the case at the first
                    // block that does not match.
                    ASSERT_EQ (firstDifference (throughModule.outputs(), inProcess.inputs(), c.numChannels, numSamples), "");
                }
            }

            instance->stop();
        }
    }

    TEST_F (Vst3Audio, BypassPassesTheInputThroughUnchanged)
    {
        for (const auto numChannels : { 1, 2 })
        {
            SCOPED_TRACE (numChannels);
            auto instance = createInstance();
            ASSERT_NE (instance, nullptr);
            ASSERT_EQ (instance->setChannels (numChannels), kResultTrue);
            ASSERT_TRUE (instance->start (48000.0, maximumBlockSize));

            AudioBuffers buffers (numChannels, maximumBlockSize);
            ParameterChanges changes;

            auto bypassedExtremes = extremes;
            // The bypass is sent in the same block as the extreme settings, so those settings take
            // hold while the output must still equal the input.
            bypassedExtremes.push_back ({ bypassNumber, 1.0 });

            for (int block = 0; block < blocksPerScene; ++block)
            {
                const auto numSamples = blockSizes[static_cast<size_t> (block)];
                buffers.fillInput (numSamples);
                fill (changes, block == 0 ? bypassedExtremes : Automation {});

                ASSERT_EQ (instance->process (buffers.inputs(), buffers.outputs(), numChannels, numSamples, &changes), kResultTrue);
                // EXPECT rather than ASSERT, so every failing block is reported.
                EXPECT_EQ (firstDifference (buffers.outputs(), buffers.inputs(), numChannels, numSamples), "") << "block " << block;
            }

            // Bypass off again: the same settings now change the sound.
            buffers.fillInput (maximumBlockSize);
            // Only the bypass changes; the extreme settings from the first block are still in
            // effect.
            fill (changes, { { bypassNumber, 0.0 } });
            ASSERT_EQ (instance->process (buffers.inputs(), buffers.outputs(), numChannels, maximumBlockSize, &changes), kResultTrue);
            EXPECT_NE (firstDifference (buffers.outputs(), buffers.inputs(), numChannels, maximumBlockSize), "");

            instance->stop();
        }
    }
} // namespace Vst3Host
