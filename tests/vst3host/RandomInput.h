#pragma once

#include "HostObjects.h"

#include <random>

// Random input and automation as plug-in validators feed a module: blocks of noise, silence or
// denormal values, and changes to a random choice of the parameters with extreme values.
// Everything is drawn from the generator handed in, so that a seeded run always does the same.
// Thread contract: each call uses only what it is handed.
namespace Vst3Host
{
    // A random block of finite input: mostly a few units of noise, sometimes silence or
    // values in the denormal range.
    void fillRandomInput (float* const* channels, int numChannels, int numSamples, std::mt19937& random);

    // Changes to a random choice of the six parameters, and now and then to the bypass.
    void fillRandomAutomation (ParameterChanges& changes, std::mt19937& random, bool includeBypass);

    bool allFinite (const float* const* channels, int numChannels, int numSamples);
} // namespace Vst3Host
