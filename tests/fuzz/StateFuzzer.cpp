// libFuzzer target: arbitrary bytes go to setStateInformation of a processor whose parameters
// are away from their defaults. Afterwards:
// - every parameter is finite and inside its range, and the processor's cached values agree;
// - a block that the reading rules reject (worked out here from the bytes, without the
//   processor) changed nothing: parameters, cached values and the next saved block are as before;
// - an accepted block became the tree: the tree carries the block's root tag as stored, and
//   the next saved block restores to the same values in a like processor.
// Any failure aborts, so libFuzzer keeps the input; the sanitizers catch everything else.

#include "ParameterIDs.h"
#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace
{
    using Processor = QFOrvaneToyEffectAudioProcessor;

    struct StartValue
    {
        const juce::String& id;
        float value;
    };

    // Away from every default, so that a restore that wrongly resets a parameter shows.
    const std::array<StartValue, 6> startValues { { { ParameterIDs::toy, 25.0f },
                                                    { ParameterIDs::bit, 50.0f },
                                                    { ParameterIDs::filter, 2000.0f },
                                                    { ParameterIDs::input, -6.0f },
                                                    { ParameterIDs::mix, 40.0f },
                                                    { ParameterIDs::output, 3.0f } } };

    [[noreturn]] void fail (const char* what)
    {
        std::fprintf (stderr, "state fuzzer: %s\n", what);
        std::abort();
    }

    void check (bool condition, const char* what)
    {
        if (! condition)
            fail (what);
    }

    void moveToStartValues (Processor& processor)
    {
        for (const auto& start : startValues)
        {
            auto* parameter = processor.apvts.getParameter (start.id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (start.value));
        }
    }

    juce::MemoryBlock save (Processor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    juce::String textOf (const juce::MemoryBlock& block)
    {
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, static_cast<int> (block.getSize()) - 9);
    }

    struct Values
    {
        std::array<float, 6> parameters {};
        std::array<float, 6> cached {};

        bool operator== (const Values& other) const
        {
            return parameters == other.parameters && cached == other.cached;
        }

        bool operator!= (const Values& other) const { return ! operator== (other); }
    };

    Values valuesOf (Processor& processor)
    {
        Values values;

        for (size_t i = 0; i < startValues.size(); ++i)
            values.parameters[i] = processor.apvts.getRawParameterValue (startValues[i].id)->load();

        values.cached = { processor.getCachedToyAmount(),    processor.getCachedBitAmount(),
                          processor.getCachedFilterCutoff(), processor.getCachedInputGainDb(),
                          processor.getCachedMixAmount(),    processor.getCachedOutputGainDb() };
        return values;
    }

    void checkValuesAreLegal (Processor& processor, const Values& values)
    {
        for (size_t i = 0; i < startValues.size(); ++i)
        {
            const auto& range = processor.apvts.getParameterRange (startValues[i].id);
            const auto value = values.parameters[i];

            check (std::isfinite (value), "a parameter is not finite");
            check (value >= range.start && value <= range.end, "a parameter is outside its range");
        }

        check (values.cached == values.parameters, "the cached values disagree with the parameters");
    }

    void checkBlockLayout (const juce::MemoryBlock& block)
    {
        const auto* bytes = static_cast<const uint8_t*> (block.getData());
        const auto size = block.getSize();

        check (size > 9 && std::memcmp (bytes, "VC2!", 4) == 0, "a saved block lacks the magic");
        const auto length = uint32_t (bytes[4]) | uint32_t (bytes[5]) << 8 | uint32_t (bytes[6]) << 16
                            | uint32_t (bytes[7]) << 24;
        check (length == size - 9, "a saved block's length field is wrong");
        check (bytes[size - 1] == 0, "a saved block lacks its terminator");
    }

    //==============================================================================
    // Decodes one code point at a time and then judges it, so that it shares no logic with
    // the processor's byte-pattern check.
    bool isUtf8 (const uint8_t* text, const uint8_t* end)
    {
        while (text < end)
        {
            const auto lead = *text++;

            if (lead < 0x80)
                continue;

            int extra = 0;
            uint32_t codePoint = 0;

            if ((lead & 0xe0) == 0xc0)      { extra = 1; codePoint = lead & 0x1fu; }
            else if ((lead & 0xf0) == 0xe0) { extra = 2; codePoint = lead & 0x0fu; }
            else if ((lead & 0xf8) == 0xf0) { extra = 3; codePoint = lead & 0x07u; }
            else                            return false;

            if (end - text < extra)
                return false;

            for (int i = 0; i < extra; ++i)
            {
                const auto next = *text++;

                if ((next & 0xc0) != 0x80)
                    return false;

                codePoint = (codePoint << 6) | (next & 0x3fu);
            }

            static constexpr uint32_t smallest[] = { 0, 0x80, 0x800, 0x10000 };

            if (codePoint < smallest[extra] || codePoint > 0x10ffff
                || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                return false;
        }

        return true;
    }

    // True when an element names a property twice once JUCE has turned "base64:x" attributes
    // into properties "x", or claims more binary bytes than its digits hold.
    bool hasUnfitAttributes (const juce::XmlElement& root)
    {
        std::vector<const juce::XmlElement*> pending { &root };

        while (! pending.empty())
        {
            const auto* element = pending.back();
            pending.pop_back();

            std::set<juce::String> names;

            for (int i = 0; i < element->getNumAttributes(); ++i)
            {
                auto name = element->getAttributeName (i);
                const auto value = element->getAttributeValue (i);
                const auto dot = value.indexOfChar ('.');

                if (name.startsWith ("base64:") && dot >= 0)
                {
                    const auto claimed = static_cast<int64_t> (value.substring (0, dot).getIntValue());
                    const auto digits = static_cast<int64_t> (value.length() - dot - 1);

                    if (claimed < 0 || claimed * 8 > digits * 6 + 8)
                        return true;

                    name = name.substring (7);
                }

                if (! names.insert (name).second)
                    return true;
            }

            for (const auto* child : element->getChildIterator())
                pending.push_back (child);
        }

        return false;
    }

    // "&#x" or "&#X" and at most eight hexadecimal digits up to the end of the text.
    bool endsInsideAHexReference (std::string_view text)
    {
        const auto tail = text.substr (text.size() - std::min<size_t> (text.size(), 11));

        for (size_t start = 0; start + 3 <= tail.size(); ++start)
        {
            const auto rest = tail.substr (start);
            const auto isHexDigit = [] (char c) { return std::isxdigit (static_cast<unsigned char> (c)) != 0; };

            if ((rest.substr (0, 3) == "&#x" || rest.substr (0, 3) == "&#X")
                && std::all_of (rest.begin() + 3, rest.end(), isHexDigit))
                return true;
        }

        return false;
    }

    // A "<?" that is not the first non-blank thing in the text.
    bool hasALaterProcessingInstruction (std::string_view text)
    {
        const auto first = text.find ("<?");

        if (first == std::string_view::npos)
            return false;

        return text.find_first_not_of (" \t\r\n") != first || text.find ("<?", first + 2) != std::string_view::npos;
    }

    // The reading rules, worked out from the bytes alone: the root tag of a block that a new
    // instance (tree type "PARAMETERS") accepts, or nothing for a block that it rejects.
    std::optional<juce::String> acceptedRootTag (const uint8_t* data, size_t size)
    {
        if (size <= 8 || std::memcmp (data, "VC2!", 4) != 0)
            return {};

        const auto length = static_cast<int32_t> (uint32_t (data[4]) | uint32_t (data[5]) << 8
                                                  | uint32_t (data[6]) << 16 | uint32_t (data[7]) << 24);
        if (length <= 0)
            return {};

        const auto* text = data + 8;
        const auto* end = std::find (text, text + std::min (static_cast<size_t> (length), size - 8), uint8_t (0));

        const std::string_view textView (reinterpret_cast<const char*> (text), static_cast<size_t> (end - text));

        if (! isUtf8 (text, end)
            || textView.find ("<!DOCTYPE") != std::string_view::npos
            || std::count (textView.begin(), textView.end(), '<') > 1024
            || endsInsideAHexReference (textView)
            || hasALaterProcessingInstruction (textView))
            return {};

        const auto xml = juce::parseXML (juce::String::fromUTF8 (reinterpret_cast<const char*> (text),
                                                                 static_cast<int> (end - text)));

        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("PARAMETERS") || hasUnfitAttributes (*xml))
            return {};

        return xml->getTagName();
    }
} // namespace

//==============================================================================
extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The parameter tree runs a timer, which needs JUCE's message manager. Kept to the end.
    static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (initialiser);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t> (std::numeric_limits<int>::max()))
        return 0;

    Processor processor;
    moveToStartValues (processor);

    const auto valuesBefore = valuesOf (processor);
    const auto blockBefore = save (processor);

    processor.setStateInformation (data, static_cast<int> (size));

    const auto valuesAfter = valuesOf (processor);
    const auto blockAfter = save (processor);

    checkValuesAreLegal (processor, valuesAfter);
    checkBlockLayout (blockAfter);

    const auto rootTag = acceptedRootTag (data, size);

    if (! rootTag.has_value())
    {
        check (valuesAfter == valuesBefore, "a rejected block changed a value");
        check (blockAfter == blockBefore, "a rejected block changed the saved block");
        return 0;
    }

    check (processor.apvts.state.getType().toString() == *rootTag, "an accepted block's root tag was not kept");

    // The saved block need not repeat the restored text byte for byte (a value that snaps to
    // the parameter's current one may keep its text or be rewritten, depending on whether the
    // parameter had a change pending), but it must restore to the same values.
    Processor restored;
    moveToStartValues (restored);
    restored.setStateInformation (blockAfter.getData(), static_cast<int> (blockAfter.getSize()));

    if (valuesOf (restored) != valuesAfter)
    {
        std::fprintf (stderr, "saved:    %s\nrestored: %s\n", textOf (blockAfter).toRawUTF8(), textOf (save (restored)).toRawUTF8());
        fail ("a saved block restores to other values");
    }

    return 0;
}
