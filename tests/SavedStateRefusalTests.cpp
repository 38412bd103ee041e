#include "SavedStateTestSupport.h"

#include "SavedState.h"

#include <clocale>

// Blocks that JUCE's parser or tree must not be given (it would read past the end, never
// return, expand or allocate without bound, nest too deep, or save a name cut short) are
// refused and change nothing; odd texts that JUCE reads without harm, flat blocks of any
// length and names beyond ASCII where the locale takes them are restored.

using namespace SavedStateBlocks;
using namespace SavedStateTestSupport;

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

TEST (SavedState, AFlatBlockRestoresWhateverItsLength)
{
    // Far more elements than any depth could allow, none naming a parameter: the restore
    // keeps them, the next save writes them back, and that block restores again.
    juce::String foreign;

    for (int i = 0; i < 5000; ++i)
        foreign << "<FOREIGN n=\"" << i << "\"/>";

    const auto text = documentWith (changedChildren + foreign);

    Processor processor;
    expectRestoredAndSavedAgain (processor, blockOf (text), changedValues, text, "5000 foreign elements");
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
        expectRestoredAndSavedAgain (processor, blockOfBytes (c.text), c.expected, documentWith (c.savedChildren), c.name);
    }
}
