/*
 * Pins down the processor's saved-state format and restore rules by writing and hand-building
 * blocks, restoring them into fresh Processor instances and comparing four things: the parameter
 * values, the cached values, the listener notifications and the exact text of the next save. Most
 * tests are tables of cases, and each case gets its own processor so no state carries from one
 * case to the next. The root-tag test is the exception: it restores several blocks into one
 * instance in a set order, because it checks what an earlier restore leaves behind for later ones.
 * The locale test relies on ScopedCharacterLocale putting LC_CTYPE back when each loop pass ends.
 */
#include "SavedStateTestSupport.h"

#include <tuple>

// How the processor's state is saved (the exact block, the value texts) and the rules by which
// a block is restored: which blocks are read, what their root tag, length field and parameter
// elements do, and what the next save writes after a restore.

using namespace SavedStateBlocks;
using namespace SavedStateTestSupport;

TEST (SavedState, NewInstanceSavesTheExactDefaultBlock)
{
    Processor processor;

    // Checking the text length first makes a change to defaultText show up here, before the framed
    // comparison below.
    ASSERT_EQ (defaultText.getNumBytesAsUTF8(), 272u);
    const auto expected = blockWithLength (bytesOf (defaultText), 272);
    // 281 is the 272 text bytes plus 9 more: four magic bytes, the 32-bit length at offset 4, and
    // the one byte blockWithLength adds after the text by default.
    ASSERT_EQ (expected.getSize(), 281u);

    // Whatever the block held before goes.
    juce::MemoryBlock block (1000, false);
    // Pre-filling 1000 bytes of 0xaa makes any leftover byte or size show, since the save must
    // replace the block's whole contents.
    block.fillWith (0xaa);
    processor.getStateInformation (block);

    EXPECT_EQ (block, expected) << textOf (block);
    // The length field, read little-endian at offset 4, counts only the text (272), not the byte
    // that follows it.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (block.getData(), 4)), 272u);

    juce::MemoryBlock programBlock;
    // A host that asks for the program state gets the same bytes as the full state.
    processor.getCurrentProgramStateInformation (programBlock);
    EXPECT_EQ (programBlock, expected);
}

TEST (SavedState, ValuesAreWrittenAsTheirFloatWidenedToDouble)
{
    // defaultText is the parameter's text in the default block, and savedText is what the block
    // must hold after the value is set.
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
        // The value passes through the normalised 0..1 form as a host's would, and that trip can
        // move the float slightly. Input -0.1f is saved as -0.1000003814697266, and output -6.3f
        // as -6.299999237060547, rather than each literal's own widening.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (c.value));

        // Nothing but that one value differs from the default block.
        const auto expected = defaultText.replace (param (c.id, c.defaultText), param (c.id, c.savedText));
        const auto block = save (processor);

        EXPECT_EQ (textOf (block), expected) << c.id << " at " << c.value;
        // The size is the text plus the same 9 framing bytes as in 281 = 272 + 9.
        EXPECT_EQ (block.getSize(), static_cast<size_t> (expected.getNumBytesAsUTF8()) + 9);
    }
}

TEST (SavedState, RoundTripRestoresEveryParameterAndNotifiesEachChange)
{
    Processor source;
    // Values are in host order: toy 12.3, bit 33.3, filter 1000, input -6.3, mix 2.5, output 23.9,
    // and every one differs from its default.
    moveTo (source, { 12.3f, 33.3f, 1000.0f, -6.3f, 2.5f, 23.9f });
    const auto sourceValues = parameterValues (source);
    const auto block = save (source);

    Processor target;
    // The recorder is attached to the target only, just before the restore, so it notes only the
    // changes the restore causes.
    ChangeRecorder recorder (target.apvts);
    restore (target, block);

    // The restored instance must save the very bytes it was given.
    EXPECT_EQ (save (target), block) << textOf (save (target));
    expectValues (parameterValues (target), sourceValues, "restored");
    expectValues (cachedValues (target), sourceValues, "cached after restore");
    // Sorting removes the notification order from the check, which then only asks that each of the
    // six IDs appears once.
    recorder.changed.sort (false);
    EXPECT_EQ (recorder.changed.joinIntoString (" "), "input mix output param_bit param_filter param_toy");

    // And the default block brings every one of them back.
    recorder.changed.clear();
    restore (target, blockOf (defaultText));

    expectValues (parameterValues (target), defaults, "defaults restored");
    expectValues (cachedValues (target), defaults, "cached after defaults");
    // All six values differ from their defaults, so restoring the default block must announce six
    // changes.
    EXPECT_EQ (recorder.changed.size(), 6);
    EXPECT_EQ (textOf (save (target)), defaultText);
}

TEST (SavedState, RejectedBlocksChangeNothing)
{
    const auto good = blockOf (defaultText);
    // The lambda takes the block by value, so good is never altered and each case patches its own
    // copy.
    const auto withBytes = [] (juce::MemoryBlock block, size_t offset, std::initializer_list<juce::uint8> bytes)
    {
        // copyFrom overwrites the bytes at offset; it does not insert them, so the block's size
        // stays the same.
        block.copyFrom (bytes.begin(), static_cast<int> (offset), bytes.size());
        return block;
    };

    // The first two cases hand setStateInformation a size directly: an empty block, and a good
    // block with size -1.
    std::vector<RefusalCase> cases {
        { "no bytes at all", {}, 0 },
        { "negative size", good, -1 },
        wholeBlock ("magic VC2?", withBytes (good, 3, { '?' })),
        wholeBlock ("length field 0", withBytes (good, 4, { 0, 0, 0, 0 })),
        wholeBlock ("length field 0xFFFFFFFF", withBytes (good, 4, { 0xff, 0xff, 0xff, 0xff })),
        wholeBlock ("length field 0x80000000", withBytes (good, 4, { 0, 0, 0, 0x80 })),
        wholeBlock ("text that is not XML", blockOf ("this is not XML")),
        wholeBlock ("empty text", blockOf ("")),
        wholeBlock ("declaration only", blockOf (declaration)),
        wholeBlock ("no end tag", blockOf (defaultText.upToLastOccurrenceOf ("</", false, false))),
        wholeBlock ("unclosed attribute", blockOf (documentWith ("<PARAM id=\"mix\" value=\"5/>"))),
        wholeBlock ("root STATE", blockOf (documentWith (changedChildren, "STATE"))),
        wholeBlock ("root PARAMETERSX", blockOf (documentWith (changedChildren, "PARAMETERSX"))),
        wholeBlock ("root with a namespace", blockOf (documentWith (changedChildren, "x:PARAMETERS"))),
        wholeBlock ("a lone continuation byte, not UTF-8", blockOfBytes (documentBytesWithToyValue ("1\x80"))),
    };

    // Sizes 1 to 8 stop inside the 8-byte header, or right at its end, so no text is ever handed
    // over.
    for (int size = 1; size <= 8; ++size)
        cases.push_back ({ std::to_string (size) + " bytes", good, size });

    // For each case, values, cached values and the next save must equal those before the call, and
    // no listener may hear a change.
    expectNothingChanges (cases);
}

TEST (SavedState, RootTagIsComparedIgnoringCaseAndKeptAsStored)
{
    Processor processor;

    // Accepted, and from then on the tree's type is the stored tag.
    const auto lowerCase = documentWith (startChildren, "parameters");
    // The lower-case root is accepted and becomes the tree's type, so the next save writes
    // "parameters" back unchanged.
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

    // A STATE root is refused, so the values and the stored tag from the mixed-case block stay,
    // and the save equals mixedCase.
    restore (processor, blockOf (documentWith (param ("mix", "7"), "STATE")));
    EXPECT_EQ (textOf (save (processor)), mixedCase);
}

TEST (SavedState, LengthFieldIsCutToTheBytesPresentAndTextEndsAtAZeroByte)
{
    // Built from startChildren, so an accepted block gives startValues and a refused one leaves
    // the defaults.
    const auto text = documentWith (startChildren);
    const auto length = static_cast<juce::uint32> (text.getNumBytesAsUTF8());
    const auto textThen = [&text] (const char* tail, size_t tailSize)
    {
        auto bytes = bytesOf (text);
        bytes.append (tail, tailSize);
        return bytes;
    };

    auto zeroInsideAnElement = bytesOf (text);
    // This zero byte takes the place of the first letter of "mix", so the text ends in the middle
    // of an element.
    zeroInsideAnElement[static_cast<size_t> (text.indexOf ("mix"))] = 0;

    // A length past the block is cut to the bytes present, and bytes beyond the counted length are
    // ignored. Counting the trailing 0xff 0xfe (length + 2) makes the block refused, and cutting
    // even the end tag's last '>' (length - 1) does too.
    const std::vector<AcceptanceCase> cases {
        { "length beyond the block", blockWithLength (bytesOf (text), length + 100), true },
        { "largest length", blockWithLength (bytesOf (text), 0x7fffffff), true },
        { "length beyond the block, no zero byte", blockWithLength (bytesOf (text), length + 100, false), true },
        { "exact length, no zero byte", blockWithLength (bytesOf (text), length, false), true },
        { "bytes after the counted text are ignored", blockWithLength (textThen ("\xff\xfe", 2), length, false), true },
        { "the same bytes counted", blockWithLength (textThen ("\xff\xfe", 2), length + 2, false), false },
        { "text ends at a zero byte", blockWithLength (textThen ("\0\xff<", 3), length + 3), true },
        { "length cuts the end tag's '>'", blockWithLength (bytesOf (text), length - 1), false },
        { "length cuts the whole end tag", blockWithLength (bytesOf (text), length - 13), false },
        { "length cuts inside an element", blockWithLength (bytesOf (text), length - 30), false },
        { "zero byte inside an element", blockWithLength (zeroInsideAnElement, length), false },
    };

    expectAcceptance (cases);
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

    // Each call takes pairs of ID and value text placed among the start children.
    const auto with = startChildrenWith;

    // A worked example is "leading number read, then snapped": " 12.34 %" reads as 12.34 and snaps
    // to 12.3, saved as its float widened; "1234.5" becomes 1235; "1e1" reads as 10 and keeps its
    // text. In "no number", "abc" reads as 0 and clamps to 5.0, so its text is rewritten, while
    // mix "" reads as 0 within range and stays as written.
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
        // The tree reads the first of two attributes that name one property, and the next save
        // would write the last.
        { "a value beside base64:value: the first stays",
          startChildren.replace (param ("mix", "40.0"), "<PARAM id=\"mix\" value=\"5\" base64:value=\"3.AAAA\"/>"),
          { 25.0f, 50.0f, 2000.0f, -6.0f, 5.0f, 3.0f },
          startChildren.replace (param ("mix", "40.0"), param ("mix", "5")) },
        { "base64:value beside a value: the first stays, a binary value that reads as 0",
          startChildren.replace (param ("mix", "40.0"), "<PARAM id=\"mix\" base64:value=\"3.AAAA\" value=\"5\"/>"),
          { 25.0f, 50.0f, 2000.0f, -6.0f, 0.0f, 3.0f },
          startChildren.replace (param ("mix", "40.0"), "<PARAM id=\"mix\" base64:value=\"3.AAAA\"/>") },
        { "a binary attribute that holds what it claims is kept",
          startChildren + "<A base64:b=\"3.AAAA\"/>",
          startValues,
          startChildren + "<A base64:b=\"3.AAAA\"/>" },
        { "text content is dropped",
          startChildren.replace (param ("mix", "40.0"), "<PARAM id=\"mix\" value=\"10\">ten</PARAM>"),
          { 25.0f, 50.0f, 2000.0f, -6.0f, 10.0f, 3.0f },
          startChildren.replace (param ("mix", "40.0"), param ("mix", "10")) },
    };

    // expectRestoredAndSavedAgain moves each processor to startValues first, so an element missing
    // from a block leaves its start value, as the "no element" case expects.
    for (const auto& c : cases)
    {
        Processor processor;
        expectRestoredAndSavedAgain (processor, blockOf (documentWith (c.children)), c.expected, documentWith (c.saved), c.name);
        // The cached copies must follow the restore as well as the parameters do.
        expectValues (cachedValues (processor), c.expected, c.name + ", cached");
    }
}

// JUCE's number reader skips leading white space as the C library's locale judges it, so a
// value that begins with a space beyond ASCII reads as 5 in one process and as 0 in another.
// It is saved as the number that it read as.
TEST (SavedState, ValuesBeyondAsciiAreSavedAsTheNumberThatTheyReadAs)
{
    const auto emSpaceThen5 = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x83" "5"));

    // Each entry gives a locale, the mix value the block must read as under it, and the text the
    // next save writes.
    for (const auto& [locale, mix, savedMix] : { std::tuple { "C.UTF-8", 5.0f, "5.0" }, std::tuple { "C", 0.0f, "0.0" } })
    {
        // The previous LC_CTYPE comes back when this object is destroyed at the end of each pass,
        // so later tests are not run under this locale.
        const ScopedCharacterLocale scoped (locale);

        // A locale the system lacks is reported as a failure, not skipped silently, and the loop
        // moves on to the next one.
        if (! scoped.isSet)
        {
            ADD_FAILURE() << "no locale " << locale << " here";
            continue;
        }

        // A fresh processor per locale keeps the first pass's restored value out of the second.
        Processor processor;
        expectRestoredAndSavedAgain (processor, blockOf (documentWith (startChildrenWith ({ { "mix", emSpaceThen5 } }))),
                                     { 25.0f, 50.0f, 2000.0f, -6.0f, mix, 3.0f }, documentWith (startChildrenWith ({ { "mix", savedMix } })),
                                     locale);
    }
}
