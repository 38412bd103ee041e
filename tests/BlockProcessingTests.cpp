#include "ProcessorHarness.h"

#include <vector>

// processBlock rendered offline: the whole chain against a step-by-step model, against the
// chain's own numbers (low-pass, trim, shaper constants, gains, mix), and the block housekeeping.

using namespace OrvaneTest;

namespace
{
    constexpr double rate = 48000.0;
    constexpr float trim = 0.5011872f;

    // The chain written out step by step with units of its own and the per-sample functions,
    // computing everything per sample and in the plainest way. processBlock must agree with it
    // bit for bit.
    class StepByStepChain
    {
    public:
        StepByStepChain (int numChannels, double sampleRate, int maximumBlockSize)
            : units (static_cast<size_t> (numChannels))
        {
            const juce::dsp::ProcessSpec spec { sampleRate, static_cast<juce::uint32> (maximumBlockSize), 1 };

            for (auto& unit : units)
                Processor::prepareUnit (unit, spec);
        }

        // Takes the values the processor has cached, as a block boundary does.
        void takeSettings (const Processor& processor)
        {
            toy = processor.getCachedToyAmount();
            bit = processor.getCachedBitAmount();
            mix = processor.getCachedMixAmount();

            for (auto& unit : units)
            {
                unit.filter.setCutoffFrequency (processor.getCachedFilterCutoff());
                unit.filter.setResonance (0.7f);
                unit.inputGain.setGainDecibels (processor.getCachedInputGainDb());
                unit.outputGain.setGainDecibels (processor.getCachedOutputGainDb());
            }
        }

        void process (juce::AudioBuffer<float>& buffer)
        {
            const auto toyFraction = toy / 100.0f;
            const auto toyBias = toyFraction * 0.8f - 0.4f;
            const auto bitDepth = Processor::computeBitDepth (bit);
            const auto holdFactor = Processor::computeHoldFactor (bit);
            const auto mixFraction = mix / 100.0f;
            const auto dryFraction = 1.0f - mixFraction;

            for (size_t c = 0; c < units.size(); ++c)
            {
                auto& unit = units[c];
                auto* x = buffer.getWritePointer (static_cast<int> (c));
                const auto n = static_cast<size_t> (buffer.getNumSamples());
                juce::dsp::AudioBlock<float> block (&x, 1, n);
                juce::dsp::ProcessContextReplacing<float> context (block);

                unit.inputGain.process (context);
                const std::vector<float> dry (x, x + n);

                if (toyFraction > 0.001f)
                {
                    auto up = unit.oversampling->processSamplesUp (block);

                    for (size_t i = 0; i < up.getNumSamples(); ++i)
                        up.setSample (0, static_cast<int> (i), Processor::processToySample (up.getSample (0, static_cast<int> (i)), toyBias));

                    unit.oversampling->processSamplesDown (block);
                }

                if (bit < 99.9f)
                    for (size_t i = 0; i < n; ++i)
                        x[i] = Processor::processBitCrushSample (x[i], bitDepth, holdFactor, unit);

                unit.filter.process (context);
                unit.wetTrimGain.process (context);

                for (size_t i = 0; i < n; ++i)
                    x[i] = mixFraction * x[i] + dryFraction * dry[i];

                unit.outputGain.process (context);
            }
        }

    private:
        std::vector<ChannelState> units;
        float toy = 0, bit = 100, mix = 100;
    };

    struct ChainCase
    {
        const char* name;
        Settings first, then;   // 'then' takes over half-way, between two blocks
        int blockSize;
    };
} // namespace

TEST (BlockProcessing, WholeChainAgreesBitForBitWithTheStepByStepChain)
{
    const std::vector<ChainCase> cases {
        { "defaults",                 {}, {}, 512 },
        { "Toy 100 alone",            { 100.0f }, { 100.0f }, 512 },
        { "every stage, uneven blocks", { 37.5f, 52.5f, 2500.0f, 6.0f, 70.0f, -3.0f },
                                        { 81.2f, 5.0f, 300.0f, -12.0f, 45.0f, 9.5f }, 100 },
        { "crusher holding only, toy on", { 0.2f, 99.5f, 18000.0f, 0.0f, 100.0f, 0.0f },
                                          { 60.0f, 93.7f, 900.0f, 24.0f, 100.0f, -24.0f }, 33 },
        { "stages switching off and on", { 0.0f, 24.0f, 5000.0f, 0.0f, 100.0f, 0.0f },
                                         { 50.0f, 99.9f, 5000.0f, 0.0f, 10.0f, 0.0f }, 256 },
    };

    constexpr int maximumBlock = 512, numBlocks = 24;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        Rig rig (2, rate, maximumBlock, c.first);
        StepByStepChain model (2, rate, maximumBlock);
        model.takeSettings (rig.processor);

        auto audio = noise (2, c.blockSize * numBlocks, 7, 0.7f);
        auto expected = audio;
        juce::MidiBuffer midi;

        for (auto b = 0; b < numBlocks; ++b)
        {
            if (b == numBlocks / 2)
            {
                setParameters (rig.processor, c.then);
                model.takeSettings (rig.processor);
            }

            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, b * c.blockSize, c.blockSize);
            juce::AudioBuffer<float> expectedBlock (expected.getArrayOfWritePointers(), 2, b * c.blockSize, c.blockSize);
            rig.processor.processBlock (block, midi);
            model.process (expectedBlock);
        }

        EXPECT_TRUE (identical (audio, expected));
    }
}

namespace
{
    struct ResponseCase
    {
        double sampleRate;
        float filterParameter;
        double cutoffUsed;       // what the low-pass gets
        double frequency;        // of the test tone
    };

    // The low-pass's gain: its analogue prototype (resonance 0.7 as Q) seen through the
    // bilinear transform that is tuned to the cut-off.
    double lowPassGain (double frequency, double cutoff, double sampleRate)
    {
        const auto omega = std::tan (juce::MathConstants<double>::pi * frequency / sampleRate)
                         / std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate);
        const auto q = 0.7;
        return 1.0 / std::sqrt ((1.0 - omega * omega) * (1.0 - omega * omega) + (omega / q) * (omega / q));
    }
} // namespace

// With the defaults the output is the input low-passed at 18 kHz and trimmed by 6 dB; rates
// below 36.1 kHz get a cut-off just under half their rate instead, and stay stable.
TEST (BlockProcessing, LowPassAndTrimShapeTheSpectrumAtEveryRate)
{
    const std::vector<ResponseCase> cases {
        { 48000.0,  18000.0f, 18000.0,   1000.0 },
        { 48000.0,  18000.0f, 18000.0,   12000.0 },
        { 48000.0,  18000.0f, 18000.0,   18000.0 },   // gain 0.7 at the cut-off
        { 48000.0,  18000.0f, 18000.0,   21000.0 },
        { 48000.0,  1000.0f,  1000.0,    1000.0 },
        { 44100.0,  18000.0f, 18000.0,   18000.0 },   // full range unchanged at 44.1 kHz
        { 96000.0,  18000.0f, 18000.0,   18000.0 },
        { 44100.0,  100.0f,   100.0,     300.0 },
        { 22050.0,  18000.0f, 11002.95,  11002.95 },  // 0.499 of the rate
        { 22050.0,  18000.0f, 11002.95,  3000.0 },
        { 24000.0,  12000.0f, 11976.0,   5000.0 },
        { 32000.0,  18000.0f, 15968.0,   15968.0 },
        { 32000.0,  15800.0f, 15800.0,   15800.0 },   // below the limit: unaltered
        { 32000.0,  15000.0f, 15000.0,   15000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, Filter " + juce::String (c.filterParameter)
                      + ", tone " + juce::String (c.frequency));

        Settings settings;
        settings.filter = c.filterParameter;
        Rig rig (2, c.sampleRate, 512, settings);

        for (size_t u = 0; u < 2; ++u)
        {
            EXPECT_NEAR (rig.unit (u).filter.getCutoffFrequency(), c.cutoffUsed, 0.01);
            EXPECT_LT (rig.unit (u).filter.getCutoffFrequency(), static_cast<float> (c.sampleRate / 2.0));
        }

        const auto length = static_cast<int> (c.sampleRate / 2.0);
        const auto output = rig.render (sine (2, length, c.frequency, c.sampleRate, 0.5f));
        const auto expected = 0.5 * trim * lowPassGain (c.frequency, c.cutoffUsed, c.sampleRate);

        for (auto channel = 0; channel < 2; ++channel)
            EXPECT_NEAR (amplitudeAt (output, channel, c.frequency, c.sampleRate, length / 2, length), expected,
                         expected * 1.0e-4);
    }

    // Noise at a low rate with the cut-off that would otherwise sit above half the rate.
    Rig lowRate (2, 22050.0, 512);
    EXPECT_TRUE (allFinite (lowRate.render (noise (2, 22050, 3, 1.0f))));
}

namespace
{
    struct SilenceCase
    {
        float toy;
        float shaperOutput;   // constant, in the oversampled domain
        bool exactSilence = false;
    };

    // What the oversampler's way down makes of a constant: its filters' gain at 0 Hz, a hair
    // below 1 for these equiripple designs.
    float gainOfTheWayDownAtZeroHertz()
    {
        ChannelState unit;
        unit.oversampling->initProcessing (512);
        std::vector<float> samples (512);
        auto* channel = samples.data();
        juce::dsp::AudioBlock<float> block (&channel, 1, samples.size());

        for (auto b = 0; b < 16; ++b)
        {
            unit.oversampling->processSamplesUp (block).fill (1.0f);
            unit.oversampling->processSamplesDown (block);
        }

        return samples.back();
    }
} // namespace

// Silence in: the toy offset alone drives the shaper, in the oversampled domain.
TEST (BlockProcessing, ToyStageTurnsSilenceIntoItsOffsetThroughTheShaper)
{
    const auto tanhBranch = [] (float z) { return 0.8f * std::tanh (2.0f * z); };

    const std::vector<SilenceCase> cases {
        { 0.1f,   0.0f, true },                    // stage still off
        { 0.2f,   tanhBranch (-0.1992f) },
        { 25.0f,  -0.3f },                         // z = -0.1 exactly: linear branch
        { 50.0f,  0.0f, true },                    // no offset
        { 75.0f,  tanhBranch (0.1f) },             // z just above 0.1: tanh branch
        { 100.0f, 0.8f * std::tanh (0.4f) },       // about 0.152 after the trim
    };

    const auto dcGain = gainOfTheWayDownAtZeroHertz();
    EXPECT_NEAR (dcGain, 1.0f, 0.005f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.toy);

        Settings settings;
        settings.toy = c.toy;
        Rig rig (2, rate, 512, settings);

        juce::AudioBuffer<float> silence (2, 8192);
        silence.clear();
        const auto output = rig.render (silence);
        const auto expected = c.shaperOutput * dcGain * trim;

        // Once the oversampler's and the low-pass's transients have died away; exact silence
        // where nothing drives the shaper.
        for (auto channel = 0; channel < 2; ++channel)
            for (auto i = 4096; i < output.getNumSamples(); ++i)
                if (c.exactSilence)
                    ASSERT_EQ (output.getSample (channel, i), 0.0f) << "sample " << i;
                else
                    ASSERT_NEAR (output.getSample (channel, i), expected, std::abs (expected) * 1.0e-4f) << "sample " << i;
    }
}

// The crusher's hold state runs on across blocks, and freezes while the crusher is off.
TEST (BlockProcessing, HoldRunsAcrossBlocksAndResumesAfterAFreeze)
{
    // Hold factor 2 on 1..7: one block of 7 and blocks of 5 and 2 give the same audio and state.
    Settings holdTwo;
    holdTwo.bit = 93.6f;
    Rig whole (1, rate, 512, holdTwo), split (1, rate, 512, holdTwo);

    juce::AudioBuffer<float> ramp (1, 7);
    for (auto i = 0; i < 7; ++i)
        ramp.setSample (0, i, 0.1f * static_cast<float> (i + 1));

    const auto wholeOutput = whole.render (ramp, 7);
    const auto splitOutput = split.render (ramp, 5);
    EXPECT_TRUE (identical (wholeOutput, splitOutput));

    for (auto* rig : { &whole, &split })
    {
        EXPECT_EQ (rig->unit (0).heldSample, ramp.getSample (0, 6));   // captured at samples 1, 4 and 7
        EXPECT_EQ (rig->unit (0).holdCounter, 2);
    }

    // Bit 5 holds for 16 more samples after a capture: 12 samples leave 5 to go.
    Settings holdSixteen;
    holdSixteen.bit = 5.0f;
    Rig rig (1, rate, 512, holdSixteen);
    const auto input = noise (1, 64, 11);
    const auto firstCapture = input.getSample (0, 0);

    juce::AudioBuffer<float> first (1, 12);
    first.copyFrom (0, 0, input, 0, 0, 12);
    rig.render (first);
    ASSERT_EQ (rig.unit (0).holdCounter, 5);
    ASSERT_EQ (rig.unit (0).heldSample, firstCapture);

    // Crusher off: the hold state stays as it was however long the audio runs.
    setParameter (rig.processor, ParameterIDs::bit, 100.0f);
    rig.render (noise (1, 100, 12));
    EXPECT_EQ (rig.unit (0).holdCounter, 5);
    EXPECT_EQ (rig.unit (0).heldSample, firstCapture);

    // Back on (holding only): five more samples repeat the old value, the sixth is captured.
    setParameter (rig.processor, ParameterIDs::bit, 99.5f);
    juce::AudioBuffer<float> five (1, 5), sixth (1, 1);
    five.copyFrom (0, 0, input, 0, 20, 5);
    sixth.copyFrom (0, 0, input, 0, 25, 1);

    rig.render (five);
    EXPECT_EQ (rig.unit (0).holdCounter, 0);
    EXPECT_EQ (rig.unit (0).heldSample, firstCapture);

    rig.render (sixth);
    EXPECT_EQ (rig.unit (0).heldSample, input.getSample (0, 25));
    EXPECT_EQ (rig.unit (0).holdCounter, Processor::computeHoldFactor (99.5f));
}

namespace
{
    struct GainCase
    {
        float inputDb, outputDb, inputLinear, outputLinear;
    };
} // namespace

// At Mix 0 the output is the input times the two gains: the gains' conversions show exactly.
TEST (BlockProcessing, GainsConvertDecibelsAndApplyAroundTheMix)
{
    const std::vector<GainCase> cases {
        { -24.0f, 0.0f,   0.063095726f, 1.0f },
        { 0.0f,   0.0f,   1.0f,         1.0f },
        { 24.0f,  0.0f,   15.848933f,   1.0f },
        { 0.0f,   -24.0f, 1.0f,         0.063095726f },
        { -24.0f, 24.0f,  0.063095726f, 15.848933f },
        { 6.5f,   -0.1f,  2.1134890f,   0.98855309f },
    };

    const auto input = noise (2, 1024, 5, 0.5f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.inputDb) + " dB in, " + juce::String (c.outputDb) + " dB out");

        // Every other stage on, to show that none of them reaches the output at Mix 0.
        Rig rig (2, rate, 256, { 100.0f, 5.0f, 200.0f, c.inputDb, 0.0f, c.outputDb });

        for (size_t u = 0; u < 2; ++u)
        {
            EXPECT_FLOAT_EQ (rig.unit (u).inputGain.getGainLinear(), c.inputLinear);
            EXPECT_FLOAT_EQ (rig.unit (u).outputGain.getGainLinear(), c.outputLinear);
            EXPECT_FLOAT_EQ (rig.unit (u).wetTrimGain.getGainLinear(), trim);
        }

        const auto output = rig.render (input);
        const auto inputGain = rig.unit (0).inputGain.getGainLinear();
        const auto outputGain = rig.unit (0).outputGain.getGainLinear();

        for (auto channel = 0; channel < 2; ++channel)
            for (auto i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (channel, i), input.getSample (channel, i) * inputGain * outputGain)
                    << "channel " << channel << ", sample " << i;
    }
}

// Mix blends the wet chain and the dry copy sample by sample: m x wet + (1 - m) x dry.
TEST (BlockProcessing, MixBlendsWetAndDryInSinglePrecision)
{
    const Settings wetChain { 60.0f, 40.0f, 5000.0f, 3.0f, 100.0f, 0.0f };
    const auto input = noise (2, 2048, 9, 0.5f);

    const auto renderAtMix = [&] (float mix)
    {
        auto settings = wetChain;
        settings.mix = mix;
        Rig rig (2, rate, 512, settings);
        return rig.render (input);
    };

    const auto wet = renderAtMix (100.0f);
    const auto dry = renderAtMix (0.0f);

    Processor parameters;

    // Mix 0 is the input after the input gain alone.
    const auto inputGain = juce::Decibels::decibelsToGain (snapped (parameters, ParameterIDs::input, 3.0f));
    for (auto i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (dry.getSample (1, i), input.getSample (1, i) * inputGain);

    for (const auto mix : { 0.1f, 30.0f, 50.0f, 99.9f })
    {
        SCOPED_TRACE (mix);
        const auto output = renderAtMix (mix);
        const auto m = snapped (parameters, ParameterIDs::mix, mix) / 100.0f;

        for (auto channel = 0; channel < 2; ++channel)
            for (auto i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (channel, i),
                           m * wet.getSample (channel, i) + (1.0f - m) * dry.getSample (channel, i))
                    << "channel " << channel << ", sample " << i;
    }
}

// Blocks the units cannot serve leave the audio alone, and MIDI always passes untouched.
TEST (BlockProcessing, UnservedBlocksPassUnchangedAndMidiIsNeverTouched)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 7, 100), 40);
    const auto midiBefore = midi;

    // Same events, same bytes, same positions.
    const auto sameMidi = [&]
    {
        const auto describe = [] (const juce::MidiBuffer& buffer)
        {
            juce::StringArray events;
            for (const auto meta : buffer)
                events.add (juce::String (meta.samplePosition) + ": "
                            + juce::String::toHexString (meta.data, meta.numBytes));
            return events;
        };

        return describe (midi) == describe (midiBefore);
    };

    const auto input = noise (2, 256, 13);

    // Never prepared: no units at all.
    {
        Processor processor;
        auto audio = input;
        processor.processBlock (audio, midi);
        EXPECT_TRUE (identical (audio, input));
        EXPECT_TRUE (sameMidi());
    }

    // Prepared for stereo, then switched to mono without being prepared again.
    {
        Rig rig (2, rate, 256, { 100.0f, 5.0f, 300.0f, 12.0f, 100.0f, 0.0f });
        ASSERT_TRUE (setChannelCount (rig.processor, 1));

        juce::AudioBuffer<float> mono (1, 256);
        mono.copyFrom (0, 0, input, 0, 0, 256);
        const auto monoBefore = mono;
        rig.processor.processBlock (mono, midi);
        EXPECT_TRUE (identical (mono, monoBefore));
        EXPECT_EQ (rig.processor.getChannelStates().size(), 2u);
    }

    // Processed normally.
    {
        Rig rig (2, rate, 256, { 100.0f, 5.0f, 300.0f, 12.0f, 100.0f, 0.0f });
        auto audio = input;
        rig.processor.processBlock (audio, midi);
        EXPECT_FALSE (identical (audio, input));
        EXPECT_TRUE (sameMidi());
    }
}

// An empty block changes nothing; a block longer than announced is processed as if split.
TEST (BlockProcessing, BlockLengthsAtTheLimits)
{
    const Settings everyStage { 70.0f, 5.0f, 2000.0f, 0.0f, 80.0f, 0.0f };
    const auto input = noise (2, 300, 17);

    Rig plain (2, rate, 64, everyStage), withEmptyBlocks (2, rate, 64, everyStage);
    juce::MidiBuffer midi;

    auto expected = input;
    processInBlocks (plain.processor, expected, 64);

    auto audio = input;
    juce::AudioBuffer<float> empty (2, 0);

    for (auto start = 0; start < audio.getNumSamples(); start += 64)
    {
        const auto heldBefore = withEmptyBlocks.unit (0).heldSample;
        const auto counterBefore = withEmptyBlocks.unit (0).holdCounter;
        withEmptyBlocks.processor.processBlock (empty, midi);
        EXPECT_EQ (withEmptyBlocks.unit (0).heldSample, heldBefore);
        EXPECT_EQ (withEmptyBlocks.unit (0).holdCounter, counterBefore);

        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, juce::jmin (64, 300 - start));
        withEmptyBlocks.processor.processBlock (block, midi);
    }

    EXPECT_TRUE (identical (audio, expected));

    // A host that breaks its promise of 64 samples gets the same audio, not a corrupted heap.
    Rig oversized (2, rate, 64, everyStage);
    auto whole = input;
    oversized.processor.processBlock (whole, midi);
    EXPECT_TRUE (identical (whole, expected));
}
