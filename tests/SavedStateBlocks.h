#pragma once

#include "ParameterIDs.h"
#include "PluginProcessor.h"

#include <array>
#include <map>
#include <string>

// Saved-state blocks built by hand, and the processor's values around saving and restoring
// them. Shared by the state tests and the state fuzzer; free of any test framework, as the
// fuzzer has none. A block is JUCE's binary XML block: "VC2!", a little-endian 32-bit text
// length, the text and a zero byte.
namespace SavedStateBlocks
{
    using Processor = QFOrvaneToyEffectAudioProcessor;

    // Plain values in the order of ParameterIDs::inHostOrder: toy, bit, filter, input, mix, output.
    using Values = std::array<float, 6>;

    inline const Values defaults { 0.0f, 100.0f, 18000.0f, 0.0f, 100.0f, 0.0f };

    // Away from every default, so that a restore that wrongly resets a parameter shows, and
    // whole, so that they save as "25.0" and so on.
    inline const Values startValues { 25.0f, 50.0f, 2000.0f, -6.0f, 40.0f, 3.0f };

    inline const juce::String declaration { "<?xml version=\"1.0\" encoding=\"UTF-8\"?> " };

    inline const juce::String defaultText = declaration
        + "<PARAMETERS><PARAM id=\"input\" value=\"0.0\"/><PARAM id=\"mix\" value=\"100.0\"/>"
          "<PARAM id=\"output\" value=\"0.0\"/><PARAM id=\"param_bit\" value=\"100.0\"/>"
          "<PARAM id=\"param_filter\" value=\"18000.0\"/><PARAM id=\"param_toy\" value=\"0.0\"/></PARAMETERS>";

    inline juce::String param (const juce::String& id, const juce::String& value)
    {
        return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
    }

    // The start values as a block's children, in the order in which a new instance saves
    // them, with some values replaced by other texts.
    inline juce::String startChildrenWith (const std::map<juce::String, juce::String>& otherTexts)
    {
        static const std::pair<const char*, const char*> startTexts[] {
            { "input", "-6.0" }, { "mix", "40.0" }, { "output", "3.0" },
            { "param_bit", "50.0" }, { "param_filter", "2000.0" }, { "param_toy", "25.0" }
        };

        juce::String children;

        for (const auto& [id, text] : startTexts)
        {
            const auto other = otherTexts.find (id);
            children << param (id, other != otherTexts.end() ? other->second : juce::String (text));
        }

        return children;
    }

    inline const juce::String startChildren = startChildrenWith ({});

    // The start values with Mix at 7, for blocks that must visibly change an instance at the
    // start values when they are restored.
    inline const Values changedValues { 25.0f, 50.0f, 2000.0f, -6.0f, 7.0f, 3.0f };
    inline const juce::String changedChildren = startChildrenWith ({ { "mix", "7.0" } });

    inline juce::String documentWith (const juce::String& children, const juce::String& rootTag = "PARAMETERS")
    {
        return declaration + "<" + rootTag + ">" + children + "</" + rootTag + ">";
    }

    // A block built by hand: magic, the given length field, the bytes, optionally a zero byte.
    inline juce::MemoryBlock blockWithLength (const juce::MemoryBlock& text, juce::uint32 lengthField, bool terminated = true)
    {
        juce::MemoryOutputStream out;
        out.write ("VC2!", 4);
        out.writeInt (static_cast<int> (lengthField));
        out.write (text.getData(), text.getSize());

        if (terminated)
            out.writeByte (0);

        return out.getMemoryBlock();
    }

    inline juce::MemoryBlock bytesOf (const juce::String& text)
    {
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    inline juce::MemoryBlock blockOf (const juce::String& text)
    {
        return blockWithLength (bytesOf (text), static_cast<juce::uint32> (text.getNumBytesAsUTF8()));
    }

    inline juce::String textOf (const juce::MemoryBlock& block)
    {
        return block.getSize() < 9 ? juce::String() : juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8,
                                                                               static_cast<int> (block.getSize() - 9));
    }

    // Texts as raw bytes, for those that are not well-formed UTF-8.
    inline std::string repeated (const std::string& bytes, int count)
    {
        std::string result;

        for (int i = 0; i < count; ++i)
            result += bytes;

        return result;
    }

    inline juce::MemoryBlock blockOfBytes (const std::string& text)
    {
        return blockWithLength ({ text.data(), text.size() }, static_cast<juce::uint32> (text.size()));
    }

    // The document of the changed values with more children after them.
    inline std::string documentBytes (const std::string& moreChildren)
    {
        return (declaration + "<PARAMETERS>" + changedChildren).toStdString() + moreChildren + "</PARAMETERS>";
    }

    // The document of the changed values with another toy value.
    inline std::string documentBytesWithToyValue (const std::string& value)
    {
        return (declaration + "<PARAMETERS>" + changedChildren.upToFirstOccurrenceOf (param ("param_toy", "25.0"), false, false)).toStdString()
               + "<PARAM id=\"param_toy\" value=\"" + value + "\"/></PARAMETERS>";
    }

    // A foreign element of many attributes, named "a0", "a1" and so on, with empty values.
    inline std::string elementWithAttributes (int count, const std::string& tag = "A")
    {
        std::string element = "<" + tag;

        for (int i = 0; i < count; ++i)
            element += " a" + std::to_string (i) + "=\"\"";

        return element + "/>";
    }

    // Blocks that harmed a host: each an otherwise normal block of the changed values, with
    // Mix at 7.
    namespace Harmful
    {
        // A binary size beyond 64 bits, which JUCE read as -1 and failed to allocate.
        inline juce::MemoryBlock sizeBeyond64Bits() { return blockOfBytes (documentBytes ("<A base64:b=\"18446744073709551616.AA\"/>")); }

        // A binary size with a sign, which JUCE read as 400 MB and allocated.
        inline juce::MemoryBlock signedSize() { return blockOfBytes (documentBytes ("<A base64:b=\"+400000000.AAAA\"/>")); }

        // Element text of 160 000 '&' without ';', which JUCE's entity reader searched to the end
        // for each.
        inline juce::MemoryBlock ampersands() { return blockOfBytes (documentBytes ("<A>" + std::string (160000, '&') + "</A>")); }

        // One element with 60 000 attributes, which JUCE read and wrote in quadratic time.
        inline juce::MemoryBlock manyAttributes() { return blockOfBytes (documentBytes (elementWithAttributes (60000))); }

        // A name beyond ASCII and 250 elements after it, with Mix at 60: JUCE's parser reads the
        // name only where the C library's locale takes it for part of a name.
        inline const std::string nameBeyondAsciiText = (declaration + "<PARAMETERS>").toStdString() + "<\xc3\xa9/>"
                                                       + repeated ("<x/>", 250) + "<PARAM id=\"mix\" value=\"60\"/></PARAMETERS>";
    } // namespace Harmful

    //==============================================================================
    inline juce::MemoryBlock save (Processor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    inline void restore (Processor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }

    inline void moveTo (Processor& processor, const Values& values)
    {
        for (size_t i = 0; i < values.size(); ++i)
        {
            auto* parameter = processor.apvts.getParameter (ParameterIDs::inHostOrder[i]);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (values[i]));
        }
    }

    inline Values parameterValues (Processor& processor)
    {
        Values values;

        for (size_t i = 0; i < values.size(); ++i)
            values[i] = processor.apvts.getRawParameterValue (ParameterIDs::inHostOrder[i])->load();

        return values;
    }

    inline Values cachedValues (const Processor& processor)
    {
        return { processor.getCachedToyAmount(),    processor.getCachedBitAmount(),
                 processor.getCachedFilterCutoff(), processor.getCachedInputGainDb(),
                 processor.getCachedMixAmount(),    processor.getCachedOutputGainDb() };
    }
} // namespace SavedStateBlocks
