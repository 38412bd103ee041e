#include "SavedState.h"

#include "XmlParserWalk.h"

#include <unordered_set>

namespace SavedState
{
namespace
{
    // The names under which juce::AudioProcessorValueTreeState keeps a parameter in its tree.
    const juce::Identifier idProperty { "id" };
    const juce::Identifier valueProperty { "value" };
    const juce::Identifier parameterType { "PARAM" };

    constexpr juce::uint32 magic = 0x21324356; // "VC2!"

    //==============================================================================
    // JUCE's UTF-8 reader takes a lead byte from 0xc0 to 0xdf as the start of two bytes, from
    // 0xe0 to 0xef of three and from 0xf0 up of four. One of its two ways of stepping (++)
    // steps over that many bytes whatever they are; the other (getAndAdvance) stops at the
    // first byte that is no continuation byte. Where a sequence is cut short the two disagree:
    // the parser counts characters one way and steps over them the other, and at the end of the
    // text it steps over the terminating zero. Everything else (lone continuation bytes,
    // overlong forms, surrogates, values beyond U+10FFFF) it reads consistently, if oddly.
    bool hasCutShortSequence (const juce::uint8* text, const juce::uint8* end) noexcept
    {
        while (text < end)
        {
            const auto lead = *text++;
            const std::ptrdiff_t length = lead < 0xc0 ? 0 : lead < 0xe0 ? 1 : lead < 0xf0 ? 2 : 3;

            if (end - text < length)
                return true;

            for (const auto* stop = text + length; text < stop; ++text)
                if ((*text & 0xc0) != 0x80)
                    return true;
        }

        return false;
    }

    //==============================================================================
    // JUCE's number reader (String::getDoubleValue) gathers an exponent's digits in an int,
    // which overflows from ten digits on (undefined behaviour; "1e4294967297" reads as 10).
    // Any such exponent is beyond a float either way, so such a run of digits becomes "999",
    // which reads as the infinity or zero that it stands for.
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

            if (end - significant > 9)
                result.replace (digits, end - digits, "999");
        }

        return juce::String::fromUTF8 (result.data(), static_cast<int> (result.size()));
    }

    // What fromXml makes of a "base64:" attribute (MemoryBlock::fromBase64Encoding): it looks
    // for the first '.' or character that reads as zero; where it finds one, a binary property
    // of the size before it, read by String::getIntValue (which wraps in 32 bits and negates
    // as an int; a negative size becomes a huge size_t), filled with six bits from each
    // character after it up to one that reads as zero. False for a size that it cannot
    // allocate or that those characters cannot fill, and for "-2147483648", whose negation is
    // undefined.
    bool binarySizeIsFit (const juce::String& value)
    {
        const auto start = value.getCharPointer();
        const auto dot = juce::CharacterFunctions::find (start, (juce::juce_wchar) '.');

        if (dot.isEmpty())
            return true;

        // The number reader's white space is the C library's: skip whatever it may take for
        // white space, which gives the only size other than 0 that it can read.
        auto p = start;

        while (p < dot && (*p == ' ' || (*p >= 9 && *p <= 13) || (*p >= 0x1c && *p <= 0x1f) || *p >= 0x80))
            ++p;

        const auto negative = p < dot && *p == '-';

        if (negative)
            ++p;

        juce::uint32 digits = 0;

        while (p < dot && *p >= '0' && *p <= '9')
            digits = digits * 10 + static_cast<juce::uint32> (p.getAndAdvance() - '0');

        if (negative && digits == 0x80000000u)
            return false;

        juce::int64 charactersAfter = 0;

        for (auto q = dot + 1; q.getAndAdvance() != 0;)
            ++charactersAfter;

        const auto size = static_cast<juce::int64> (static_cast<juce::int32> (negative ? 0u - digits : digits));
        return size >= 0 && size <= charactersAfter * 6 / 8 + 1;
    }

    // See treeToRestore. Walks the whole element tree without recursion.
    bool binaryAttributesAreFit (const juce::XmlElement& root)
    {
        std::vector<const juce::XmlElement*> pending { &root };

        while (! pending.empty())
        {
            const auto* element = pending.back();
            pending.pop_back();

            for (int i = 0; i < element->getNumAttributes(); ++i)
                if (element->getAttributeName (i).startsWith ("base64:") && ! binarySizeIsFit (element->getAttributeValue (i)))
                    return false;

            for (const auto* child : element->getChildIterator())
                if (! child->isTextElement())
                    pending.push_back (child);
        }

        return true;
    }

    // fromXml keeps every attribute, also one that repeats a property name (a repeated
    // attribute, or "base64:x" beside "x"). The tree reads and changes the first of them, but
    // the next save writes the last. Only the first stays, so that what is saved is what was
    // read. Walks the whole tree without recursion.
    void keepFirstOfRepeatedProperties (const juce::ValueTree& root)
    {
        std::vector<juce::ValueTree> pending { root };
        std::unordered_set<const void*> names;

        while (! pending.empty())
        {
            auto tree = pending.back();
            pending.pop_back();

            names.clear();
            auto repeats = false;

            for (int i = 0; i < tree.getNumProperties() && ! repeats; ++i)
                repeats = ! names.insert (tree.getPropertyName (i).getCharPointer().getAddress()).second;

            if (repeats)
            {
                juce::NamedValueSet first;

                for (int i = 0; i < tree.getNumProperties(); ++i)
                    if (const auto name = tree.getPropertyName (i); ! first.contains (name))
                        first.set (name, tree[name]);

                tree.removeAllProperties (nullptr);

                for (const auto& property : first)
                    tree.setProperty (property.name, property.value, nullptr);
            }

            for (const auto& child : tree)
                pending.push_back (child);
        }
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

    if (text == end || hasCutShortSequence (text, end))
        return {};

    // The bytes as they are, like String::fromUTF8 but without its debug assertion against
    // text that is not well-formed UTF-8, which the parser reads all the same.
    const juce::String xmlText (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (text)),
                                juce::CharPointer_UTF8 (reinterpret_cast<const char*> (end)));

    if (! xmlParserMayRead (xmlText))
        return {};

    return juce::parseXML (xmlText);
}

juce::ValueTree treeToRestore (const juce::XmlElement& root, const juce::AudioProcessorValueTreeState& parameters)
{
    if (! binaryAttributesAreFit (root))
        return {};

    auto newState = juce::ValueTree::fromXml (root);
    keepFirstOfRepeatedProperties (newState);
    juce::StringArray idsNamed;

    for (auto child : newState)
    {
        const auto id = child[idProperty].toString();

        if (parameters.getParameter (id) == nullptr)
            continue;

        idsNamed.addIfNotAlreadyThere (id);

        if (const auto& value = child[valueProperty]; value.isString())
        {
            const auto text = withShortExponents (value.toString());

            // JUCE's number reader takes only the ASCII bytes '0' to '9' for digits, its writer
            // writes what the UTF-8 decodes to: "1\xb2" (a lone continuation byte, which
            // decodes to '2') reads as 1 but would be saved as "12". Such a value is kept as
            // the number that it reads as.
            if (juce::CharPointer_ASCII::isValidString (text.toRawUTF8(), std::numeric_limits<int>::max()))
                child.setProperty (valueProperty, text, nullptr);
            else
                child.setProperty (valueProperty, text.getDoubleValue(), nullptr);
        }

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
