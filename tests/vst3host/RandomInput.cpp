/*
 * Draws test input from the generator the caller hands in. Each fillRandomInput call picks one of
 * ten block kinds for the whole block: one kind is noise up to four units, one is silence, one is
 * noise scaled down to around 1e-39, and the other seven are noise in [-1, 1].
 * fillRandomAutomation rebuilds the changes from scratch on each call, and allFinite checks the
 * output that comes back.
 */
#include "RandomInput.h"

#include "Vst3HostTestSupport.h"

#include <array>
#include <cmath>

namespace Vst3Host
{
    namespace
    {
        // A normalised value: the ends of the range, values that are denormal as float or as
        // double, values next to the ends, or anything in between.
        Vst::ParamValue randomValue (std::mt19937& random)
        {
            static constexpr std::array<double, 7> special { 0.0, 1.0, 1.0e-39, 4.9e-324, 1.0 - 1.0e-12, 1.0e-7, 0.5 };
            // The range 0 to 14 has fifteen outcomes. Seven of them return a special value, so 7
            // in 15 values come from the table and the rest from a uniform draw.
            std::uniform_int_distribution<size_t> pick (0, special.size() * 2);
            const auto choice = pick (random);

            if (choice < special.size())
                return special[choice];

            return std::uniform_real_distribution<double> (0.0, 1.0) (random);
        }
    } // namespace

    void fillRandomInput (float* const* channels, int numChannels, int numSamples, std::mt19937& random)
    {
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        std::uniform_int_distribution<int> kind (0, 9);
        // Drawn once per call, so every channel and sample of the block share one kind.
        const auto blockKind = kind (random);
        const auto amplitude = blockKind == 0 ? 4.0f : 1.0f;

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                channels[channel][i] = blockKind == 1 ? 0.0f
                                     : blockKind == 2 ? noise (random) * 1.0e-39f
                                                      : noise (random) * amplitude;
    }

    void fillRandomAutomation (ParameterChanges& changes, std::mt19937& random, bool includeBypass)
    {
        std::bernoulli_distribution coin (0.5), rarely (0.05);
        // Cleared first, so nothing from the previous block's changes carries over.
        changes.clear();

        for (const auto number : parameterNumbers)
            if (coin (random))
                changes.add (number, randomValue (random));

        // With five percent odds the bypass is set on or off, chosen evenly by the coin.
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
} // namespace Vst3Host
