#pragma once

#include <juce_core/juce_core.h>

// The texts under which hosts show and accept the parameters' values: bare numbers in the
// parameters' own units, without a unit suffix. They keep no state and may be called from
// any thread at the same time. The maximum length that hosts pass is ignored: no text is
// ever shortened.
namespace ParameterText
{
    /** Toy and Mix: "0" when the value is below a tenth, else one decimal ("50.0", "100.0"). */
    juce::String formatPercent (float value, int maximumStringLength);

    /** Bit: "100" at the top of the range, else one decimal ("5.0", "99.9"). */
    juce::String formatBitPercent (float value, int maximumStringLength);

    /** Filter: kilohertz with one decimal and a "k" from 1000 Hz ("2.5k"), else whole hertz ("999"). */
    juce::String formatFrequency (float value, int maximumStringLength);

    /** Input and Output: decibels with one decimal ("-24.0", "0.0"). */
    juce::String formatDecibels (float value, int maximumStringLength);

    /** Reads the leading number of the text; text without one, or not-a-number, gives 0. */
    float parseNumber (const juce::String& text);

    /** As parseNumber, but a text holding a lower-case "k" loses its last character and is
        read as kilohertz ("1.5k" and "1.5 kHz" give 1500). */
    float parseFrequency (const juce::String& text);
} // namespace ParameterText
