/*
 * Each test drives the effect as a host would, only through the module's class factory, and checks
 * it against a ReferenceProcessor that is prepared alike and given the same parameter values
 * through setParameter. Audio checks run one signal through both and expect firstDifference to
 * answer an empty string, which means the buffers match. Each test makes its own effects through
 * createEffect, and they are destroyed when their pointers go out of scope. The suite's module,
 * started and registered once, is shared by all the tests.
 */
#include "AAXHostTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

// The effect at work: its parameters and layouts, its audio against the processor run
// in-process, the host's bypass, its state chunk and its editor view.
namespace AAXHost
{
    TEST_F (AAXModule, EffectExposesTheSixParametersAndMasterBypass)
    {
        auto effect = createEffect();
        ReferenceProcessor reference;
        ASSERT_TRUE (reference.prepare (sampleRate, maximumBlockSize, 2));

        // The factory's order: the processor's six parameters first, then the host's bypass at
        // index 6, seven in all.
        const std::vector<std::string> expectedIDs { "param_toy", "param_bit", "param_filter", "input", "mix", "output", "MasterBypassID" };
        const std::vector<std::string> expectedNames { "Toy", "Bit", "Filter", "Input", "Mix", "Output", "Master Bypass" };

        ASSERT_EQ (parameterIDsOf (effect.get()), expectedIDs);

        for (int32_t i = 0; i < static_cast<int32_t> (expectedIDs.size()); ++i)
        {
            const auto* id = expectedIDs[static_cast<size_t> (i)].c_str();
            EXPECT_STREQ (factory->getParameterName (effect.get(), i), expectedNames[static_cast<size_t> (i)].c_str());

            // The processor's six take the reference's own normalised defaults; Master Bypass
            // starts at 0, that is, off.
            const auto expectedDefault = i < 6 ? reference.getNormalised (id) : 0.0f;
            EXPECT_EQ (parameterValue (effect.get(), id), static_cast<double> (expectedDefault)) << id;
        }

        // Index 7 is one past the last of the seven parameters, and -1 is below the first; both
        // give a null ID.
        EXPECT_EQ (factory->getParameterID (effect.get(), 7), nullptr);
        EXPECT_EQ (factory->getParameterID (effect.get(), -1), nullptr);

        // A value is kept at the parameter's own resolution; bad values change nothing.
        ASSERT_EQ (factory->setParameterValue (effect.get(), "mix", 0.25), kOrvaneAAX_Success);
        EXPECT_EQ (parameterValue (effect.get(), "mix"), 0.25);

        // An ID the effect does not have is refused the same way for writing and for reading.
        double value = 0.0;
        EXPECT_EQ (factory->setParameterValue (effect.get(), "volume", 0.5), kOrvaneAAX_ErrorUnknownParameter);
        EXPECT_EQ (factory->getParameterValue (effect.get(), "volume", &value), kOrvaneAAX_ErrorUnknownParameter);

        // Out of range on either side of 0..1, and not a number at all: each is refused with the
        // same error.
        for (const double bad : { -0.1, 1.5, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
            EXPECT_EQ (factory->setParameterValue (effect.get(), "mix", bad), kOrvaneAAX_ErrorInvalidValue) << bad;

        // The 0.25 set above survives all four refused values.
        EXPECT_EQ (parameterValue (effect.get(), "mix"), 0.25);
    }

    // A non-finite value from the host, for any parameter: refused, and nothing of the effect
    // changes. The parameter keeps its value, the chunk its bytes, and the audio is the
    // reference's with the parameters as they were.
    TEST_F (AAXModule, NonFiniteParameterValuesChangeNeitherParameterNorAudioNorChunk)
    {
        auto effect = createEffect();
        ReferenceProcessor reference;
        ASSERT_TRUE (initialiseInStereo (effect.get(), reference));

        // Away from the defaults, so that a reset would show.
        setParameter (effect.get(), reference, "param_toy", 0.6f);
        setParameter (effect.get(), reference, "param_filter", 0.3f);
        setParameter (effect.get(), reference, "mix", 0.7f);

        // Taken before the refused values, so that it can be compared byte for byte once they are
        // all sent.
        const auto chunk = chunkOf (effect.get());
        // NaN compares false with everything, so a plain range check can let it through; both
        // signs of NaN and a signalling NaN are tried alongside both infinities.
        const double nonFinite[] { std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::signaling_NaN(),
                                   std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() };

        // Every ID the factory lists, Master Bypass included.
        for (const auto& id : parameterIDsOf (effect.get()))
        {
            const auto before = parameterValue (effect.get(), id.c_str());

            for (const auto value : nonFinite)
            {
                EXPECT_EQ (factory->setParameterValue (effect.get(), id.c_str(), value), kOrvaneAAX_ErrorInvalidValue) << id << " " << value;
                // Read back after every refusal, and compared exactly with the value read before
                // the first.
                EXPECT_EQ (parameterValue (effect.get(), id.c_str()), before) << id << " " << value;
            }
        }

        EXPECT_EQ (chunkOf (effect.get()), chunk);

        // Three blocks of the maximum size, all processed after the refusals, so that any stored
        // non-finite value would reach the audio.
        auto signal = OrvaneTest::toneWithNoise (2, 3 * maximumBlockSize);
        auto expected = signal;
        reference.process (expected);
        // The same buffer serves as input and output here.
        factory->process (effect.get(), signal.getArrayOfReadPointers(), signal.getArrayOfWritePointers(), signal.getNumSamples());
        EXPECT_EQ (firstDifference (signal, expected), "");

        // The ASSERT stops at the first non-finite sample, so a run of them gives one failure and
        // not thousands.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < signal.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (signal.getSample (channel, i))) << "channel " << channel << ", sample " << i;
    }

    TEST_F (AAXModule, EffectAcceptsOnlyMonoAndStereoLayouts)
    {
        struct Case
        {
            const char* name;
            OrvaneAAXEffectSetup setup;
            OrvaneAAXResult expected;
        };

        // Zero or NaN sample rates and a zero block size are invalid values; the other refusals
        // are layouts, including a code that is none of the named stem formats.
        const Case cases[] {
            { "mono to mono",      { kOrvaneAAX_StemFormat_Mono,   kOrvaneAAX_StemFormat_Mono,   sampleRate, 256 }, kOrvaneAAX_Success },
            { "stereo to stereo",  { kOrvaneAAX_StemFormat_Stereo, kOrvaneAAX_StemFormat_Stereo, sampleRate, 256 }, kOrvaneAAX_Success },
            { "mono to stereo",    { kOrvaneAAX_StemFormat_Mono,   kOrvaneAAX_StemFormat_Stereo, sampleRate, 256 }, kOrvaneAAX_ErrorUnsupportedLayout },
            { "stereo to mono",    { kOrvaneAAX_StemFormat_Stereo, kOrvaneAAX_StemFormat_Mono,   sampleRate, 256 }, kOrvaneAAX_ErrorUnsupportedLayout },
            { "none to stereo",    { kOrvaneAAX_StemFormat_None,   kOrvaneAAX_StemFormat_Stereo, sampleRate, 256 }, kOrvaneAAX_ErrorUnsupportedLayout },
            { "5.1 to 5.1",        { kOrvaneAAX_StemFormat_5_1,    kOrvaneAAX_StemFormat_5_1,    sampleRate, 256 }, kOrvaneAAX_ErrorUnsupportedLayout },
            { "unknown format",    { 0x7fff0002,                   0x7fff0002,                   sampleRate, 256 }, kOrvaneAAX_ErrorUnsupportedLayout },
            { "zero sample rate",  { kOrvaneAAX_StemFormat_Stereo, kOrvaneAAX_StemFormat_Stereo, 0.0,        256 }, kOrvaneAAX_ErrorInvalidValue },
            { "NaN sample rate",   { kOrvaneAAX_StemFormat_Stereo, kOrvaneAAX_StemFormat_Stereo, std::nan (""), 256 }, kOrvaneAAX_ErrorInvalidValue },
            { "zero block size",   { kOrvaneAAX_StemFormat_Stereo, kOrvaneAAX_StemFormat_Stereo, sampleRate, 0 },   kOrvaneAAX_ErrorInvalidValue },
        };

        for (const auto& c : cases)
        {
            // A fresh effect per case, so that no case starts from the setup another one left.
            auto effect = createEffect();
            EXPECT_EQ (factory->initialise (effect.get(), &c.setup), c.expected) << c.name;
        }

        // A refused setup leaves the earlier one in place: the effect still processes in stereo.
        auto effect = createEffect();
        const auto stereo = setupFor (kOrvaneAAX_StemFormat_Stereo);
        ASSERT_EQ (factory->initialise (effect.get(), &stereo), kOrvaneAAX_Success);
        // cases[2] is mono to stereo, which is refused after the stereo setup has already
        // succeeded.
        EXPECT_EQ (factory->initialise (effect.get(), &cases[2].setup), kOrvaneAAX_ErrorUnsupportedLayout);

        // 64 samples, well under the 256-sample maximum, so one call covers the whole signal.
        auto signal = OrvaneTest::toneWithNoise (2, 64);
        auto expected = signal;
        ReferenceProcessor reference;
        ASSERT_TRUE (reference.prepare (sampleRate, maximumBlockSize, 2));
        reference.process (expected);

        factory->process (effect.get(), signal.getArrayOfReadPointers(), signal.getArrayOfWritePointers(), 64);
        EXPECT_EQ (firstDifference (signal, expected), "");
    }

    TEST_F (AAXModule, EffectProcessesLikeTheProcessorInThisProcess)
    {
        struct Case
        {
            const char* name;
            int32_t stemFormat;
            juce::AudioChannelSet channels;
            bool inPlace;
        };

        const Case cases[] {
            { "mono, separate buffers",   kOrvaneAAX_StemFormat_Mono,   juce::AudioChannelSet::mono(),   false },
            { "stereo, separate buffers", kOrvaneAAX_StemFormat_Stereo, juce::AudioChannelSet::stereo(), false },
            { "stereo, in place",         kOrvaneAAX_StemFormat_Stereo, juce::AudioChannelSet::stereo(), true },
        };

        // Block sizes as a host might vary them, one longer than the prepared maximum.
        const int blockSizes[] { 256, 100, 1, 37, 600, 256 };
        // 256 + 100 + 1 + 37 + 600 + 256 gives 1250 samples in all.
        int totalSamples = 0;

        for (auto size : blockSizes)
            totalSamples += size;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            const auto numChannels = c.channels.size();

            // A fresh effect and reference per case, since the effect's state carries from block
            // to block.
            auto effect = createEffect();
            const auto setup = setupFor (c.stemFormat);
            ASSERT_EQ (factory->initialise (effect.get(), &setup), kOrvaneAAX_Success);
            ReferenceProcessor reference;
            ASSERT_TRUE (reference.prepare (sampleRate, maximumBlockSize, numChannels));

            // All six processor parameters are moved away from their defaults, so that the output
            // depends on each of them.
            setParameter (effect.get(), reference, "param_toy", 0.6f);
            setParameter (effect.get(), reference, "param_bit", 0.4f);
            setParameter (effect.get(), reference, "param_filter", 0.5f);
            setParameter (effect.get(), reference, "input", 0.55f);
            setParameter (effect.get(), reference, "mix", 0.7f);
            setParameter (effect.get(), reference, "output", 0.45f);

            // In place, the host's input and output are one buffer.
            const auto input = OrvaneTest::toneWithNoise (numChannels, totalSamples);
            auto expected = input;
            auto hostInput = input;
            juce::AudioBuffer<float> separateOutput (numChannels, totalSamples);
            // In place, hostOutput is hostInput itself, so the effect reads and writes the same
            // memory.
            auto& hostOutput = c.inPlace ? hostInput : separateOutput;

            int offset = 0;

            for (size_t block = 0; block < std::size (blockSizes); ++block)
            {
                // Before the fourth block, the 37 samples starting at offset 357, so that both
                // sides take the new values at the same sample.
                if (block == 3)
                {
                    setParameter (effect.get(), reference, "param_bit", 0.8f);
                    setParameter (effect.get(), reference, "param_filter", 0.3f);
                }

                const auto size = blockSizes[block];
                // Rebuilt for each block: one pointer per channel, each already advanced to the
                // block's offset.
                std::vector<const float*> inputs;
                std::vector<float*> outputs;

                for (int channel = 0; channel < numChannels; ++channel)
                {
                    inputs.push_back (hostInput.getReadPointer (channel, offset));
                    outputs.push_back (hostOutput.getWritePointer (channel, offset));
                }

                // The fifth block, 600 samples, is longer than the 256 the effect was set up for.
                factory->process (effect.get(), inputs.data(), outputs.data(), size);

                // The reference sees the same samples in blocks of at most the prepared maximum.
                juce::AudioBuffer<float> view (expected.getArrayOfWritePointers(), numChannels, offset, size);
                // The view wraps the pointers of expected from the offset on, so the reference
                // writes its output into expected itself.
                reference.process (view);

                offset += size;
            }

            // Compared over all 1250 samples, so a fault in any block or at any block boundary
            // shows.
            EXPECT_EQ (firstDifference (hostOutput, expected), "");
            // Guards against a test that passes only because neither side changed the signal.
            EXPECT_NE (firstDifference (hostOutput, input), "") << "the settings should change the signal";
        }
    }

    TEST_F (AAXModule, MasterBypassPassesTheInputThroughAndProcessingResumesAfterIt)
    {
        auto effect = createEffect();
        ReferenceProcessor reference;
        ASSERT_TRUE (initialiseInStereo (effect.get(), reference));
        setParameter (effect.get(), reference, "param_toy", 0.8f);
        setParameter (effect.get(), reference, "param_bit", 0.3f);

        // Five blocks of 128, 640 samples in all.
        constexpr int blockSize = 128;
        // Off, on twice, then off twice: entering, staying in and leaving bypass, with two
        // processed blocks after it.
        const bool bypassed[] { false, true, true, false, false };
        const auto input = OrvaneTest::toneWithNoise (2, blockSize * static_cast<int> (std::size (bypassed)));
        auto expected = input;
        juce::AudioBuffer<float> output (2, input.getNumSamples());

        for (size_t block = 0; block < std::size (bypassed); ++block)
        {
            const auto offset = static_cast<int> (block) * blockSize;
            // Bypass is set by its normalised value before each block, 1.0 for on and 0.0 for off.
            ASSERT_EQ (factory->setParameterValue (effect.get(), "MasterBypassID", bypassed[block] ? 1.0 : 0.0), kOrvaneAAX_Success);

            const float* inputs[] { input.getReadPointer (0, offset), input.getReadPointer (1, offset) };
            float* outputs[] { output.getWritePointer (0, offset), output.getWritePointer (1, offset) };
            factory->process (effect.get(), inputs, outputs, blockSize);

            juce::AudioBuffer<float> view (expected.getArrayOfWritePointers(), 2, offset, blockSize);
            // The reference is told of the bypass for each block too, so the comparison over all
            // blocks also covers how processing resumes.
            reference.process (view, bypassed[block]);

            if (bypassed[block])
            {
                // A bypassed block must equal its input sample for sample, checked one channel at
                // a time over the block's 128 samples.
                for (int channel = 0; channel < 2; ++channel)
                    EXPECT_EQ (firstDifference (outputs + channel, inputs + channel, 1, blockSize), "") << "block " << block;
            }
        }

        EXPECT_EQ (firstDifference (output, expected), "");
        // The last block set the bypass to 0.0, and it reads back as such.
        EXPECT_EQ (parameterValue (effect.get(), "MasterBypassID"), 0.0);
    }

    TEST_F (AAXModule, EffectSavesAndRestoresTheProcessorsBlockAsAJuceChunk)
    {
        // Neither effect here is initialised; chunks are read and written without any setup.
        auto source = createEffect();
        ReferenceProcessor reference;
        ASSERT_TRUE (reference.prepare (sampleRate, maximumBlockSize, 2));
        setParameter (source.get(), reference, "param_toy", 0.3f);
        setParameter (source.get(), reference, "param_filter", 0.2f);
        setParameter (source.get(), reference, "output", 0.9f);

        // One chunk, at index 0; index 1 is past the end and is refused.
        ASSERT_EQ (factory->getNumChunks (source.get()), 1);
        uint32_t chunkID = 0;
        ASSERT_EQ (factory->getChunkID (source.get(), 0, &chunkID), kOrvaneAAX_Success);
        EXPECT_EQ (fourCharacters (static_cast<int32_t> (chunkID)), "juce");
        EXPECT_EQ (factory->getChunkID (source.get(), 1, &chunkID), kOrvaneAAX_ErrorUnknownChunk);

        // The chunk is the processor's own saved block, byte for byte.
        const auto chunk = chunkOf (source.get());
        juce::MemoryBlock expected;
        // The reference holds the same three values as the source, so its saved block is what the
        // chunk must be.
        reference.get().getStateInformation (expected);
        EXPECT_EQ (chunk, expected);

        auto restored = createEffect();
        // A fresh effect takes the chunk; every parameter, and its own chunk afterwards, must
        // match the source.
        ASSERT_EQ (factory->setChunk (restored.get(), juceChunkType, chunk.getData(), static_cast<uint32_t> (chunk.getSize())), kOrvaneAAX_Success);

        for (const auto& id : parameterIDsOf (source.get()))
            EXPECT_EQ (parameterValue (restored.get(), id.c_str()), parameterValue (source.get(), id.c_str())) << id;

        EXPECT_EQ (chunkOf (restored.get()), chunk);

        // A block that is not the processor's own changes nothing.
        const char notAState[] = "VC2?garbage";
        // Success is answered, yet the state stays as it was; sizeof counts the terminating null,
        // 12 bytes.
        EXPECT_EQ (factory->setChunk (restored.get(), juceChunkType, notAState, sizeof (notAState)), kOrvaneAAX_Success);
        EXPECT_EQ (chunkOf (restored.get()), chunk);

        // A buffer too small for the chunk is left as it was, and the size needed is reported.
        std::vector<char> small (16, 'x');
        uint32_t size = 0;
        // The size written back is what the chunk needs, not what was given.
        EXPECT_EQ (factory->getChunk (source.get(), juceChunkType, small.data(), static_cast<uint32_t> (small.size()), &size), kOrvaneAAX_ErrorBufferTooSmall);
        EXPECT_EQ (size, chunk.getSize());
        EXPECT_EQ (small, std::vector<char> (16, 'x'));

        const uint32_t otherType = 0x6F746872; // "othr"
        // An unknown chunk type is refused by the size query, the read and the write alike.
        EXPECT_EQ (factory->getChunkSize (source.get(), otherType, &size), kOrvaneAAX_ErrorUnknownChunk);
        EXPECT_EQ (factory->getChunk (source.get(), otherType, small.data(), static_cast<uint32_t> (small.size()), &size), kOrvaneAAX_ErrorUnknownChunk);
        EXPECT_EQ (factory->setChunk (source.get(), otherType, chunk.getData(), static_cast<uint32_t> (chunk.getSize())), kOrvaneAAX_ErrorUnknownChunk);
    }

    TEST_F (AAXModule, EditorViewShowsTheProcessorsEditor)
    {
        auto effect = createEffect();
        ReferenceProcessor reference;
        ASSERT_TRUE (reference.prepare (sampleRate, maximumBlockSize, 2));

        OrvaneAAXEffectGUI* gui = nullptr;
        // The view is made through the factory for this effect and handed back through gui.
        const auto result = factory->createGUI (factory, effect.get(), &gui);

        ASSERT_EQ (result, kOrvaneAAX_Success);
        // The reference's own editor, made only to learn the size the view must report, and
        // deleted at the end of the test.
        std::unique_ptr<juce::AudioProcessorEditor> expectedEditor (reference.get().createEditorIfNeeded());
        int32_t width = 0, height = 0;
        EXPECT_EQ (factory->getViewSize (gui, &width, &height), kOrvaneAAX_Success);
        EXPECT_EQ (width, expectedEditor->getWidth());
        EXPECT_EQ (height, expectedEditor->getHeight());

        OrvaneAAXEffectGUI* second = nullptr;
        // Only one view per effect at a time: a second while the first exists is refused as busy.
        EXPECT_EQ (factory->createGUI (factory, effect.get(), &second), kOrvaneAAX_ErrorBusy);

        // Destroying the effect first takes the editor down with it; the view then answers "none".
        effect.reset();
        EXPECT_EQ (factory->getViewSize (gui, &width, &height), kOrvaneAAX_ErrorNotImplemented);
        factory->destroyGUI (gui);
        // With the effect and its view both gone, the module reports that it can be unloaded.
        EXPECT_EQ (module->canUnloadNow(), kOrvaneAAX_Success);
    }
} // namespace AAXHost
