/*
 * Each test runs a table of cases through one static Processor function and compares the result
 * within a tolerance set per case. Parameter values pass through snapped first, so the expected
 * numbers hold for what the parameters actually deliver. The crusher sequence test threads one
 * ChannelState through consecutive calls, so the order of the samples matters there.
 */
#include "ProcessorHarness.h"

#include <cmath>
#include <vector>

// The toy shaper, the bit crusher and the values processBlock derives from Toy, Bit and Mix,
// one sample or one block at a time, against the numbers the chain is defined by.

using namespace OrvaneTest;

namespace
{
    struct ShaperCase
    {
        // A tolerance of zero makes EXPECT_NEAR demand an exact match, which the saturated cases
        // use.
        float sample, toyBias, expected, tolerance;
    };
} // namespace

TEST (ToyShaper, GivesItsValuesOnBothBranches)
{
    // This is the smallest float above 0.1, so the case lands on the first value past the linear
    // edge. Its 0.1579 against the edge's 0.3 shows the jump between branches.
    const auto justAbove = std::nextafter (0.1f, 1.0f);

    const std::vector<ShaperCase> cases {
        { 0.05f,     0.0f,   0.15f,   1.0e-7f },  // linear branch: 3 z
        { 0.1f,      0.0f,   0.3f,    1.0e-7f },  // the edge itself is still linear
        { -0.1f,     0.0f,   -0.3f,   1.0e-7f },
        { justAbove, 0.0f,   0.1579f, 1.0e-4f },  // the branches do not meet
        { 0.5f,      0.0f,   0.6093f, 1.0e-4f },
        { 1.0f,      0.0f,   0.7712f, 1.0e-4f },
        { -0.5f,     0.0f,   -0.6093f, 1.0e-4f },
        { 4.6f,      0.0f,   0.8f,    0.0f },     // saturated
        { -5.0f,     0.0f,   -0.8f,   0.0f },
        { 0.0f,      0.4f,   0.3040f, 1.0e-4f },  // the bias is halved: z = 0.2
        { 0.05f,     -0.2f,  -0.15f,  1.0e-7f },  // z = -0.05
    };

    for (const auto& c : cases)
        EXPECT_NEAR (Processor::processToySample (c.sample, c.toyBias), c.expected, c.tolerance)
            << "sample " << c.sample << ", bias " << c.toyBias;
}

namespace
{
    struct BitCase
    {
        float percent;
        float bitDepth;      // negative: not checked
        int holdFactor;
    };
} // namespace

TEST (BitCrusherValues, BitDepthAndHoldFactorAtTheEdgesOfTheirSteps)
{
    // The cases come in pairs on either side of a step edge, for example 5.0 gives 16 and 5.1
    // gives 15, and 24.0 gives 13 and 24.1 gives 12. Moving an edge by even 0.1 percent fails a
    // pair.
    const std::vector<BitCase> cases {
        { 5.0f,   1.0f,    16 },
        { 5.1f,   -1.0f,   15 },
        { 24.0f,  4.0f,    13 },
        { 24.1f,  -1.0f,   12 },
        { 52.5f,  8.5f,    8 },
        { 93.6f,  -1.0f,   2 },
        { 93.7f,  -1.0f,   1 },
        { 99.3f,  15.889f, 1 },
        { 99.8f,  15.968f, 1 },
        { 100.0f, 16.0f,   1 },
    };

    // The processor is only needed so snapped has a Bit parameter to round values through.
    Processor processor;

    for (const auto& c : cases)
    {
        EXPECT_EQ (Processor::computeHoldFactor (c.percent), c.holdFactor) << c.percent;

        // The value the Bit parameter delivers lands on the same step.
        EXPECT_EQ (Processor::computeHoldFactor (snapped (processor, ParameterIDs::bit, c.percent)), c.holdFactor)
            << c.percent;

        if (c.bitDepth >= 0.0f)
        {
            EXPECT_NEAR (Processor::computeBitDepth (c.percent), c.bitDepth, 1.0e-3f) << c.percent;
        }
    }

    // Exact where the arithmetic is exact.
    EXPECT_EQ (Processor::computeBitDepth (5.0f), 1.0f);
    EXPECT_EQ (Processor::computeBitDepth (24.0f), 4.0f);
    EXPECT_EQ (Processor::computeBitDepth (52.5f), 8.5f);
}

namespace
{
    struct BlockCase
    {
        const char* name;
        float toy, bit, mix;
        bool toyOn;
        // Each offset and scale field has its own tolerance. A tolerance of zero requires the
        // exact value, as for Toy 25, 50 and 100.
        float toyOffset, offsetTolerance;
        bool crusherOn, quantiserOn;
        float quantiserScale, scaleTolerance;
        float mixFraction;
    };
} // namespace

TEST (BlockSettings, ThresholdsOffsetsAndScalesFromToyBitAndMix)
{
    // The expected offsets follow -0.2 + 0.4 * toy / 100: Toy 0.1 gives -0.1996 and Toy 25 gives
    // -0.1. The scales equal 2 raised to the bit depth: Bit 24 has 4 bits, so 16, and Bit 52.5 has
    // 8.5 bits, so 362.04. The mix fraction is mix / 100.
    const std::vector<BlockCase> cases {
        { "defaults",           0.0f,   100.0f, 100.0f, false, -0.2f,    1.0e-7f, false, false, 1.0f,    0.0f,   1.0f },
        { "Toy 0.1 stays off",  0.1f,   100.0f, 100.0f, false, -0.1996f, 1.0e-4f, false, false, 1.0f,    0.0f,   1.0f },
        { "Toy 0.2 is on",      0.2f,   100.0f, 100.0f, true,  -0.1992f, 1.0e-4f, false, false, 1.0f,    0.0f,   1.0f },
        { "Toy 25",             25.0f,  100.0f, 100.0f, true,  -0.1f,    0.0f,    false, false, 1.0f,    0.0f,   1.0f },
        { "Toy 50",             50.0f,  100.0f, 100.0f, true,  0.0f,     0.0f,    false, false, 1.0f,    0.0f,   1.0f },
        { "Toy 100",            100.0f, 100.0f, 100.0f, true,  0.2f,     0.0f,    false, false, 1.0f,    0.0f,   1.0f },
        { "Bit 99.9 is off",    0.0f,   99.9f,  100.0f, false, -0.2f,    1.0e-7f, false, false, 1.0f,    0.0f,   1.0f },
        { "Bit 99.8 holds",     0.0f,   99.8f,  100.0f, false, -0.2f,    1.0e-7f, true,  false, 1.0f,    0.0f,   1.0f },
        { "Bit 99.4 holds",     0.0f,   99.4f,  100.0f, false, -0.2f,    1.0e-7f, true,  false, 1.0f,    0.0f,   1.0f },
        { "Bit 99.3 quantises", 0.0f,   99.3f,  100.0f, false, -0.2f,    1.0e-7f, true,  true,  60700.0f, 100.0f, 1.0f },
        { "Bit 52.5",           0.0f,   52.5f,  100.0f, false, -0.2f,    1.0e-7f, true,  true,  362.04f, 0.01f,  1.0f },
        { "Bit 24",             0.0f,   24.0f,  100.0f, false, -0.2f,    1.0e-7f, true,  true,  16.0f,   0.0f,   1.0f },
        { "Bit 5",              0.0f,   5.0f,   100.0f, false, -0.2f,    1.0e-7f, true,  true,  2.0f,    0.0f,   1.0f },
        { "Mix 0",              0.0f,   100.0f, 0.0f,   false, -0.2f,    1.0e-7f, false, false, 1.0f,    0.0f,   0.0f },
        { "Mix 30",             0.0f,   100.0f, 30.0f,  false, -0.2f,    1.0e-7f, false, false, 1.0f,    0.0f,   0.3f },
    };

    Processor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // The values exactly as the parameters deliver them.
        const auto toy = snapped (processor, ParameterIDs::toy, c.toy);
        const auto bit = snapped (processor, ParameterIDs::bit, c.bit);
        const auto mix = snapped (processor, ParameterIDs::mix, c.mix);
        // These confirm that the table's Toy and Bit values are exactly representable by the
        // parameters. Mix is not compared.
        EXPECT_EQ (toy, c.toy);
        EXPECT_EQ (bit, c.bit);

        const auto settings = Processor::blockSettingsFor (toy, bit, mix);
        EXPECT_EQ (settings.toyOn, c.toyOn);
        EXPECT_NEAR (settings.toyOffset, c.toyOffset, c.offsetTolerance);
        EXPECT_EQ (settings.crusherOn, c.crusherOn);
        EXPECT_EQ (settings.quantiserOn, c.quantiserOn);
        // The hold factor is checked against computeHoldFactor of the snapped Bit rather than a
        // table column, tying blockSettingsFor to that function.
        EXPECT_EQ (settings.holdFactor, Processor::computeHoldFactor (bit));
        EXPECT_FLOAT_EQ (settings.mixFraction, c.mixFraction);

        // The scale is only meaningful while quantising, so cases with the quantiser off carry a
        // placeholder of 1 that is never compared.
        if (c.quantiserOn)
        {
            EXPECT_NEAR (settings.quantiserScale, c.quantiserScale, c.scaleTolerance);
        }
    }

    // Toy 75 lands just above the shaper's edge, which puts silence on the tanh branch.
    EXPECT_GT (Processor::blockSettingsFor (75.0f, 100.0f, 100.0f).toyOffset, 0.1f);
    // The offset must be strictly above 0.1 yet within 1e-6 of it, pinning Toy 75 to the float
    // just past the edge.
    EXPECT_NEAR (Processor::blockSettingsFor (75.0f, 100.0f, 100.0f).toyOffset, 0.1f, 1.0e-6f);
}

namespace
{
    struct CrushCase
    {
        const char* name;
        float bitPercent;
        std::vector<float> input, expected;
        float tolerance = 1.0e-6f;
    };

    // Bit 5 holds each value for 17 samples; what arrives in between is ignored.
    CrushCase heldAndQuantisedToOneBit()
    {
        const std::vector<float> captured { 0.3f, 0.25f, -0.25f, 0.2f };
        const std::vector<float> quantised { 0.5f, 0.5f, -0.5f, 0.0f };   // halves away from zero

        CrushCase c { "Bit 5: 17 samples per value, one bit", 5.0f, {}, {} };

        // Four captured values times 17 give 68 samples. Index i / 17 selects both the run's
        // captured value and its expected output.
        for (size_t i = 0; i < 17 * captured.size(); ++i)
        {
            // Only the first sample of each run carries the real value. The 0.9 filler would
            // quantise to something other than the expected halves, so any filler that got through
            // shows up as a failure.
            c.input.push_back (i % 17 == 0 ? captured[i / 17] : 0.9f);
            c.expected.push_back (quantised[i / 17]);
        }

        return c;
    }
} // namespace

TEST (BitCrusherValues, HoldsAndQuantisesSampleSequences)
{
    // Across these cases each value lasts holdFactor + 1 samples: factor 1 repeats values twice
    // and factor 2 three times. Bit 24 maps 0.3 to 5/16. Bit 52.5 maps 0.1 to round(36.2) /
    // 362.04, which is 0.099437.
    const std::vector<CrushCase> cases {
        { "Bit 99.8: hold factor 1, no quantiser", 99.8f,
          { 1, 2, 3, 4, 5, 6 }, { 1, 1, 3, 3, 5, 5 } },
        { "Bit 93.6: hold factor 2, about 15 bits", 93.6f,
          { 1, 2, 3, 4, 5, 6, 7 }, { 1, 1, 1, 4, 4, 4, 7 }, 2.0e-5f },
        heldAndQuantisedToOneBit(),
        { "Bit 24: four bits", 24.0f, { 0.3f }, { 0.3125f } },
        { "Bit 52.5: 8.5 bits", 52.5f, { 0.1f }, { 0.099437f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // A new state for each case keeps a held value or counter from one sequence from leaking
        // into the next.
        ChannelState state;   // a reset unit: the first sample is captured
        const auto bitDepth = Processor::computeBitDepth (c.bitPercent);
        const auto holdFactor = Processor::computeHoldFactor (c.bitPercent);

        for (size_t i = 0; i < c.input.size(); ++i)
            EXPECT_NEAR (Processor::processBitCrushSample (c.input[i], bitDepth, holdFactor, state), c.expected[i], c.tolerance)
                << "sample " << i;
    }
}
