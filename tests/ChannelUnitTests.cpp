#include "ProcessorHarness.h"

#include <limits>
#include <vector>

// The per-channel units across prepareToPlay and releaseResources, and how a unit recovers
// from non-finite audio.

using namespace OrvaneTest;

namespace
{
    const Settings dialledIn { 80.0f, 30.0f, 2500.0f, -6.0f, 75.0f, 3.0f };

    // What a freshly built processor, prepared once, makes of the input.
    juce::AudioBuffer<float> freshRender (int channels, double rate, int maximumBlock, const juce::AudioBuffer<float>& input)
    {
        Rig fresh (channels, rate, maximumBlock, dialledIn);
        return fresh.render (input);
    }

    void expectSettingsApplied (const Rig& rig, float cutoff)
    {
        for (const auto& unit : rig.processor.getChannelStates())
        {
            EXPECT_EQ (unit.filter.getCutoffFrequency(), cutoff);
            EXPECT_EQ (unit.filter.getResonance(), 0.7f);
            EXPECT_EQ (unit.filter.getType(), juce::dsp::StateVariableTPTFilterType::lowpass);
            EXPECT_FLOAT_EQ (unit.inputGain.getGainLinear(), juce::Decibels::decibelsToGain (-6.0f));
            EXPECT_FLOAT_EQ (unit.outputGain.getGainLinear(), juce::Decibels::decibelsToGain (3.0f));
            EXPECT_FLOAT_EQ (unit.wetTrimGain.getGainLinear(), 0.5011872f);
            EXPECT_EQ (unit.heldSample, 0.0f);
            EXPECT_EQ (unit.holdCounter, 0);
        }
    }

    struct ResizeCase
    {
        int channelsBefore, channelsAfter;
        double rateBefore, rateAfter;
    };
} // namespace

// Units are kept (the same oversampler objects) and only added or removed at the end; every
// unit comes out prepared for the new rate, with the current settings and no history.
TEST (ChannelUnits, PrepareKeepsResizesAndClearsUnits)
{
    const std::vector<ResizeCase> cases {
        { 2, 1, 48000.0, 48000.0 },
        { 1, 2, 48000.0, 96000.0 },
        { 2, 2, 44100.0, 48000.0 },
        { 1, 1, 48000.0, 4000.0 },   // low enough for the cut-off limit to act
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channelsBefore) + " -> " + juce::String (c.channelsAfter) + " channels, "
                      + juce::String (c.rateBefore) + " -> " + juce::String (c.rateAfter) + " Hz");

        Rig rig (c.channelsBefore, c.rateBefore, 256, dialledIn);
        rig.render (noise (c.channelsBefore, 1000, 21));   // leave history everywhere

        std::vector<const juce::dsp::Oversampling<float>*> oversamplers;
        for (const auto& unit : rig.processor.getChannelStates())
            oversamplers.push_back (unit.oversampling.get());

        ASSERT_TRUE (setChannelCount (rig.processor, c.channelsAfter));
        rig.processor.prepareToPlay (c.rateAfter, 256);

        const auto& units = rig.processor.getChannelStates();
        ASSERT_EQ (units.size(), static_cast<size_t> (c.channelsAfter));

        for (size_t u = 0; u < juce::jmin (oversamplers.size(), units.size()); ++u)
            EXPECT_EQ (units[u].oversampling.get(), oversamplers[u]) << "unit " << u << " was rebuilt";

        expectSettingsApplied (rig, juce::jmin (2500.0f, Processor::maximumCutoffFor (c.rateAfter)));

        const auto input = noise (c.channelsAfter, 1000, 22);
        EXPECT_TRUE (identical (rig.render (input), freshRender (c.channelsAfter, c.rateAfter, 256, input)));
    }
}

TEST (ChannelUnits, ReleaseClearsHistoryAndKeepsUnitsAndSettings)
{
    Rig rig (2, 48000.0, 256, dialledIn);
    const auto* firstOversampler = rig.unit (0).oversampling.get();
    rig.render (noise (2, 1000, 23));

    rig.processor.releaseResources();
    ASSERT_EQ (rig.processor.getChannelStates().size(), 2u);
    EXPECT_EQ (rig.unit (0).oversampling.get(), firstOversampler);
    expectSettingsApplied (rig, 2500.0f);

    const auto input = noise (2, 1000, 24);
    EXPECT_TRUE (identical (rig.render (input), freshRender (2, 48000.0, 256, input)));
}

TEST (ChannelUnits, ChangesBeforeTheFirstPrepareOnlyUpdateTheCachedValues)
{
    Processor processor;
    setParameters (processor, dialledIn);

    EXPECT_TRUE (processor.getChannelStates().empty());
    EXPECT_EQ (processor.getCachedFilterCutoff(), 2500.0f);

    processor.prepareToPlay (48000.0, 128);
    ASSERT_EQ (processor.getChannelStates().size(), 2u);

    for (const auto& unit : processor.getChannelStates())
    {
        EXPECT_EQ (unit.filter.getCutoffFrequency(), 2500.0f);
        EXPECT_FLOAT_EQ (unit.inputGain.getGainLinear(), juce::Decibels::decibelsToGain (-6.0f));
        EXPECT_FLOAT_EQ (unit.outputGain.getGainLinear(), juce::Decibels::decibelsToGain (3.0f));
    }
}

namespace
{
    struct CutoffCase
    {
        double rate;
        float filter;       // the parameter's value
        float cutoffUsed;   // what the low-pass gets
    };

    // Full-scale noise, then a full-scale tone at half the rate, in turns: what drives a
    // low-pass tuned close to half the rate hardest.
    juce::AudioBuffer<float> noiseAndHalfRateTone (int numSamples)
    {
        auto audio = noise (1, numSamples, 26, 1.0f);

        for (auto i = 0; i < numSamples; ++i)
            if ((i / 4096) % 2 == 1)
                audio.setSample (0, i, i % 2 == 0 ? 1.0f : -1.0f);

        return audio;
    }

    float peak (const juce::AudioBuffer<float>& audio)
    {
        return audio.getMagnitude (0, 0, audio.getNumSamples());
    }
} // namespace

// Every Filter value below 0.499 of the rate reaches the low-pass as it is. Closer to half the
// rate the single-precision filter drifts off and diverges (at 22.05 kHz, 11024 Hz already
// gives infinities), so values from 0.499 of the rate up, half the rate and beyond included,
// get 0.499 of the rate, where the output stays bounded: the exact filter's peak for this
// input is 1.94, and the trim halves it.
TEST (ChannelUnits, CutoffReachesTheLowPassUnalteredBelowTheLimitAndStaysStable)
{
    const std::vector<CutoffCase> cases {
        { 22050.0,  11002.0f, 11002.0f },
        { 22050.0,  11024.0f, 11002.95f },   // just below half the rate
        { 22050.0,  11025.0f, 11002.95f },   // at half the rate
        { 22050.0,  18000.0f, 11002.95f },   // above it
        { 24000.0,  11975.0f, 11975.0f },
        { 24000.0,  11999.0f, 11976.0f },
        { 24000.0,  12000.0f, 11976.0f },
        { 24000.0,  12001.0f, 11976.0f },
        { 32000.0,  15800.0f, 15800.0f },
        { 32000.0,  15967.0f, 15967.0f },
        { 32000.0,  15999.0f, 15968.0f },
        { 32000.0,  16000.0f, 15968.0f },
        { 32000.0,  16001.0f, 15968.0f },
        { 8000.0,   3000.0f,  3000.0f },
        { 8000.0,   5000.0f,  3992.0f },
        { 36100.0,  18000.0f, 18000.0f },    // the whole range from here up
        { 44100.0,  18000.0f, 18000.0f },
        { 48000.0,  18000.0f, 18000.0f },
        { 192000.0, 18000.0f, 18000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, Filter " + juce::String (c.filter));

        Rig rig (1, c.rate, 128);
        setParameter (rig.processor, ParameterIDs::filter, c.filter);
        const auto output = rig.render (noiseAndHalfRateTone (static_cast<int> (c.rate) * 4));

        EXPECT_FLOAT_EQ (rig.unit (0).filter.getCutoffFrequency(), c.cutoffUsed);
        EXPECT_LT (rig.unit (0).filter.getCutoffFrequency(), static_cast<float> (c.rate / 2.0));
        EXPECT_LT (peak (output), 0.5011872f * 2.0f);
    }
}

namespace
{
    struct NonFiniteCase
    {
        const char* name;
        Settings settings;
        float badValue;
        int position;   // in the block of 256 that carries it
    };
} // namespace

// One NaN or infinity must not poison a unit for good: from the next block on, finite input
// gives finite output again, and the other channel never notices.
TEST (ChannelUnits, NonFiniteInputLeavesNoTraceAfterItsBlock)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    const std::vector<NonFiniteCase> cases {
        { "NaN mid-block, defaults",            {},                                          nan,  100 },
        { "+inf last, defaults",                {},                                          inf,  255 },
        { "-inf first, toy on",                 { 100.0f },                                  -inf, 0 },
        { "NaN mid-block, every stage",         { 60.0f, 40.0f, 3000.0f, 0.0f, 50.0f, 0.0f }, nan,  128 },
        { "NaN captured by a long hold",        { 0.0f, 5.0f },                              nan,  251 },
        { "NaN hidden by a hold, toy on",       { 100.0f, 5.0f },                            nan,  253 },
        { "NaN at Mix 0",                       { 50.0f, 20.0f, 18000.0f, 0.0f, 0.0f, 0.0f }, nan,  17 },
    };

    constexpr int block = 256;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        Rig poisoned (2, 48000.0, block, c.settings), clean (2, 48000.0, block, c.settings);

        // Four blocks before (1024 samples, so Bit 5 captures at 13 + 17 k within the fifth), the
        // bad block, three after.
        auto input = noise (2, 8 * block, 31, 0.5f);
        auto cleanInput = input;
        input.setSample (0, 4 * block + c.position, c.badValue);

        const auto output = poisoned.render (input, block);
        const auto reference = clean.render (cleanInput, block);

        for (auto i = 5 * block; i < 8 * block; ++i)
        {
            ASSERT_TRUE (std::isfinite (output.getSample (0, i))) << "sample " << i;
            ASSERT_EQ (output.getSample (1, i), reference.getSample (1, i)) << "the other channel, sample " << i;
        }

        for (const auto& unit : poisoned.processor.getChannelStates())
            EXPECT_TRUE (std::isfinite (unit.heldSample));
    }
}

// Where nothing non-finite entered any state, nothing is reset: a value the crusher holds past
// leaves the following audio exactly as without it.
TEST (ChannelUnits, NonFiniteSampleThatNoStateTookChangesNothingAfterwards)
{
    const Settings holdOnly { 0.0f, 5.0f };
    constexpr int block = 256;

    Rig poisoned (1, 48000.0, block, holdOnly), clean (1, 48000.0, block, holdOnly);
    auto input = noise (1, 8 * block, 33, 0.5f);
    auto cleanInput = input;
    input.setSample (0, 4 * block + 253, std::numeric_limits<float>::quiet_NaN());   // not captured

    const auto output = poisoned.render (input, block);
    const auto reference = clean.render (cleanInput, block);

    for (auto i = 5 * block; i < 8 * block; ++i)
        ASSERT_EQ (output.getSample (0, i), reference.getSample (0, i)) << "sample " << i;
}
