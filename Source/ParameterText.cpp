#include "ParameterText.h"

namespace ParameterText
{
namespace
{
    // Fixed notation with exactly one decimal, rounded from the exact double value.
    juce::String oneDecimal (float value)
    {
        return juce::String (static_cast<double> (value), 1, false);
    }

    // getDoubleValue reads "nan" as not-a-number; a parameter must never take that value,
    // so it counts as text without a number. Infinities are kept: the parameter clamps them.
    float toParameterNumber (double number)
    {
        const auto narrowed = static_cast<float> (number);
        return std::isnan (narrowed) ? 0.0f : narrowed;
    }
} // namespace

juce::String formatPercent (float value, int)
{
    if (static_cast<int> (value * 10.0f) == 0)
        return "0";

    return oneDecimal (value);
}

juce::String formatBitPercent (float value, int)
{
    if (static_cast<int> (value * 10.0f) == 1000)
        return "100";

    return oneDecimal (value);
}

juce::String formatFrequency (float value, int)
{
    if (value >= 1000.0f)
        return oneDecimal (value / 1000.0f) + "k";

    return juce::String (static_cast<int> (value));
}

juce::String formatDecibels (float value, int)
{
    return oneDecimal (value);
}

float parseNumber (const juce::String& text)
{
    return toParameterNumber (text.getDoubleValue());
}

float parseFrequency (const juce::String& text)
{
    if (! text.containsChar ('k'))
        return parseNumber (text);

    // The "k" may stand anywhere ("1.5k", "1.5 kHz"): dropping the last character and reading
    // the leading number stops at it either way.
    return toParameterNumber (text.dropLastCharacters (1).getDoubleValue()) * 1000.0f;
}
} // namespace ParameterText
