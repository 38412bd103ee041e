#include "SavedState.h"

#include "ParameterIDs.h"
#include "XmlTreeReader.h"

#include <cmath>
#include <optional>
#include <string_view>

namespace SavedState
{
namespace
{
    constexpr juce::uint32 magic = 0x21324356; // "VC2!"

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

    // The text of a block (steps that juce::AudioProcessor::getXmlFromBinary takes), or nothing.
    std::optional<std::string_view> textOf (const void* data, int sizeInBytes)
    {
        if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
            return {};

        const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));

        if (length <= 0)
            return {};

        const auto* text = static_cast<const char*> (data) + 8;
        const auto* end = std::find (text, text + juce::jmin (length, sizeInBytes - 8), '\0');
        return std::string_view (text, static_cast<size_t> (end - text));
    }

    juce::ValueTree readied (const ReadTree& read, const juce::AudioProcessorValueTreeState& parameters)
    {
        auto newState = read.tree;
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

                // JUCE's number reader skips leading white space as iswspace judges it, which
                // for a character beyond ASCII depends on the locale. Such a value is kept as
                // the number that it reads as here, which reads the same everywhere.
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

        for (const auto& id : ParameterIDs::inHostOrder)
            if (! idsNamed.contains (id))
                idsMissing.add (id);

        // The block saved next holds these elements too, on level 2, and must be within the bound.
        if (read.levelSum + 2 * idsMissing.size() > maximumLevelSum)
            return {};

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
} // namespace

juce::ValueTree treeToRestore (const void* data, int sizeInBytes, const juce::AudioProcessorValueTreeState& parameters) noexcept
{
    const auto text = textOf (data, sizeInBytes);

    if (! text.has_value())
        return {};

    const auto read = readTree (text->data(), text->size());

    try
    {
        // Compared ignoring case: a block whose root tag differs only in case is one of ours.
        if (! read.tree.isValid() || ! read.tree.getType().toString().equalsIgnoreCase (parameters.state.getType().toString()))
            return {};

        return readied (read, parameters);
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}

std::unique_ptr<juce::XmlElement> xmlOf (const juce::ValueTree& tree)
{
    auto xml = std::make_unique<juce::XmlElement> (tree.getType());

    // As juce::NamedValueSet::copyToXmlAttributes writes the properties.
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto& value = tree[name];

        if (const auto* data = value.getBinaryData())
            xml->setAttribute ("base64:" + name.toString(), data->toBase64Encoding());
        else
            xml->setAttribute (name, value.toString());
    }

    // Prepending from the last child is what keeps this linear.
    for (auto i = tree.getNumChildren(); --i >= 0;)
        xml->prependChildElement (xmlOf (tree.getChild (i)).release());

    return xml;
}
} // namespace SavedState
