#include <gtest/gtest.h>

#include "ParameterIDs.h"
#include "PluginProcessor.h"
#include "SavedState.h"

#include <array>
#include <atomic>
#include <clocale>
#include <cstring>
#include <map>
#include <thread>

namespace
{
    using Processor = QFOrvaneToyEffectAudioProcessor;

    // Plain values in host order: toy, bit, filter, input, mix, output.
    using Values = std::array<float, 6>;

    const std::array<juce::String, 6> idsInHostOrder { ParameterIDs::toy, ParameterIDs::bit, ParameterIDs::filter,
                                                       ParameterIDs::input, ParameterIDs::mix, ParameterIDs::output };

    const Values defaults { 0.0f, 100.0f, 18000.0f, 0.0f, 100.0f, 0.0f };

    // Away from every default and whole, so that they save as "25.0" and so on.
    const Values startValues { 25.0f, 50.0f, 2000.0f, -6.0f, 40.0f, 3.0f };

    const juce::String declaration { "<?xml version=\"1.0\" encoding=\"UTF-8\"?> " };

    const juce::String defaultText = declaration
        + "<PARAMETERS><PARAM id=\"input\" value=\"0.0\"/><PARAM id=\"mix\" value=\"100.0\"/>"
          "<PARAM id=\"output\" value=\"0.0\"/><PARAM id=\"param_bit\" value=\"100.0\"/>"
          "<PARAM id=\"param_filter\" value=\"18000.0\"/><PARAM id=\"param_toy\" value=\"0.0\"/></PARAMETERS>";

    juce::String param (const juce::String& id, const juce::String& value)
    {
        return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
    }

    // The start values as a block's children, in the order in which a new instance saves
    // them, with some values replaced by other texts.
    juce::String startChildrenWith (const std::map<juce::String, juce::String>& otherTexts)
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

    const juce::String startChildren = startChildrenWith ({});

    // The start values with Mix at 7, for blocks that must visibly change an instance at the
    // start values when they are restored.
    const Values changedValues { 25.0f, 50.0f, 2000.0f, -6.0f, 7.0f, 3.0f };
    const juce::String changedChildren = startChildrenWith ({ { "mix", "7.0" } });

    juce::String documentWith (const juce::String& children, const juce::String& rootTag = "PARAMETERS")
    {
        return declaration + "<" + rootTag + ">" + children + "</" + rootTag + ">";
    }

    // A block built by hand: magic, the given length field, the bytes, optionally a zero byte.
    juce::MemoryBlock blockWithLength (const juce::MemoryBlock& text, juce::uint32 lengthField, bool terminated = true)
    {
        juce::MemoryOutputStream out;
        out.write ("VC2!", 4);
        out.writeInt (static_cast<int> (lengthField));
        out.write (text.getData(), text.getSize());

        if (terminated)
            out.writeByte (0);

        return out.getMemoryBlock();
    }

    juce::MemoryBlock bytesOf (const juce::String& text)
    {
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    juce::MemoryBlock blockOf (const juce::String& text)
    {
        return blockWithLength (bytesOf (text), static_cast<juce::uint32> (text.getNumBytesAsUTF8()));
    }

    juce::String textOf (const juce::MemoryBlock& block)
    {
        return block.getSize() < 9 ? juce::String() : juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8,
                                                                               static_cast<int> (block.getSize() - 9));
    }

    // Texts as raw bytes, for those that are not well-formed UTF-8.
    std::string repeated (const std::string& bytes, int count)
    {
        std::string result;

        for (int i = 0; i < count; ++i)
            result += bytes;

        return result;
    }

    juce::MemoryBlock blockOfBytes (const std::string& text)
    {
        return blockWithLength ({ text.data(), text.size() }, static_cast<juce::uint32> (text.size()));
    }

    // The document of the changed values with more children after them.
    std::string documentBytes (const std::string& moreChildren)
    {
        return (declaration + "<PARAMETERS>" + changedChildren).toStdString() + moreChildren + "</PARAMETERS>";
    }

    // The document of the changed values with another toy value.
    std::string documentBytesWithToyValue (const std::string& value)
    {
        return (declaration + "<PARAMETERS>" + changedChildren.upToFirstOccurrenceOf (param ("param_toy", "25.0"), false, false)).toStdString()
               + "<PARAM id=\"param_toy\" value=\"" + value + "\"/></PARAMETERS>";
    }

    juce::MemoryBlock save (Processor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void restore (Processor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }

    void moveTo (Processor& processor, const Values& values)
    {
        for (size_t i = 0; i < values.size(); ++i)
        {
            auto* parameter = processor.apvts.getParameter (idsInHostOrder[i]);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (values[i]));
        }
    }

    Values parameterValues (Processor& processor)
    {
        Values values;

        for (size_t i = 0; i < values.size(); ++i)
            values[i] = processor.apvts.getRawParameterValue (idsInHostOrder[i])->load();

        return values;
    }

    Values cachedValues (const Processor& processor)
    {
        return { processor.getCachedToyAmount(),    processor.getCachedBitAmount(),
                 processor.getCachedFilterCutoff(), processor.getCachedInputGainDb(),
                 processor.getCachedMixAmount(),    processor.getCachedOutputGainDb() };
    }

    void expectValues (const Values& actual, const Values& expected, const std::string& context)
    {
        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_FLOAT_EQ (actual[i], expected[i]) << context << ", " << idsInHostOrder[i];
    }

    // Blocks that carry the start values, restored into a new instance: an accepted block
    // gives the start values, a refused one leaves the defaults.
    struct AcceptanceCase
    {
        std::string name;
        juce::MemoryBlock block;
        bool accepted;
    };

    void expectAcceptance (const std::vector<AcceptanceCase>& cases)
    {
        for (const auto& c : cases)
        {
            Processor processor;
            restore (processor, c.block);
            expectValues (parameterValues (processor), c.accepted ? startValues : defaults, c.name);
        }
    }

    // Listens to the six parameters the way the processor does and notes which announced a change.
    struct ChangeRecorder final : juce::AudioProcessorValueTreeState::Listener
    {
        explicit ChangeRecorder (juce::AudioProcessorValueTreeState& treeToWatch) : tree (treeToWatch)
        {
            for (auto& id : idsInHostOrder)
                tree.addParameterListener (id, this);
        }

        ~ChangeRecorder() override
        {
            for (auto& id : idsInHostOrder)
                tree.removeParameterListener (id, this);
        }

        void parameterChanged (const juce::String& id, float) override { changed.add (id); }

        juce::AudioProcessorValueTreeState& tree;
        juce::StringArray changed;
    };

    // Blocks restored into an instance at the start values: none may change anything.
    struct RefusalCase
    {
        std::string name;
        juce::MemoryBlock block;
        int size; // as handed to setStateInformation
    };

    void expectNothingChanges (const std::vector<RefusalCase>& cases)
    {
        for (const auto& c : cases)
        {
            Processor processor;
            moveTo (processor, startValues);
            const auto before = save (processor);

            ChangeRecorder recorder (processor.apvts);
            processor.setStateInformation (c.block.getData(), c.size);

            expectValues (parameterValues (processor), startValues, c.name);
            expectValues (cachedValues (processor), startValues, c.name + ", cached");
            EXPECT_TRUE (recorder.changed.isEmpty()) << c.name;
            EXPECT_EQ (save (processor), before) << c.name;
        }
    }
} // namespace

//==============================================================================
TEST (SavedState, NewInstanceSavesTheExactDefaultBlock)
{
    Processor processor;

    ASSERT_EQ (defaultText.getNumBytesAsUTF8(), 272u);
    const auto expected = blockWithLength (bytesOf (defaultText), 272);
    ASSERT_EQ (expected.getSize(), 281u);

    // Whatever the block held before goes.
    juce::MemoryBlock block (1000, false);
    block.fillWith (0xaa);
    processor.getStateInformation (block);

    EXPECT_EQ (block, expected) << textOf (block);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (block.getData(), 4)), 272u);

    juce::MemoryBlock programBlock;
    processor.getCurrentProgramStateInformation (programBlock);
    EXPECT_EQ (programBlock, expected);
}

TEST (SavedState, ValuesAreWrittenAsTheirFloatWidenedToDouble)
{
    struct Case
    {
        juce::String id;
        float value;
        juce::String defaultText, savedText;
    };

    const std::vector<Case> cases {
        { ParameterIDs::toy,    12.3f,    "0.0",     "12.30000019073486" },
        { ParameterIDs::toy,    0.1f,     "0.0",     "0.1000000014901161" },
        { ParameterIDs::mix,    2.5f,     "100.0",   "2.5" },
        { ParameterIDs::bit,    99.9f,    "100.0",   "99.90000152587891" },
        { ParameterIDs::bit,    5.1f,     "100.0",   "5.099999904632568" },
        { ParameterIDs::filter, 1000.0f,  "18000.0", "1000.0" },
        { ParameterIDs::filter, 12345.0f, "18000.0", "12345.0" },
        { ParameterIDs::input,  -24.0f,   "0.0",     "-24.0" },
        { ParameterIDs::input,  -0.1f,    "0.0",     "-0.1000003814697266" },
        { ParameterIDs::output, -6.3f,    "0.0",     "-6.299999237060547" },
        { ParameterIDs::output, 23.9f,    "0.0",     "23.90000152587891" },
    };

    for (const auto& c : cases)
    {
        Processor processor;
        auto* parameter = processor.apvts.getParameter (c.id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (c.value));

        // Nothing but that one value differs from the default block.
        const auto expected = defaultText.replace (param (c.id, c.defaultText), param (c.id, c.savedText));
        const auto block = save (processor);

        EXPECT_EQ (textOf (block), expected) << c.id << " at " << c.value;
        EXPECT_EQ (block.getSize(), static_cast<size_t> (expected.getNumBytesAsUTF8()) + 9);
    }
}

TEST (SavedState, RoundTripRestoresEveryParameterAndNotifiesEachChange)
{
    Processor source;
    moveTo (source, { 12.3f, 33.3f, 1000.0f, -6.3f, 2.5f, 23.9f });
    const auto sourceValues = parameterValues (source);
    const auto block = save (source);

    Processor target;
    ChangeRecorder recorder (target.apvts);
    restore (target, block);

    EXPECT_EQ (save (target), block) << textOf (save (target));
    expectValues (parameterValues (target), sourceValues, "restored");
    expectValues (cachedValues (target), sourceValues, "cached after restore");
    recorder.changed.sort (false);
    EXPECT_EQ (recorder.changed.joinIntoString (" "), "input mix output param_bit param_filter param_toy");

    // And the default block brings every one of them back.
    recorder.changed.clear();
    restore (target, blockOf (defaultText));

    expectValues (parameterValues (target), defaults, "defaults restored");
    expectValues (cachedValues (target), defaults, "cached after defaults");
    EXPECT_EQ (recorder.changed.size(), 6);
    EXPECT_EQ (textOf (save (target)), defaultText);
}

TEST (SavedState, RejectedBlocksChangeNothing)
{
    using Case = RefusalCase;

    const auto good = blockOf (defaultText);
    const auto withBytes = [] (juce::MemoryBlock block, size_t offset, std::initializer_list<juce::uint8> bytes)
    {
        block.copyFrom (bytes.begin(), static_cast<int> (offset), bytes.size());
        return block;
    };
    const auto whole = [] (const std::string& name, const juce::MemoryBlock& block)
    {
        return Case { name, block, static_cast<int> (block.getSize()) };
    };

    std::vector<Case> cases {
        { "no bytes at all", {}, 0 },
        { "negative size", good, -1 },
        whole ("magic VC2?", withBytes (good, 3, { '?' })),
        whole ("length field 0", withBytes (good, 4, { 0, 0, 0, 0 })),
        whole ("length field 0xFFFFFFFF", withBytes (good, 4, { 0xff, 0xff, 0xff, 0xff })),
        whole ("length field 0x80000000", withBytes (good, 4, { 0, 0, 0, 0x80 })),
        whole ("text that is not XML", blockOf ("this is not XML")),
        whole ("empty text", blockOf ("")),
        whole ("declaration only", blockOf (declaration)),
        whole ("no end tag", blockOf (defaultText.upToLastOccurrenceOf ("</", false, false))),
        whole ("unclosed attribute", blockOf (documentWith ("<PARAM id=\"mix\" value=\"5/>"))),
        whole ("root STATE", blockOf (documentWith (changedChildren, "STATE"))),
        whole ("root PARAMETERSX", blockOf (documentWith (changedChildren, "PARAMETERSX"))),
        whole ("root with a namespace", blockOf (documentWith (changedChildren, "x:PARAMETERS"))),
        // JUCE's UTF-8 reader takes a lone continuation byte 0x80 as a zero, which ends the
        // attribute value without its quote: not XML to the parser.
        whole ("lone continuation byte read as the end", blockOfBytes (documentBytesWithToyValue ("1\x80"))),
    };

    for (int size = 1; size <= 8; ++size)
        cases.push_back ({ std::to_string (size) + " bytes", good, size });

    expectNothingChanges (cases);
}

// Texts that JUCE's parser or tree must not be given, each named by the fault that it would
// cause there.
TEST (SavedState, BlocksThatWouldHarmJuceAreRefused)
{
    // Ends inside an attribute name with a lead byte, unterminated.
    auto endsWithLeadByte = bytesOf (declaration + "<PARAMETERS><PARAM id=\"mix\" value=\"5\"/><PARAM id");
    endsWithLeadByte.append ("\xf0", 1);

    const auto whole = [] (const std::string& name, const juce::MemoryBlock& block)
    {
        return RefusalCase { name, block, static_cast<int> (block.getSize()) };
    };

    const std::vector<RefusalCase> cases {
        // The parser steps over a cut-short UTF-8 sequence in one place and counts it as
        // shorter in another: it reads past the text's end.
        whole ("cut-short two-byte sequence: reads past the end", blockOfBytes (documentBytesWithToyValue ("1\xc3"))),
        whole ("lead byte as the last byte: reads past the end",
               blockWithLength (endsWithLeadByte, static_cast<juce::uint32> (endsWithLeadByte.getSize()), false)),
        whole ("cut-short sequences in a comment: reads past the end",
               blockOfBytes (documentBytes ("<!--" + repeated ("\xf1" "a", 40) + "-->"))),
        // After "&#x" and its hexadecimal digits the parser steps over one more character.
        whole ("ends in &#x: reads past the end", blockWithLength (bytesOf ("<PARAMETERS>&#x"), 15, false)),
        whole ("ends in &#X and eight digits: reads past the end",
               blockOf ("<PARAMETERS><PARAM id=\"mix\" value=\"&#X0123abcd")),
        // An unknown entity expands to its name, which the parser reads as elements when it
        // begins with '<': "<a>&#x" here, a text of its own.
        whole ("entity read as elements ends in &#x: reads past the end of the entity",
               blockOf (documentWith (changedChildren + "&<a>&#x;"))),
        whole ("entity read as elements ends in &#x1 in a value: reads past the end of the entity",
               blockOf (documentWith (changedChildren + "&<a b=\"&#x1;"))),
        // The parser skips the instruction as white space, finds text, goes back to read it as
        // text from the instruction, stops there and skips it again.
        whole ("processing instruction followed by text: never returns",
               blockOf (documentWith (changedChildren + "<?pi x?>text"))),
        whole ("processing instruction and a comment followed by a reference: never returns",
               blockOf (documentWith (changedChildren + "t<?pi x?> <!-- c --> &amp;"))),
        whole ("processing instruction followed by text in an entity's elements: never returns",
               blockOf (documentWith (changedChildren + "&<a><?pi?>text</a>;"))),
        // "&lt" and 0xbb (read as ';') make "&lt;"; 0xa6 reads as '&', and the parser goes back
        // over it and 0xbb to the 't', reads "t\xbb" as an entity, and is back at 0xa6.
        whole ("lone continuation bytes in a value that lead the parser back: never returns",
               blockOfBytes (documentBytes ("<A b=\"&lt\xbb\xa6gt;\"/>"))),
        whole ("document type declaration: expands entities without bound",
               blockOf (declaration + "<!DOCTYPE PARAMETERS [<!ENTITY e \"x\">]><PARAMETERS>" + changedChildren + "</PARAMETERS>")),
        whole ("document type declaration after a comment: expands entities without bound",
               blockOf ("<!-- c --><!DOCTYPE PARAMETERS><PARAMETERS>" + changedChildren + "</PARAMETERS>")),
        // fromXml allocates what a "base64:" attribute claims, gigabytes, or fails to allocate
        // (throws) for a negative size.
        whole ("claims more binary bytes than it holds: allocates 2 GB",
               blockOf (documentWith (changedChildren + "<A base64:b=\"2000000000.AAAA\"/>"))),
        whole ("claims a negative binary size: throws", blockOf (documentWith (changedChildren + "<A base64:b=\"-1.\"/>"))),
        whole ("claims a binary size of -2147483648: throws",
               blockOf (documentWith (changedChildren + "<A><B base64:b=\" -2147483648.AAAA\"/></A>"))),
        // JUCE writes a name's bytes only as far as its shortest UTF-8 form reaches.
        whole ("overlong form in an element's name: saved cut short, not to be read back",
               blockOfBytes (documentBytes ("<OVERLON\xc1\x87/>"))),
        whole ("overlong form in an attribute's name: saved cut short, not to be read back",
               blockOfBytes (documentBytes ("<A overlon\xc1\xa7=\"1\"/>"))),
        // The byte 0x80 reads as a zero, which ends the size as a '.' would.
        whole ("claims 2 GB before a byte that reads as zero: allocates 2 GB",
               blockOfBytes (documentBytes ("<A base64:b=\"2000000000\x80\"/>"))),
    };

    expectNothingChanges (cases);
}

TEST (SavedState, RootTagIsComparedIgnoringCaseAndKeptAsStored)
{
    Processor processor;

    // Accepted, and from then on the tree's type is the stored tag.
    const auto lowerCase = documentWith (startChildren, "parameters");
    restore (processor, blockOf (lowerCase));
    expectValues (parameterValues (processor), startValues, "lower-case root");
    EXPECT_EQ (textOf (save (processor)), lowerCase);

    // Later blocks are compared with "parameters", still ignoring case.
    restore (processor, blockOf (defaultText));
    expectValues (parameterValues (processor), defaults, "upper-case root after lower-case");
    EXPECT_EQ (textOf (save (processor)), defaultText);

    const auto mixedCase = documentWith (startChildren, "PaRaMeTeRs");
    restore (processor, blockOf (mixedCase));
    EXPECT_EQ (textOf (save (processor)), mixedCase);

    restore (processor, blockOf (documentWith (param ("mix", "7"), "STATE")));
    EXPECT_EQ (textOf (save (processor)), mixedCase);
}

TEST (SavedState, LengthFieldIsCutToTheBytesPresentAndTextEndsAtAZeroByte)
{
    const auto text = documentWith (startChildren);
    const auto length = static_cast<juce::uint32> (text.getNumBytesAsUTF8());
    const auto textThen = [&text] (const char* tail, size_t tailSize)
    {
        auto bytes = bytesOf (text);
        bytes.append (tail, tailSize);
        return bytes;
    };

    auto zeroInsideAnElement = bytesOf (text);
    zeroInsideAnElement[static_cast<size_t> (text.indexOf ("mix"))] = 0;

    const std::vector<AcceptanceCase> cases {
        { "length beyond the block", blockWithLength (bytesOf (text), length + 100), true },
        { "largest length", blockWithLength (bytesOf (text), 0x7fffffff), true },
        { "length beyond the block, no zero byte", blockWithLength (bytesOf (text), length + 100, false), true },
        { "exact length, no zero byte", blockWithLength (bytesOf (text), length, false), true },
        { "bytes after the counted text are ignored", blockWithLength (textThen ("\xff\xfe", 2), length, false), true },
        { "the same bytes counted", blockWithLength (textThen ("\xff\xfe", 2), length + 2, false), false },
        { "text ends at a zero byte", blockWithLength (textThen ("\0\xff<", 3), length + 3), true },
        { "length cuts the end tag short, which still parses", blockWithLength (bytesOf (text), length - 1), true },
        { "length cuts the whole end tag", blockWithLength (bytesOf (text), length - 13), false },
        { "length cuts inside an element", blockWithLength (bytesOf (text), length - 30), false },
        { "zero byte inside an element", blockWithLength (zeroInsideAnElement, length), false },
    };

    expectAcceptance (cases);
}

TEST (SavedState, AFlatBlockRestoresWhateverItsLength)
{
    // Far more elements than any depth could allow, none naming a parameter: the restore
    // keeps them, the next save writes them back, and that block restores again.
    juce::String foreign;

    for (int i = 0; i < 5000; ++i)
        foreign << "<FOREIGN n=\"" << i << "\"/>";

    const auto text = documentWith (changedChildren + foreign);

    Processor processor;
    moveTo (processor, startValues);
    restore (processor, blockOf (text));
    expectValues (parameterValues (processor), changedValues, "restored");

    const auto saved = save (processor);
    EXPECT_EQ (textOf (saved), text);

    Processor again;
    restore (again, saved);
    expectValues (parameterValues (again), changedValues, "saved and restored");
    EXPECT_EQ (save (again), saved);
}

TEST (SavedState, NestingIsBoundedByItsDepth)
{
    // Blocks of the start values nested below their last child; the root is level 1.
    const auto nested = [] (int depth)
    {
        return blockOf (documentWith (startChildren + juce::String::repeatedString ("<a>", depth)
                                      + juce::String::repeatedString ("</a>", depth)));
    };

    // JUCE's UTF-8 reader takes the lone continuation byte 0xbc, and the overlong form
    // C0 BC, as '<'.
    const auto nestedWith = [] (const std::string& lessThan, int depth)
    {
        return blockOfBytes ((declaration + "<PARAMETERS>" + startChildren).toStdString()
                             + repeated (lessThan + "a>", depth) + repeated (lessThan + "/a>", depth) + "</PARAMETERS>");
    };

    const auto deepInside = [] (const juce::String& before, const juce::String& after)
    {
        return blockOf (documentWith (startChildren + before + juce::String::repeatedString ("<a>", 100000) + after));
    };

    const std::vector<AcceptanceCase> cases {
        { "at the deepest level allowed", nested (SavedState::maximumDepth - 1), true },
        { "one level deeper", nested (SavedState::maximumDepth), false },
        // Deep enough to overflow the parser's stack.
        { "nested 100000 deep", nested (100000), false },
        { "nested 100000 deep, each '<' the byte 0xbc", nestedWith ("\xbc", 100000), false },
        { "nested 100000 deep, each '<' in an overlong form", nestedWith ("\xc0\xbc", 100000), false },
        // The parser reads an unknown entity's name as elements when it begins with '<'.
        { "nested deep in an entity's name", deepInside ("&", ";"), false },
        // The parser carries on after an error, and fails only at the end.
        { "nested deep after an element that the parser gives up on", deepInside ("<a>< />", {}), false },
        // Whether 'ü' can be part of a name is the C library's to say. Where it cannot, as here,
        // the parser ends the element at it and reads the value as content.
        { "nested deep in a value behind a character that the locale judges",
          deepInside ("<a " + juce::String (juce::CharPointer_UTF8 ("\xc3\xbc")) + "=\"", "\"/>"), false },
        // Not nesting at all, to the parser.
        { "'<' in a comment inside a tag", deepInside ("<a <!--", "--> b=\"1\"/>"), true },
        { "'<' in a comment, CDATA, an attribute value and a processing instruction",
          blockOf (documentWith (startChildren + "<!--" + juce::String::repeatedString ("<a>", 5000) + "--><A x=\""
                                 + juce::String::repeatedString ("<a>", 5000) + "\"/><?pi " + juce::String::repeatedString ("<a>", 5000)
                                 + "?><![CDATA[" + juce::String::repeatedString ("<a>", 5000) + "]]>")),
          true },
        { "start tags that end at an unquoted value", blockOf (documentWith (startChildren + juce::String::repeatedString ("<a b=c>", 5000))), true },
    };

    expectAcceptance (cases);
}

// A host may restore on a thread with a small stack. The walk that refuses deep blocks takes
// none, and a block at the deepest level allowed restores and saves.
TEST (SavedState, DepthIsSafeOnASmallStack)
{
   #if defined (__SANITIZE_ADDRESS__)
    constexpr bool addressSanitizer = true;
   #elif defined (__has_feature)
    constexpr bool addressSanitizer = __has_feature (address_sanitizer);
   #else
    constexpr bool addressSanitizer = false;
   #endif

    // The address sanitizer makes every frame several times larger.
    constexpr size_t stackSize = addressSanitizer ? (size_t) 4 << 20 : (size_t) 512 << 10;

    struct RestoreThread final : juce::Thread
    {
        RestoreThread (Processor& p, const juce::MemoryBlock& b) : juce::Thread ("restore", stackSize), processor (p), block (b) {}

        void run() override
        {
            restore (processor, block);
            saved = save (processor);
        }

        Processor& processor;
        const juce::MemoryBlock& block;
        juce::MemoryBlock saved;
    };

    const auto nested = [] (int depth)
    {
        return blockOf (documentWith (changedChildren + juce::String::repeatedString ("<a>", depth)
                                      + juce::String::repeatedString ("</a>", depth)));
    };

    for (const auto& [depth, values] : { std::pair { 100000, startValues }, std::pair { SavedState::maximumDepth - 1, changedValues } })
    {
        const auto block = nested (depth);
        Processor processor;
        moveTo (processor, startValues);

        RestoreThread thread (processor, block);
        ASSERT_TRUE (thread.startThread());
        ASSERT_TRUE (thread.waitForThreadToExit (-1));

        expectValues (parameterValues (processor), values, "nested " + std::to_string (depth) + " deep");

        if (depth < SavedState::maximumDepth)
        {
            // JUCE writes the innermost, empty element as "<a/>".
            const auto deepest = documentWith (changedChildren + juce::String::repeatedString ("<a>", depth - 1) + "<a/>"
                                               + juce::String::repeatedString ("</a>", depth - 1));
            EXPECT_EQ (textOf (thread.saved), deepest);
        }
    }
}

// Where the C library takes a character beyond ASCII for part of a name, JUCE reads it in
// names; the restore, which cannot know the locale beforehand, takes such blocks unless they
// hold more elements than it allows levels.
TEST (SavedState, NamesBeyondAsciiRestoreWhereTheLocaleAllowsThem)
{
    struct ScopedCharacterLocale
    {
        explicit ScopedCharacterLocale (const char* name) : previous (std::setlocale (LC_CTYPE, nullptr))
        {
            isSet = std::setlocale (LC_CTYPE, name) != nullptr;
        }

        ~ScopedCharacterLocale() { std::setlocale (LC_CTYPE, previous.c_str()); }

        std::string previous;
        bool isSet = false;
    };

    const ScopedCharacterLocale locale ("C.UTF-8");

    if (! locale.isSet)
        GTEST_SKIP() << "no C.UTF-8 locale here";

    const auto foreign = juce::String (juce::CharPointer_UTF8 ("<\xc3\x9c \xc3\xbc=\"1\"/>"));
    const auto text = documentWith (changedChildren + foreign);

    Processor processor;
    moveTo (processor, startValues);
    restore (processor, blockOf (text));
    expectValues (parameterValues (processor), changedValues, "restored");

    const auto saved = save (processor);
    EXPECT_EQ (textOf (saved), text);

    const auto many = documentWith (changedChildren + juce::String::repeatedString (foreign, SavedState::maximumDepth));
    restore (processor, blockOf (many));
    EXPECT_EQ (save (processor), saved);
}

// Texts that JUCE's parser and tree read without harm, however odd: they restore as JUCE
// reads them, and the block saved after restores the same.
TEST (SavedState, OddTextsRestoreAsJuceReadsThem)
{
    struct Case
    {
        std::string name;
        std::string text;
        Values expected;
        juce::String savedChildren;
    };

    const auto with = [] (const juce::String& mix) { return changedChildren.replace (param ("mix", "7.0"), mix); };
    const auto document = [] (const juce::String& children) { return documentWith (children).toStdString(); };
    const Values toyAt1 { 1.0f, 50.0f, 2000.0f, -6.0f, 7.0f, 3.0f };
    const Values mixAt5 { 25.0f, 50.0f, 2000.0f, -6.0f, 5.0f, 3.0f };
    const auto withToy = [] (const juce::String& toy) { return changedChildren.replace (param ("param_toy", "25.0"), param ("param_toy", toy)); };

    const std::vector<Case> cases {
        // JUCE's number reader stops at the first byte beyond ASCII; the value is saved as the
        // number that it reads as, since JUCE would write the decoded characters.
        { "overlong form of '/' in a value", documentBytesWithToyValue ("1\xc0\xaf"), toyAt1, withToy ("1.0") },
        { "surrogate in a value", documentBytesWithToyValue ("1\xed\xa0\x80"), toyAt1, withToy ("1.0") },
        { "beyond U+10FFFF in a value", documentBytesWithToyValue ("1\xf4\x90\x80\x80"), toyAt1, withToy ("1.0") },
        { "lone continuation byte that decodes to '2' in a value", documentBytesWithToyValue ("1\xb2"), toyAt1, withToy ("1.0") },
        { "overlong form of '2' in a value", documentBytesWithToyValue ("1\xc0\xb2"), toyAt1, withToy ("1.0") },
        // Elsewhere JUCE reads the decoded characters, and writes a character that is no
        // Unicode scalar value as a character reference.
        { "lone continuation byte 0xbc read as '<'", documentBytes ("\xbcPARAM id=\"mix\" value=\"5\"/>"), mixAt5,
          changedChildren + param ("mix", "5") },
        { "surrogate and overlong '/' in a foreign attribute", documentBytes ("<A b=\"\xed\xa0\x80\xc0\xaf\"/>"), changedValues,
          changedChildren + "<A b=\"&#55296;/\"/>" },
        // The tree reads the first of two attributes with one name; only that one is saved.
        { "repeated value attribute", document (with ("<PARAM id=\"mix\" value=\"5\" value=\"90\"/>")), mixAt5, with (param ("mix", "5")) },
        { "repeated id attribute", document (with ("<PARAM id=\"mix\" id=\"input\" value=\"5\"/>")), mixAt5, with (param ("mix", "5")) },
        { "value beside base64:value", document (with ("<PARAM id=\"mix\" value=\"5\" base64:value=\"3.AAAA\"/>")), mixAt5,
          with (param ("mix", "5")) },
        // Each lone continuation byte is a character, and a base64 digit, of its own.
        { "binary attribute with lone continuation bytes", documentBytes ("<A base64:b=\"3<\xbb\xbb\xbb.AA\xb9\"/>"), changedValues,
          changedChildren + "<A base64:b=\"3.AA9.\"/>" },
        { "repeated attribute deeper down", document (changedChildren + "<A><B x=\"1\" y=\"2\" x=\"3\"/></A>"), changedValues,
          changedChildren + "<A><B x=\"1\" y=\"2\"/></A>" },
        // The parser skips a processing instruction like white space where no text follows.
        { "processing instruction before an element", document (changedChildren + "<?pi x?> <!-- c --><PARAM id=\"mix\" value=\"5\"/>"),
          mixAt5, changedChildren + param ("mix", "5") },
        { "processing instruction before the end tag", document (changedChildren + "<?pi x?>"), changedValues, changedChildren },
        { "processing instruction inside a tag", document (with ("<PARAM <?pi?> id=\"mix\" value=\"5\"/>")), mixAt5, with (param ("mix", "5")) },
        { "processing instructions before the root element",
          "<?xml version=\"1.0\"?><?pi x?><!-- c --> <?pi y?>" + documentWith (changedChildren).substring (declaration.length()).toStdString(),
          changedValues, changedChildren },
        // Only a declaration before the root element is one.
        { "\"<!DOCTYPE\" in a comment and an attribute value",
          document (changedChildren + "<!-- <!DOCTYPE x [<!ENTITY e \"y\">]> --><A b=\"<!DOCTYPE\"/>"), changedValues,
          changedChildren + "<A b=\"&lt;!DOCTYPE\"/>" },
        // The parser reads nothing after the root element.
        { "text after the root element", document (changedChildren) + "<?pi?>text<!DOCTYPE x>&#x", changedValues, changedChildren },
    };

    for (const auto& c : cases)
    {
        Processor processor;
        moveTo (processor, startValues);
        restore (processor, blockOfBytes (c.text));
        expectValues (parameterValues (processor), c.expected, c.name);

        const auto saved = save (processor);
        EXPECT_EQ (textOf (saved), documentWith (c.savedChildren)) << c.name;

        Processor again;
        moveTo (again, startValues);
        restore (again, saved);
        expectValues (parameterValues (again), c.expected, c.name + ", saved and restored");
        EXPECT_EQ (save (again), saved) << c.name;
    }
}

TEST (SavedState, ParameterValuesInRestoredBlocks)
{
    struct Case
    {
        std::string name;
        juce::String children;
        Values expected;
        juce::String saved; // children of the next saved block
    };

    const auto with = startChildrenWith;

    const std::vector<Case> cases {
        { "beyond the range: clamped",
          with ({ { "param_toy", "150" }, { "input", "-40" }, { "param_filter", "1e9" } }),
          { 100.0f, 50.0f, 18000.0f, -24.0f, 40.0f, 3.0f },
          with ({ { "param_toy", "100.0" }, { "input", "-24.0" }, { "param_filter", "18000.0" } }) },
        { "no number: 0, clamped",
          with ({ { "param_bit", "abc" }, { "mix", "" }, { "output", "dB" } }),
          { 25.0f, 5.0f, 2000.0f, -6.0f, 0.0f, 0.0f },
          // A text that reads as the parameter's value stays as it is.
          with ({ { "param_bit", "5.0" }, { "mix", "" }, { "output", "dB" } }) },
        { "not a number: 0, clamped",
          with ({ { "param_toy", "nan" }, { "param_bit", "-NaN" }, { "param_filter", " nan" } }),
          { 0.0f, 5.0f, 100.0f, -6.0f, 40.0f, 3.0f },
          with ({ { "param_toy", "0.0" }, { "param_bit", "5.0" }, { "param_filter", "100.0" } }) },
        { "infinities: clamped",
          with ({ { "param_toy", "inf" }, { "input", "-INF" } }),
          { 100.0f, 50.0f, 2000.0f, -24.0f, 40.0f, 3.0f },
          with ({ { "param_toy", "100.0" }, { "input", "-24.0" } }) },
        { "exponents beyond any float: infinity or zero, clamped",
          with ({ { "param_toy", "1e4294967297" }, { "input", "-1e99999999999" }, { "mix", "5e-4294967297" },
                  { "param_filter", "1E0000000000003" } }),
          { 100.0f, 50.0f, 1000.0f, -24.0f, 0.0f, 3.0f },
          // Texts that read as the new value stay, with the long exponent cut short.
          with ({ { "param_toy", "100.0" }, { "input", "-24.0" }, { "mix", "5e-999" }, { "param_filter", "1E0000000000003" } }) },
        { "exponents of up to nine digits stay as written",
          with ({ { "mix", "5e-123456789" }, { "param_toy", "-1e+999999999" } }),
          { 0.0f, 50.0f, 2000.0f, -6.0f, 0.0f, 3.0f },
          with ({ { "mix", "5e-123456789" }, { "param_toy", "0.0" } }) },
        { "leading number read, then snapped",
          with ({ { "param_toy", " 12.34 %" }, { "mix", "1e1" }, { "param_filter", "1234.5" } }),
          { 12.3f, 50.0f, 1235.0f, -6.0f, 10.0f, 3.0f },
          with ({ { "param_toy", "12.30000019073486" }, { "mix", "1e1" }, { "param_filter", "1235.0" } }) },
        { "no value: the default",
          startChildren.replace (param ("mix", "40.0"), "<PARAM id=\"mix\"/>")
                       .replace (param ("param_toy", "25.0"), "<PARAM id=\"param_toy\" note=\"x\"/>"),
          { 0.0f, 50.0f, 2000.0f, -6.0f, 100.0f, 3.0f },
          startChildren.replace (param ("mix", "40.0"), param ("mix", "100.0"))
                       .replace (param ("param_toy", "25.0"), "<PARAM id=\"param_toy\" note=\"x\" value=\"0.0\"/>") },
        { "no element: the value stays and an element is appended",
          startChildren.replace (param ("mix", "40.0"), {}),
          startValues,
          startChildren.replace (param ("mix", "40.0"), {}) + param ("mix", "40.0") },
        { "only one element: the others appended in ID order",
          param ("param_toy", "12.5"),
          { 12.5f, 50.0f, 2000.0f, -6.0f, 40.0f, 3.0f },
          param ("param_toy", "12.5") + param ("input", "-6.0") + param ("mix", "40.0") + param ("output", "3.0")
              + param ("param_bit", "50.0") + param ("param_filter", "2000.0") },
        { "unknown and differently cased IDs are kept",
          param ("volume", "3") + startChildren.replace (param ("mix", "40.0"), param ("Mix", "5")),
          startValues,
          param ("volume", "3") + startChildren.replace (param ("mix", "40.0"), param ("Mix", "5")) + param ("mix", "40.0") },
        { "duplicate IDs: the later wins, both are kept",
          param ("mix", "10") + startChildren.replace (param ("mix", "40.0"), param ("mix", "90")),
          { 25.0f, 50.0f, 2000.0f, -6.0f, 90.0f, 3.0f },
          param ("mix", "10") + startChildren.replace (param ("mix", "40.0"), param ("mix", "90")) },
        { "any tag, other attributes and nested elements are kept",
          startChildren.replace (param ("param_toy", "25.0"), "<OTHER id=\"param_toy\" value=\"12.5\" note=\"&amp;\"/>")
              + "<GROUP><PARAM id=\"mix\" value=\"1\"/></GROUP>",
          { 12.5f, 50.0f, 2000.0f, -6.0f, 40.0f, 3.0f },
          startChildren.replace (param ("param_toy", "25.0"), "<OTHER id=\"param_toy\" value=\"12.5\" note=\"&amp;\"/>")
              + "<GROUP><PARAM id=\"mix\" value=\"1\"/></GROUP>" },
        { "a binary attribute that holds what it claims is kept",
          startChildren + "<A base64:b=\"3.AAAA\"/>",
          startValues,
          startChildren + "<A base64:b=\"3.AAAA\"/>" },
        { "text content is dropped",
          startChildren.replace (param ("mix", "40.0"), "<PARAM id=\"mix\" value=\"10\">ten</PARAM>"),
          { 25.0f, 50.0f, 2000.0f, -6.0f, 10.0f, 3.0f },
          startChildren.replace (param ("mix", "40.0"), param ("mix", "10")) },
    };

    for (const auto& c : cases)
    {
        Processor processor;
        moveTo (processor, startValues);
        restore (processor, blockOf (documentWith (c.children)));

        expectValues (parameterValues (processor), c.expected, c.name);
        expectValues (cachedValues (processor), c.expected, c.name + ", cached");

        const auto saved = save (processor);
        EXPECT_EQ (textOf (saved), documentWith (c.saved)) << c.name;

        // What was saved restores to the same state, here into an instance at the start values.
        Processor again;
        moveTo (again, startValues);
        restore (again, saved);
        expectValues (parameterValues (again), c.expected, c.name + ", saved and restored");
        EXPECT_EQ (save (again), saved) << c.name;
    }
}

//==============================================================================
// Runs under ThreadSanitizer too: the host may restore a state while its audio thread is
// inside processBlock.
TEST (ConcurrencyStateRestore, RestoringWhileTheAudioThreadProcesses)
{
    constexpr int blockSize = 64;
    const Values other { 60.0f, 20.0f, 500.0f, 12.0f, 70.0f, -12.0f };

    Processor processor;
    processor.prepareToPlay (48000.0, blockSize);

    moveTo (processor, other);
    const auto otherBlock = save (processor);
    const auto defaultBlock = blockOf (defaultText);

    std::atomic<bool> stop { false };
    std::atomic<int> blocksProcessed { 0 };
    std::atomic<bool> allFinite { true };

    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (1);

        while (! stop.load())
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, random.nextFloat() * 0.5f - 0.25f);

            processor.processBlock (buffer, midi);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (channel, i)))
                        allFinite = false;

            ++blocksProcessed;
        }
    });

    // Keep restoring until the audio thread has run many blocks alongside.
    for (int round = 0; round < 200 || blocksProcessed.load() < 200; ++round)
    {
        restore (processor, round % 2 == 0 ? defaultBlock : otherBlock);
        EXPECT_EQ (save (processor).getSize(), (round % 2 == 0 ? defaultBlock : otherBlock).getSize());
    }

    restore (processor, otherBlock);
    stop = true;
    audioThread.join();

    EXPECT_TRUE (allFinite.load());

    // The last restore reaches the units with the next block.
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    expectValues (cachedValues (processor), other, "after the last restore");

    for (const auto& unit : processor.getChannelStates())
    {
        EXPECT_FLOAT_EQ (unit.filter.getCutoffFrequency(), 500.0f);
        EXPECT_FLOAT_EQ (unit.inputGain.getGainDecibels(), 12.0f);
        EXPECT_FLOAT_EQ (unit.outputGain.getGainDecibels(), -12.0f);
    }
}
