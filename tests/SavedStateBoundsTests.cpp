#include "SavedStateTestSupport.h"

#include "SavedState.h"

// The bounds within which a block is taken: blocks beyond one, and "base64:" sizes that JUCE
// would allocate blindly, are refused and change nothing; a block at each bound is taken, and
// the block saved after it is taken again by a new instance. Nesting is safe on a small stack,
// and a block with a name beyond ASCII is read alike in every locale.

using namespace SavedStateBlocks;
using namespace SavedStateTestSupport;

namespace
{
    // Elements "a", nested as deep as the bound allows below the root and then flat, whose
    // levels add up to the sum given (at least 5).
    std::string elementsWithLevelSum (int sum)
    {
        const auto chainDepth = SavedState::maximumDepth - 1;
        const auto chainSum = (2 + SavedState::maximumDepth) * chainDepth / 2;
        std::string elements;

        for (; sum - chainSum >= 5; sum -= chainSum)
            elements += repeated ("<a>", chainDepth - 1) + "<a/>" + repeated ("</a>", chainDepth - 1);

        if (sum % 2 != 0)
        {
            elements += "<a><a/></a>";
            sum -= 5;
        }

        return elements + repeated ("<a/>", sum / 2);
    }

    // Foreign elements "A" with the given count of distinct attribute names, "n0", "n1" and so
    // on, as many on each as the bound allows.
    std::string elementsWithNames (int count)
    {
        std::string elements;

        for (int i = 0; i < count; ++i)
        {
            if (i % SavedState::maximumAttributesPerElement == 0)
                elements += i == 0 ? "<A" : "/><A";

            elements += " n" + std::to_string (i) + "=\"\"";
        }

        return elements + "/>";
    }
} // namespace

TEST (SavedState, BlocksThatHarmedAHostAreRefused)
{
    expectNothingChanges ({
        wholeBlock ("a binary size beyond 64 bits: allocation failed, throwing out of the restore", Harmful::sizeBeyond64Bits()),
        wholeBlock ("a binary size with a sign: 400 MB allocated", Harmful::signedSize()),
        wholeBlock ("160000 '&' without ';': seconds of searching", Harmful::ampersands()),
        wholeBlock ("60000 attributes: seconds to read and to save", Harmful::manyAttributes()),
    });
}

TEST (SavedState, BinarySizesArePlainDigitsThatTheirCharactersHold)
{
    const auto withBinary = [] (const std::string& value)
    {
        return blockOf (documentWith (startChildren + "<A base64:b=\"" + juce::String (value) + "\"/>"));
    };

    // Each character from '+' to 'z' after the '.' holds six bits.
    expectAcceptance ({
        { "3 bytes in 4 characters", withBinary ("3.AAAA"), true },
        { "nothing", withBinary ("0."), true },
        { "leading zeros", withBinary ("0003.AAAA"), true },
        { "1 byte in 2 characters", withBinary ("1.AA"), true },
        { "2 bytes in 3 characters", withBinary ("2.AAA"), true },
        { "characters that hold nothing are skipped", withBinary ("3.A A\xc3\xa9" "A~A"), true },
        { "ten digits", withBinary ("0000000003.AAAA"), true },
        { "no '.': a text", withBinary ("+3 AAAA"), true },
        { "a sign", withBinary ("+3.AAAA"), false },
        { "a minus sign", withBinary ("-1."), false },
        { "white space before", withBinary (" 3.AAAA"), false },
        { "white space after", withBinary ("3 .AAAA"), false },
        { "no digits", withBinary (".AAAA"), false },
        { "eleven digits", withBinary ("00000000003.AAAA"), false },
        { "3 bytes in 3 characters", withBinary ("3.AAA"), false },
        { "3 bytes in 3 characters and others", withBinary ("3.A A\xc3\xa9" "A~"), false },
        { "2000000000 bytes in 4 characters", withBinary ("2000000000.AAAA"), false },
        { "a digit beyond ASCII", withBinary ("\xd9\xa3.AAAA"), false },
    });
}

TEST (SavedState, EachBoundHoldsForTheBlockSavedNext)
{
    using namespace SavedState;

    // Blocks of Mix at 7 and foreign elements, without the other parameters, which the restore
    // appends: they count towards the bounds too.
    const auto mix = param ("mix", "7.0");
    const auto appended = startChildren.replace (param ("mix", "40.0"), {});

    // The root and the six parameters' elements.
    constexpr int levelsOfOwnElements = 1 + 6 * 2;

    struct Case
    {
        std::string name;
        std::string atTheBound, beyond;
    };

    const std::vector<Case> cases {
        { "depth", repeated ("<a>", maximumDepth - 2) + "<a/>" + repeated ("</a>", maximumDepth - 2),
          repeated ("<a>", maximumDepth - 1) + "<a/>" + repeated ("</a>", maximumDepth - 1) },
        { "attributes of an element", elementWithAttributes (maximumAttributesPerElement), elementWithAttributes (maximumAttributesPerElement + 1) },
        // "PARAMETERS" and "A" are names too.
        { "names", elementsWithNames (maximumNames - 2), elementsWithNames (maximumNames - 1) },
        { "levels added up", elementsWithLevelSum (maximumLevelSum - levelsOfOwnElements),
          elementsWithLevelSum (maximumLevelSum - levelsOfOwnElements + 1) },
    };

    for (const auto& c : cases)
    {
        const auto children = mix + juce::String::fromUTF8 (c.atTheBound.data(), static_cast<int> (c.atTheBound.size()));

        Processor processor;
        expectRestoredAndSavedAgain (processor, blockOf (documentWith (children)), changedValues, documentWith (children + appended),
                                     c.name + " at the bound");

        expectNothingChanges ({ wholeBlock (c.name + " beyond the bound", blockOf (documentWith (mix + juce::String (c.beyond)))) });
    }

    // The parameters' tree adds "value" to a parameter's element that lacks it, here to the
    // element of Mix, which takes its default.
    const auto withoutValue = elementWithAttributes (maximumAttributesPerElement - 1, "PARAM id=\"mix\"");
    const auto withValue = withoutValue.substr (0, withoutValue.size() - 2) + " value=\"100.0\"/>";
    Processor processor;
    expectRestoredAndSavedAgain (processor, blockOf (documentWith (juce::String (withoutValue))),
                                 { 25.0f, 50.0f, 2000.0f, -6.0f, 100.0f, 3.0f }, documentWith (juce::String (withValue) + appended),
                                 "a parameter's element at the bound of attributes, without a value");
}

TEST (SavedState, AFlatBlockOfThousandsOfElementsRestores)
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

    const std::vector<AcceptanceCase> cases {
        { "at the deepest level allowed", nested (SavedState::maximumDepth - 1), true },
        { "one level deeper", nested (SavedState::maximumDepth), false },
        // Deep enough to overflow a recursive reader's stack.
        { "nested 100000 deep", nested (100000), false },
        // Not nesting at all.
        { "'<' in a comment, CDATA and a processing instruction",
          blockOf (documentWith (startChildren + "<!--" + juce::String::repeatedString ("<a>", 5000) + "--><?pi "
                                 + juce::String::repeatedString ("<a>", 5000) + "?><A><![CDATA[" + juce::String::repeatedString ("<a>", 5000)
                                 + "]]></A>")),
          true },
    };

    expectAcceptance (cases);
}

// A host may restore on a thread with a small stack. The reader refuses deep blocks without
// recursion, and a block at the deepest level allowed restores and saves.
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

// Names beyond ASCII are XML names whatever the C library's locale, which hosts set as they
// please: such a block restores, and the block saved after it restores again, in every locale.
TEST (SavedState, NamesBeyondAsciiRestoreInEveryLocale)
{
    for (const auto* name : { "C", "C.UTF-8" })
    {
        const ScopedCharacterLocale locale (name);

        if (! locale.isSet)
        {
            ADD_FAILURE() << "no locale " << name << " here";
            continue;
        }

        const Values mixAt60 { 25.0f, 50.0f, 2000.0f, -6.0f, 60.0f, 3.0f };
        Processor processor;
        moveTo (processor, startValues);
        restore (processor, blockOfBytes (Harmful::nameBeyondAsciiText));
        expectValues (parameterValues (processor), mixAt60, name);

        const auto saved = save (processor);
        Processor again;
        moveTo (again, startValues);
        restore (again, saved);
        expectValues (parameterValues (again), mixAt60, std::string (name) + ", saved and restored");
        EXPECT_EQ (save (again), saved) << name;

        // A foreign element with names beyond ASCII, saved as it was.
        const auto foreign = juce::String (juce::CharPointer_UTF8 ("<\xc3\x9c \xc3\xbc=\"1\"/>"));
        const auto text = documentWith (changedChildren + foreign);
        expectRestoredAndSavedAgain (processor, blockOf (text), changedValues, text, name);
    }
}
