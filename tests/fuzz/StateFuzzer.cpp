// libFuzzer target: arbitrary bytes go to setStateInformation of a processor whose parameters
// are away from their defaults. Afterwards:
// - every parameter is finite and inside its range, and the processor's cached values agree;
// - a block that the reading rules reject (worked out here from the bytes, without the
//   processor, with a model of JUCE's XML parser, XmlParserModel.h, that is checked against
//   the parser) changed nothing: parameters, cached values and the next saved block are as
//   before;
// - an accepted block became the tree: the tree carries the block's root tag as stored, names
//   no property twice, and the next saved block restores to the same values in a like
//   processor.
// Any failure aborts, so libFuzzer keeps the input; the sanitizers catch everything else.

#include "SavedStateBlocks.h"
#include "XmlParserModel.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace
{
    using namespace SavedStateBlocks;
    using StateFuzzer::XmlParserModel;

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

    // The parameters' values and the processor's cached copies of them.
    struct ProcessorValues
    {
        Values parameters {};
        Values cached {};

        bool operator== (const ProcessorValues& other) const
        {
            return parameters == other.parameters && cached == other.cached;
        }

        bool operator!= (const ProcessorValues& other) const { return ! operator== (other); }
    };

    ProcessorValues valuesOf (Processor& processor)
    {
        return { parameterValues (processor), cachedValues (processor) };
    }

    void checkValuesAreLegal (Processor& processor, const ProcessorValues& values)
    {
        for (size_t i = 0; i < ParameterIDs::inHostOrder.size(); ++i)
        {
            const auto& range = processor.apvts.getParameterRange (ParameterIDs::inHostOrder[i]);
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

    // Elements only: the parser's text elements are leaves that the tree drops.
    int depthOf (const juce::XmlElement& root)
    {
        int deepest = 0;
        std::vector<std::pair<const juce::XmlElement*, int>> pending { { &root, 1 } };

        while (! pending.empty())
        {
            const auto [element, level] = pending.back();
            pending.pop_back();
            deepest = std::max (deepest, level);

            for (const auto* child : element->getChildIterator())
                if (! child->isTextElement())
                    pending.push_back ({ child, level + 1 });
        }

        return deepest;
    }

    //==============================================================================
    // A UTF-8 sequence cut short, by JUCE's reading: the lead bytes C0 to DF announce one
    // continuation byte, E0 to EF two, F0 to FF three.
    bool hasCutShortSequence (std::string_view text)
    {
        for (size_t i = 0; i < text.size(); ++i)
        {
            const auto lead = static_cast<uint8_t> (text[i]);

            if (lead < 0xc0)
                continue;

            const size_t needed = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : 1;

            for (size_t k = 1; k <= needed; ++k)
                if (i + k >= text.size() || (static_cast<uint8_t> (text[i + k]) & 0xc0) != 0x80)
                    return true;

            i += needed;
        }

        return false;
    }

    // A "base64:" attribute whose binary size JUCE cannot allocate, or allocates beyond what
    // its characters fill. MemoryBlock::fromBase64Encoding reads the size before the first '.'
    // or character that reads as zero (String::getIntValue: white space, a sign, digits,
    // wrapped in 32 bits and negated as an int; a negative size becomes a huge size_t) and six
    // bits from each character after it, up to one that reads as zero.
    bool claimsUnfitBinarySize (const juce::XmlElement& root, bool& dependsOnLocale)
    {
        std::vector<const juce::XmlElement*> pending { &root };

        while (! pending.empty())
        {
            const auto* element = pending.back();
            pending.pop_back();

            for (int i = 0; i < element->getNumAttributes(); ++i)
            {
                if (! element->getAttributeName (i).startsWith ("base64:"))
                    continue;

                std::vector<juce::juce_wchar> chars;

                for (auto p = element->getAttributeValue (i).getCharPointer(); ! p.isEmpty();)
                    chars.push_back (p.getAndAdvance());

                const auto dot = std::find_if (chars.begin(), chars.end(), [] (auto c) { return c == '.' || c == 0; });

                if (dot == chars.end())
                    continue;

                auto c = chars.begin();

                for (; c != dot; ++c)
                {
                    if (*c >= 0x80 || (*c >= 0x1c && *c <= 0x1f))
                        dependsOnLocale = true;

                    if (! juce::CharacterFunctions::isWhitespace (*c))
                        break;
                }

                const auto negative = c != dot && *c == '-';

                if (negative)
                    ++c;

                uint64_t digits = 0;

                for (; c != dot && *c >= '0' && *c <= '9'; ++c)
                    digits = (digits * 10 + static_cast<uint64_t> (*c - '0')) & 0xffffffffu;

                if (negative && digits == 0x80000000u)
                    return true;

                const auto wrapped = static_cast<int64_t> (negative ? (0x100000000u - digits) & 0xffffffffu : digits);
                const auto size = wrapped >= 0x80000000 ? wrapped - 0x100000000 : wrapped;
                const auto held = static_cast<int64_t> (std::find (dot + 1, chars.end(), 0) - (dot + 1));

                if (size < 0 || size * 8 > held * 6 + 8)
                    return true;
            }

            for (const auto* child : element->getChildIterator())
                pending.push_back (child);
        }

        return false;
    }

    bool hasRepeatedPropertyNames (const juce::ValueTree& root)
    {
        std::vector<juce::ValueTree> pending { root };

        while (! pending.empty())
        {
            const auto tree = pending.back();
            pending.pop_back();
            std::set<juce::String> names;

            for (int i = 0; i < tree.getNumProperties(); ++i)
                if (! names.insert (tree.getPropertyName (i).toString()).second)
                    return true;

            for (const auto& child : tree)
                pending.push_back (child);
        }

        return false;
    }

    // The reading rules, worked out from the bytes alone: the root tag of a block that a new
    // instance (tree type "PARAMETERS") accepts, or nothing for a block that it rejects.
    // dependsOnLocale is set where the answer rests on how this process's C library reads a
    // character beyond ASCII, which the processor must not rely on; there it may refuse more.
    std::optional<juce::String> acceptedRootTag (const uint8_t* data, size_t size, bool& dependsOnLocale)
    {
        if (size <= 8 || std::memcmp (data, "VC2!", 4) != 0)
            return {};

        const auto length = static_cast<int32_t> (uint32_t (data[4]) | uint32_t (data[5]) << 8
                                                  | uint32_t (data[6]) << 16 | uint32_t (data[7]) << 24);
        if (length <= 0)
            return {};

        const auto* text = data + 8;
        const auto* end = std::find (text, text + std::min (static_cast<size_t> (length), size - 8), uint8_t (0));
        const std::string bytes (reinterpret_cast<const char*> (text), static_cast<size_t> (end - text));

        if (hasCutShortSequence (bytes))
            return {};

        XmlParserModel model (bytes);
        model.parse();
        dependsOnLocale = model.dependsOnLocale;

        if (model.harmful || model.tooDeep || model.savedCutShort)
            return {};

        // Safe for JUCE's parser, by the model; which must then agree with the parser.
        const auto xml = juce::parseXML (juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size())));
        check ((xml != nullptr) == model.rootParsed, "the parser model and JUCE disagree on whether the text parses");
        check (xml == nullptr || depthOf (*xml) == model.depth, "the parser model and JUCE disagree on the depth");

        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("PARAMETERS")
            || claimsUnfitBinarySize (*xml, dependsOnLocale))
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
    moveTo (processor, startValues);

    const auto valuesBefore = valuesOf (processor);
    const auto blockBefore = save (processor);
    const auto stateBefore = processor.apvts.state;

    processor.setStateInformation (data, static_cast<int> (size));

    // A restore replaces the tree object, even by an equal one.
    const auto wasRestored = processor.apvts.state != stateBefore;
    const auto valuesAfter = valuesOf (processor);
    const auto blockAfter = save (processor);

    checkValuesAreLegal (processor, valuesAfter);
    checkBlockLayout (blockAfter);

    auto dependsOnLocale = false;
    const auto rootTag = acceptedRootTag (data, size, dependsOnLocale);

    if (! rootTag.has_value())
    {
        check (! wasRestored, "a rejected block was restored");
        check (valuesAfter == valuesBefore, "a rejected block changed a value");
        check (blockAfter == blockBefore, "a rejected block changed the saved block");
        return 0;
    }

    check (wasRestored || dependsOnLocale, "an accepted block was not restored");

    if (! wasRestored)
        return 0;

    check (processor.apvts.state.getType().toString() == *rootTag, "an accepted block's root tag was not kept");
    check (! hasRepeatedPropertyNames (processor.apvts.state), "a restored tree names a property twice");

    // The saved block need not repeat the restored text byte for byte (a value that snaps to
    // the parameter's current one may keep its text or be rewritten, depending on whether the
    // parameter had a change pending), but it must restore to the same values.
    Processor restored;
    moveTo (restored, startValues);
    const auto restoredStateBefore = restored.apvts.state;
    restored.setStateInformation (blockAfter.getData(), static_cast<int> (blockAfter.getSize()));
    check (restored.apvts.state != restoredStateBefore, "the block saved after a restore is refused");

    if (valuesOf (restored) != valuesAfter)
    {
        std::fprintf (stderr, "saved:    %s\nrestored: %s\n", textOf (blockAfter).toRawUTF8(), textOf (save (restored)).toRawUTF8());
        fail ("a saved block restores to other values");
    }

    return 0;
}
