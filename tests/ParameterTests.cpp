/*
 * Checks the processor's six float parameters as a host meets them: their order, ranges, defaults
 * and flags, the text shown for plain values, and the values that typed text turns into. The
 * ParameterTest fixture owns a fresh processor and looks each parameter up by ID in its value
 * tree. valueForText and textForValue go through the parameter's conversion to and from 0..1, so
 * they see the snapping and clamping a host would. The ParameterText functions are also called
 * directly. The last test feeds NaN and infinities as normalised values and compares the saved
 * state before and after.
 */
#include <gtest/gtest.h>

#include "ParameterIDs.h"
#include "ParameterText.h"
#include "PluginProcessor.h"

#include <cmath>

namespace
{
    struct ParameterTest : ::testing::Test
    {
        // Google Test builds the fixture anew for each test, so a parameter changed in one test
        // never carries into the next.
        QFOrvaneToyEffectAudioProcessor processor;

        juce::AudioParameterFloat& parameter (const juce::String& id)
        {
            // The tree hands back its base parameter type; the cast checks that it really is a
            // float parameter, and a failure is labelled with the ID.
            auto* p = dynamic_cast<juce::AudioParameterFloat*> (processor.apvts.getParameter (id));
            EXPECT_NE (p, nullptr) << id;
            return *p;
        }

        // The plain value a host gets after typing text, as the parameter class snaps and clamps it.
        float valueForText (const juce::String& id, const juce::String& text)
        {
            // Bound through the base class, where getValueForText is public. Text becomes a
            // normalised value and then a plain one, clamped on the way: filter "20k" reads as
            // 20000 and comes back as 18000.
            juce::RangedAudioParameter& p = parameter (id);
            return p.convertFrom0to1 (p.getValueForText (text));
        }

        juce::String textForValue (const juce::String& id, float plainValue, int maximumLength = 1024)
        {
            juce::RangedAudioParameter& p = parameter (id);
            // The plain value goes to 0..1 and back inside getText, so the text shows the snapped
            // value, as a host would show it.
            return p.getText (p.convertTo0to1 (plainValue), maximumLength);
        }
    };

    // One expected parameter: its range as start, end, interval and skew, then its plain default
    // and that default on the host's 0..1 scale.
    struct RangeCase
    {
        juce::String id;
        juce::String name;
        float start, end, interval, skew, defaultValue, normalisedDefault;
    };
} // namespace

TEST_F (ParameterTest, SixFloatParametersInHostOrderWithTheirRanges)
{
    // Rows are in host order, and a row's index must match the parameter's index in
    // getParameters(). With skew 1 the normalised default is linear: input's 0 dB in -24..24 is (0
    // + 24) / 48 = 0.5.
    const std::vector<RangeCase> cases {
        { ParameterIDs::toy,    "Toy",    0.0f,    100.0f,   0.1f, 1.0f, 0.0f,     0.0f },
        { ParameterIDs::bit,    "Bit",    5.0f,    100.0f,   0.1f, 1.0f, 100.0f,   1.0f },
        { ParameterIDs::filter, "Filter", 100.0f,  18000.0f, 1.0f, 0.3f, 18000.0f, 1.0f },
        { ParameterIDs::input,  "Input",  -24.0f,  24.0f,    0.1f, 1.0f, 0.0f,     0.5f },
        { ParameterIDs::mix,    "Mix",    0.0f,    100.0f,   0.1f, 1.0f, 100.0f,   1.0f },
        { ParameterIDs::output, "Output", -24.0f,  24.0f,    0.1f, 1.0f, 0.0f,     0.5f },
    };

    const auto& parameters = processor.getParameters();
    // A hard assertion, so the indexing below never runs past the list.
    ASSERT_EQ (parameters.size(), 6);

    for (size_t index = 0; index < cases.size(); ++index)
    {
        const auto& c = cases[index];
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (parameters[static_cast<int> (index)]);
        ASSERT_NE (p, nullptr) << c.id;

        EXPECT_EQ (p->getParameterID(), c.id);
        EXPECT_EQ (p->getVersionHint(), 1) << c.id;
        EXPECT_EQ (p->getName (100), c.name);
        EXPECT_EQ (p->getLabel(), juce::String()) << c.id;
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter) << c.id;
        EXPECT_TRUE (p->isAutomatable()) << c.id;
        EXPECT_FALSE (p->isMetaParameter()) << c.id;
        EXPECT_FALSE (p->isOrientationInverted()) << c.id;

        EXPECT_EQ (p->range.start, c.start) << c.id;
        EXPECT_EQ (p->range.end, c.end) << c.id;
        EXPECT_EQ (p->range.interval, c.interval) << c.id;
        EXPECT_EQ (p->range.skew, c.skew) << c.id;
        EXPECT_FALSE (p->range.symmetricSkew) << c.id;

        // getValue and getDefaultValue are public only on the base class; a freshly built
        // processor must hold every default, both plain and normalised.
        const juce::AudioProcessorParameter& base = *p;
        EXPECT_EQ (p->get(), c.defaultValue) << c.id;
        EXPECT_EQ (base.getDefaultValue(), c.normalisedDefault) << c.id;
        EXPECT_EQ (base.getValue(), c.normalisedDefault) << c.id;
    }
}

TEST_F (ParameterTest, FilterSkewGivesTheLowFrequenciesMoreTravel)
{
    auto& filter = parameter (ParameterIDs::filter);

    // Skew 0.3 maps 0.5 to 100 + 17900 * 0.5^(1/0.3) = 100 + 17900 * 0.0992, about 1876 Hz, so the
    // lower half of the travel covers under 1.9 kHz.
    EXPECT_NEAR (filter.range.convertFrom0to1 (0.5f), 1876.0f, 1.0f);
    // The inverse: ((1000 - 100) / 17900)^0.3 = 0.0503^0.3, about 0.408, so 1 kHz sits well below
    // the middle.
    EXPECT_NEAR (filter.range.convertTo0to1 (1000.0f), 0.408f, 0.001f);
}

TEST_F (ParameterTest, PercentTexts)
{
    const std::vector<std::pair<float, const char*>> toyAndMix {
        { 0.0f, "0" }, { 0.05f, "0" }, { 0.1f, "0.1" }, { 50.0f, "50.0" }, { 100.0f, "100.0" },
    };

    // The formatter takes no ID, and both parameters share it; the ID only labels a failure. The
    // table expects values under 0.1 to read as a bare "0" and all others to show one decimal.
    for (const auto* id : { "param_toy", "mix" })
        for (const auto& [value, text] : toyAndMix)
            EXPECT_EQ (ParameterText::formatPercent (value, 1024), text) << id << " " << value;

    // Through the parameter, which snaps to 0.1 first.
    EXPECT_EQ (textForValue (ParameterIDs::toy, 0.0f), "0");
    EXPECT_EQ (textForValue (ParameterIDs::mix, 100.0f), "100.0");
    EXPECT_EQ (textForValue (ParameterIDs::toy, 50.0f), "50.0");
}

TEST_F (ParameterTest, BitPercentTexts)
{
    // Only the top value of 100 loses its decimal. 99.95 must still read as 99.9, so nothing below
    // the top ever prints as "100".
    const std::vector<std::pair<float, const char*>> cases {
        { 5.0f, "5.0" }, { 50.0f, "50.0" }, { 99.9f, "99.9" }, { 99.95f, "99.9" }, { 100.0f, "100" },
    };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (ParameterText::formatBitPercent (value, 1024), text) << value;

    EXPECT_EQ (textForValue (ParameterIDs::bit, 100.0f), "100");
    EXPECT_EQ (textForValue (ParameterIDs::bit, 5.0f), "5.0");
}

TEST_F (ParameterTest, FrequencyTexts)
{
    // Below 1000 the text is whole hertz, and 999.9 stays "999" rather than turning into "1000".
    // From 1000 it is kilohertz with one decimal: the pairs 1050/1051, 1250 and 1350 pin down
    // where the rounding turns.
    const std::vector<std::pair<float, const char*>> cases {
        { 100.0f, "100" },    { 999.5f, "999" },    { 999.9f, "999" },    { 1000.0f, "1.0k" },
        { 1050.0f, "1.0k" },  { 1051.0f, "1.1k" },  { 1250.0f, "1.2k" },  { 1350.0f, "1.4k" },
        { 2500.0f, "2.5k" },  { 9999.0f, "10.0k" }, { 18000.0f, "18.0k" },
    };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (ParameterText::formatFrequency (value, 1024), text) << value;

    EXPECT_EQ (textForValue (ParameterIDs::filter, 18000.0f), "18.0k");
    EXPECT_EQ (textForValue (ParameterIDs::filter, 100.0f), "100");
}

TEST_F (ParameterTest, DecibelTexts)
{
    const std::vector<std::pair<float, const char*>> cases {
        { -24.0f, "-24.0" }, { 0.0f, "0.0" }, { 6.5f, "6.5" }, { 24.0f, "24.0" },
    };

    for (const auto* id : { "input", "output" })
        for (const auto& [value, text] : cases)
        {
            EXPECT_EQ (ParameterText::formatDecibels (value, 1024), text) << value;
            // The same table goes through both gain parameters; every value lies on the 0.1 grid,
            // so snapping leaves it as it is.
            EXPECT_EQ (textForValue (id, value), text) << id << " " << value;
        }
}

TEST_F (ParameterTest, MaximumStringLengthNeverShortensAText)
{
    // Each of these lengths is shorter than the expected text, yet every text must come back
    // whole.
    for (const auto maximumLength : { 0, 2, 4 })
    {
        EXPECT_EQ (textForValue (ParameterIDs::filter, 18000.0f, maximumLength), "18.0k");
        EXPECT_EQ (textForValue (ParameterIDs::mix, 100.0f, maximumLength), "100.0");
        EXPECT_EQ (textForValue (ParameterIDs::input, -24.0f, maximumLength), "-24.0");
        EXPECT_EQ (textForValue (ParameterIDs::bit, 5.0f, maximumLength), "5.0");
    }
}

TEST_F (ParameterTest, ParseNumberReadsTheLeadingNumber)
{
    // The number at the start is read and anything after it is ignored. Text with no number gives
    // 0, as does every spelling of not-a-number, while "inf" stays infinite so that the range can
    // clamp it later.
    const std::vector<std::pair<const char*, float>> cases {
        { "50", 50.0f },  { "50 %", 50.0f }, { "-6 dB", -6.0f }, { " 12", 12.0f }, { "1e1", 10.0f },
        { "abc", 0.0f },  { "", 0.0f },      { "12.5abc", 12.5f },
        { "nan", 0.0f },  { "NaN", 0.0f },   { "-nan", 0.0f },
    };

    for (const auto& [text, value] : cases)
        EXPECT_EQ (ParameterText::parseNumber (text), value) << '"' << text << '"';

    EXPECT_TRUE (std::isinf (ParameterText::parseNumber ("inf")));
}

TEST_F (ParameterTest, ParseFrequencyReadsKilohertzOnALowerCaseK)
{
    // Only a lower-case k multiplies by 1000, so "1.5K" reads as 1.5. A k with no number before
    // it, or after "nan", gives 0.
    const std::vector<std::pair<const char*, float>> cases {
        { "1.5k", 1500.0f }, { "1.5 kHz", 1500.0f }, { "2.5k", 2500.0f }, { "1.5K", 1.5f },
        { "20k", 20000.0f }, { "k", 0.0f },          { "abc", 0.0f },     { "2500", 2500.0f },
        { "2500 Hz", 2500.0f }, { "nan", 0.0f },     { "nank", 0.0f },    { "", 0.0f },
    };

    for (const auto& [text, value] : cases)
        EXPECT_EQ (ParameterText::parseFrequency (text), value) << '"' << text << '"';
}

TEST_F (ParameterTest, TypedTextsSnapAndClampIntoTheRange)
{
    struct Case { juce::String id; const char* text; float value; };

    // Worked cases: toy "12.34" snaps to 12.3 on the 0.1 grid, and filter "440.6" snaps to 441 on
    // the 1 Hz grid. Filter "1.5K" reads as 1.5 and is clamped up to 100, and bit "abc" reads as 0
    // and is clamped up to 5.
    const std::vector<Case> cases {
        { ParameterIDs::toy,    "150",    100.0f },  { ParameterIDs::toy,    "abc",   0.0f },
        { ParameterIDs::toy,    "12.34",  12.3f },   { ParameterIDs::bit,    "abc",   5.0f },
        { ParameterIDs::bit,    "",       5.0f },    { ParameterIDs::bit,    "50 %",  50.0f },
        { ParameterIDs::filter, "1.5k",   1500.0f }, { ParameterIDs::filter, "1.5K",  100.0f },
        { ParameterIDs::filter, "20k",    18000.0f },{ ParameterIDs::filter, "k",     100.0f },
        { ParameterIDs::filter, "abc",    100.0f },  { ParameterIDs::filter, "440.6", 441.0f },
        { ParameterIDs::input,  "-40",    -24.0f },  { ParameterIDs::input,  "-6 dB", -6.0f },
        { ParameterIDs::mix,    "1e1",    10.0f },   { ParameterIDs::output, "abc",   0.0f },
        // Not-a-number never reaches a parameter; infinities end at the range's ends.
        { ParameterIDs::toy,    "nan",    0.0f },    { ParameterIDs::bit,    "NAN",   5.0f },
        { ParameterIDs::filter, "nan",    100.0f },  { ParameterIDs::filter, "nank",  100.0f },
        { ParameterIDs::input,  "inf",    24.0f },   { ParameterIDs::output, "-inf",  -24.0f },
        { ParameterIDs::filter, "inf",    18000.0f },{ ParameterIDs::filter, "-inf",  100.0f },
    };

    for (const auto& c : cases)
    {
        const auto value = valueForText (c.id, c.text);
        // Checked separately, so that a NaN result is reported as such and not only as a failed
        // distance check.
        EXPECT_FALSE (std::isnan (value)) << c.id << " \"" << c.text << '"';
        EXPECT_NEAR (value, c.value, 1.0e-4f) << c.id << " \"" << c.text << '"';
    }
}

// A host may hand over any normalised value. Not-a-number has no place in the range: the
// parameter keeps its value, tells the processor nothing new and writes nothing new into the
// saved state. Infinities end at the range's ends, like any other value beyond the range.
TEST_F (ParameterTest, ANormalisedValueThatIsNotANumberLeavesTheParameterAsItWas)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto infinity = std::numeric_limits<float>::infinity();

    // Each parameter first gets the normalised value 0.25, which differs from every default (0,
    // 0.5 or 1), so "left as it was" can be told apart from a reset.
    for (const auto& id : ParameterIDs::inHostOrder)
    {
        auto& p = parameter (id);
        juce::AudioProcessorParameter& asHostSeesIt = p;
        p.setValueNotifyingHost (0.25f);
        const auto before = p.get();
        const auto normalisedBefore = asHostSeesIt.getValue();

        juce::MemoryBlock savedBefore;
        // A snapshot of the saved state, to be compared byte for byte once both NaNs have been
        // sent.
        processor.getStateInformation (savedBefore);

        for (const auto value : { nan, -nan })
        {
            p.setValueNotifyingHost (value);

            EXPECT_EQ (p.get(), before) << id;
            EXPECT_EQ (asHostSeesIt.getValue(), normalisedBefore) << id;
            // The raw atomic that the processor reads holds the plain value, so it too must still
            // equal the value from before.
            EXPECT_EQ (processor.apvts.getRawParameterValue (id)->load(), before) << id;

            // The text of a NaN is that of the value the parameter holds.
            EXPECT_EQ (asHostSeesIt.getText (value, 1024), asHostSeesIt.getCurrentValueAsText()) << id;
        }

        juce::MemoryBlock savedAfter;
        processor.getStateInformation (savedAfter);
        EXPECT_EQ (savedAfter, savedBefore) << id;

        // Infinities are clamped rather than ignored: plus infinity lands on the range's end and
        // minus infinity on its start.
        p.setValueNotifyingHost (infinity);
        EXPECT_EQ (p.get(), p.range.end) << id;
        p.setValueNotifyingHost (-infinity);
        EXPECT_EQ (p.get(), p.range.start) << id;
    }

    // Each parameter was last set to minus infinity, so the processor's cached values sit at the
    // range starts; the filter's 100 Hz and mix's 0 show that the cache heard the clamped change.
    EXPECT_EQ (processor.getCachedFilterCutoff(), 100.0f);
    EXPECT_EQ (processor.getCachedMixAmount(), 0.0f);
}
