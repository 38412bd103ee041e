#include "SavedState.h"

#include <set>

namespace SavedState
{
namespace
{
    // The names under which juce::AudioProcessorValueTreeState keeps a parameter in its tree.
    const juce::Identifier idProperty { "id" };
    const juce::Identifier valueProperty { "value" };
    const juce::Identifier parameterType { "PARAM" };

    constexpr juce::uint32 magic = 0x21324356; // "VC2!"

    // Well-formed UTF-8: each lead byte followed by as many continuation bytes as it
    // announces, no overlong forms, no surrogates, nothing above U+10FFFF.
    bool isUtf8 (const juce::uint8* text, const juce::uint8* end) noexcept
    {
        while (text < end)
        {
            const auto lead = *text;

            if (lead < 0x80)
            {
                ++text;
                continue;
            }

            // The first continuation byte's range rules out the overlong forms, the
            // surrogates and the code points above U+10FFFF.
            std::ptrdiff_t length = 0;
            juce::uint8 low = 0x80, high = 0xbf;

            if (lead >= 0xc2 && lead <= 0xdf)       length = 2;
            else if (lead == 0xe0)                  { length = 3; low = 0xa0; }
            else if (lead == 0xed)                  { length = 3; high = 0x9f; }
            else if (lead >= 0xe1 && lead <= 0xef)  length = 3;
            else if (lead == 0xf0)                  { length = 4; low = 0x90; }
            else if (lead == 0xf4)                  { length = 4; high = 0x8f; }
            else if (lead >= 0xf1 && lead <= 0xf3)  length = 4;
            else                                    return false;

            if (end - text < length || text[1] < low || text[1] > high)
                return false;

            for (std::ptrdiff_t i = 2; i < length; ++i)
                if ((text[i] & 0xc0) != 0x80)
                    return false;

            text += length;
        }

        return true;
    }

    bool contains (const juce::uint8* text, const juce::uint8* end, const char* word) noexcept
    {
        const auto* wordEnd = word + std::strlen (word);
        return std::search (text, end, word, wordEnd) != end;
    }

    // "&#x" and up to eight hexadecimal digits as the last bytes of the text: JUCE's parser
    // reads such a character reference up to the first byte that is not a digit, the text's
    // end, and then steps over it.
    bool endsInUnfinishedHexReference (const juce::uint8* text, const juce::uint8* end) noexcept
    {
        auto* digits = end;

        while (digits > text && end - digits < 8 && juce::CharacterFunctions::getHexDigitValue (digits[-1]) >= 0)
            --digits;

        return digits - text >= 3 && digits[-3] == '&' && digits[-2] == '#' && (digits[-1] == 'x' || digits[-1] == 'X');
    }

    // A "<?" anywhere but at the start of the text, where the declaration stands. JUCE's
    // parser skips a processing instruction inside an element like white space, then finds
    // text, goes back to read it from the instruction's "<" and loops there for ever.
    bool hasProcessingInstructionAfterTheStart (const juce::uint8* text, const juce::uint8* end) noexcept
    {
        const auto* start = std::find_if (text, end, [] (juce::uint8 c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; });

        if (end - start >= 2 && start[0] == '<' && start[1] == '?')
            start += 2;

        return contains (start, end, "<?");
    }

    // JUCE's number reader (String::getDoubleValue) gathers an exponent's digits in an int,
    // which overflows past nine of them: "1e4294967297" reads as 10. An exponent of more than
    // four digits (after leading zeros) is beyond any float either way, so such a run of
    // digits becomes "999", which reads as the infinity or zero that it stands for.
    juce::String withShortExponents (const juce::String& text)
    {
        auto result = text.toStdString();

        for (size_t i = 0; i < result.size(); ++i)
        {
            if (result[i] != 'e' && result[i] != 'E')
                continue;

            auto digits = i + 1;

            if (digits < result.size() && (result[digits] == '+' || result[digits] == '-'))
                ++digits;

            const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
            const auto end = static_cast<size_t> (std::find_if_not (result.begin() + static_cast<std::ptrdiff_t> (digits), result.end(), isDigit) - result.begin());
            const auto significant = juce::jmin (result.find_first_not_of ('0', digits), end);

            if (end - significant > 4)
                result.replace (digits, end - digits, "999");
        }

        return juce::String::fromUTF8 (result.data(), static_cast<int> (result.size()));
    }

    // See treeToRestore.
    bool attributesAreFit (const juce::XmlElement& element)
    {
        const auto numAttributes = element.getNumAttributes();
        std::set<juce::String> propertyNames;

        for (int i = 0; i < numAttributes; ++i)
        {
            auto name = element.getAttributeName (i);
            const auto& value = element.getAttributeValue (i);

            // What fromXml makes of a "base64:" attribute (MemoryBlock::fromBase64Encoding):
            // a binary property of the size before the dot, filled from the digits after it.
            if (name.startsWith ("base64:") && value.containsChar ('.'))
            {
                const auto claimedSize = static_cast<juce::int64> (value.upToFirstOccurrenceOf (".", false, false).getIntValue());
                const auto bitsHeld = static_cast<juce::int64> (value.fromFirstOccurrenceOf (".", false, false).length()) * 6;

                if (claimedSize < 0 || claimedSize > bitsHeld / 8 + 1)
                    return false;

                name = name.substring (7);
            }

            if (! propertyNames.insert (name).second)
                return false;
        }

        return true;
    }

    // Walks the whole element tree without recursion.
    bool elementsAreFit (const juce::XmlElement& root)
    {
        std::vector<const juce::XmlElement*> pending { &root };

        while (! pending.empty())
        {
            const auto* element = pending.back();
            pending.pop_back();

            if (! attributesAreFit (*element))
                return false;

            for (const auto* child : element->getChildIterator())
                pending.push_back (child);
        }

        return true;
    }
} // namespace

std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));

    if (length <= 0)
        return {};

    const auto* text = static_cast<const juce::uint8*> (data) + 8;
    const auto* end = std::find (text, text + juce::jmin (length, sizeInBytes - 8), juce::uint8 (0));

    if (! isUtf8 (text, end)
        || contains (text, end, "<!DOCTYPE")
        || hasProcessingInstructionAfterTheStart (text, end)
        || endsInUnfinishedHexReference (text, end)
        || std::count (text, end, juce::uint8 ('<')) > maximumAngleBrackets)
        return {};

    return juce::parseXML (juce::String::fromUTF8 (reinterpret_cast<const char*> (text),
                                                   static_cast<int> (end - text)));
}

juce::ValueTree treeToRestore (const juce::XmlElement& root, const juce::AudioProcessorValueTreeState& parameters)
{
    if (! elementsAreFit (root))
        return {};

    auto newState = juce::ValueTree::fromXml (root);
    juce::StringArray idsNamed;

    for (auto child : newState)
    {
        const auto id = child[idProperty].toString();

        if (parameters.getParameter (id) == nullptr)
            continue;

        idsNamed.addIfNotAlreadyThere (id);

        if (const auto& value = child[valueProperty]; value.isString())
            child.setProperty (valueProperty, withShortExponents (value.toString()), nullptr);

        // The conversion through which the parameter tree reads the value.
        if (std::isnan (static_cast<float> (child[valueProperty])))
            child.setProperty (valueProperty, 0.0, nullptr);
    }

    juce::StringArray idsMissing;

    for (auto* parameter : parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (! idsNamed.contains (ranged->paramID))
                idsMissing.add (ranged->paramID);

    idsMissing.sort (false);

    for (const auto& id : idsMissing)
    {
        juce::ValueTree element { parameterType };
        element.setProperty (idProperty, id, nullptr);
        element.setProperty (valueProperty, static_cast<double> (parameters.getRawParameterValue (id)->load()), nullptr);
        newState.appendChild (element, nullptr);
    }

    return newState;
}
} // namespace SavedState
