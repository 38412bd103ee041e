#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>

// The fuzzer's own model of JUCE's XML parser, independent of the processor's code: the fuzzer
// checks the restore against it.
namespace StateFuzzer
{
    // A model of juce::XmlDocument, written from its source, that parses a text without
    // building anything and finds where JUCE's parser would fail badly on it. It steps through
    // the bytes with a cursor of its own that behaves like JUCE's CharPointer_UTF8 (a lead byte
    // announces its length, continuation bytes carry six bits, a lone continuation byte reads
    // as its low bits) and that notes any read beyond the end of the text it parses; it notes
    // any pass of the children loop that ends where it began and any pass of the quoted
    // string loop that begins where an earlier one did (the parser would run them for ever), a
    // document type declaration, and elements nested deeper than the limit. It
    // recurses like the parser, down to the limit.
    //
    // Used on one thread, for one text.
    class XmlParserModel
    {
    public:
        // The processor's limit, stated here on its own.
        static constexpr int maximumDepth = 256;

        explicit XmlParserModel (std::string textToParse) : text (std::move (textToParse)) {}

        void parse()
        {
            if (byte (0) == 0)
                return; // "not enough input"

            if (! parseHeader())
                return;

            if (compareUpTo (input, "<!DOCTYPE") == 0)
            {
                harmful = true;
                return;
            }

            rootParsed = readNextElement (0) && ! errorOccurred;
        }

        bool harmful = false;         // reads beyond the text, never returns, or reads a DTD
        bool tooDeep = false;
        bool savedCutShort = false;   // a name that JUCE's writer would write cut short
        bool rootParsed = false;      // the parser returns an element
        bool dependsOnLocale = false; // asked the C library about a character beyond ASCII
        int depth = 0;                // of the elements created

    private:
        std::string text; // without its terminating zero, which byte() supplies
        size_t input = 0;
        bool outOfData = false, errorOccurred = false;

        bool stopped() const { return harmful || tooDeep; }

        //==============================================================================
        uint8_t byte (size_t i)
        {
            if (i < text.size())
                return static_cast<uint8_t> (text[i]);

            if (i > text.size())
                harmful = true; // beyond the terminating zero

            return 0;
        }

        static bool isContinuation (uint8_t b) { return (b & 0xc0) == 0x80; }

        // The number of bytes that a lead byte announces after itself.
        static int extraBytes (uint8_t b) { return b >= 0xf0 ? 3 : b >= 0xe0 ? 2 : b >= 0xc0 ? 1 : 0; }

        // CharPointer_UTF8::operator*
        juce::juce_wchar charAt (size_t i)
        {
            const auto lead = byte (i);

            if (lead < 0x80)
                return lead;

            const auto extra = extraBytes (lead);
            uint32_t c = lead & (0x7fu >> extra);

            for (int k = 1; k <= extra; ++k)
            {
                const auto b = byte (i + static_cast<size_t> (k));

                if (! isContinuation (b))
                    break;

                c = (c << 6) | (b & 0x3fu);
            }

            return static_cast<juce::juce_wchar> (c);
        }

        // CharPointer_UTF8::operator++: steps over as many bytes as the lead announces.
        size_t next (size_t i)
        {
            const auto lead = byte (i);
            return i + 1 + static_cast<size_t> (lead >= 0x80 ? extraBytes (lead) : 0);
        }

        // CharPointer_UTF8::getAndAdvance: steps over the continuation bytes that follow.
        juce::juce_wchar getAndAdvance (size_t& i)
        {
            const auto c = charAt (i);
            const auto extra = byte (i) >= 0x80 ? extraBytes (byte (i)) : 0;
            ++i;

            for (int k = 0; k < extra && isContinuation (byte (i)); ++k)
                ++i;

            return c;
        }

        // CharPointer_UTF8::operator--: back over up to four continuation bytes.
        void back (size_t& i)
        {
            for (int count = 0;;)
            {
                if (i == 0)
                {
                    harmful = true;
                    return;
                }

                --i;

                if (! isContinuation (byte (i)) || ++count >= 4)
                    return;
            }
        }

        size_t advance (size_t i, int numChars)
        {
            while (--numChars >= 0 && ! stopped())
                i = next (i);

            return i;
        }

        juce::juce_wchar charAt (size_t i, int offset) { return charAt (advance (i, offset)); }

        // CharacterFunctions::compareUpTo against the whole of an ASCII word.
        int compareUpTo (size_t i, std::string_view word)
        {
            for (const auto w : word)
            {
                const auto c = getAndAdvance (i);

                if (c != static_cast<juce::juce_wchar> (w))
                    return 1;
            }

            return 0;
        }

        // CharacterFunctions::indexOf: stops at a character that reads as zero.
        int indexOf (size_t i, std::string_view word)
        {
            for (int index = 0; ! stopped(); ++index)
            {
                if (compareUpTo (i, word) == 0)
                    return index;

                if (getAndAdvance (i) == 0)
                    return -1;
            }

            return -1;
        }

        // CharacterFunctions::indexOfChar: stops only at the terminating zero.
        int indexOfChar (size_t i, juce::juce_wchar c)
        {
            for (int index = 0; byte (i) != 0 && ! stopped(); ++index)
                if (getAndAdvance (i) == c)
                    return index;

            return -1;
        }

        bool isWhitespace (juce::juce_wchar c)
        {
            if (c >= 0x80 || (c >= 0x1c && c <= 0x1f))
                dependsOnLocale = true;

            return juce::CharacterFunctions::isWhitespace (c);
        }

        bool isIdentifierChar (juce::juce_wchar c)
        {
            // XmlIdentifierChars' table below 160, where only ASCII characters qualify.
            if (c < 160)
                return c < 128 && (std::isalnum (static_cast<int> (c)) != 0 || c == '_' || c == '-' || c == ':' || c == '.');

            dependsOnLocale = true;
            return juce::CharacterFunctions::isLetterOrDigit (c);
        }

        // Names only. JUCE's writer writes as many of a name's bytes as its shortest UTF-8 takes.
        size_t findEndOfToken (size_t i)
        {
            for (juce::juce_wchar c; ! stopped() && isIdentifierChar (c = charAt (i));)
            {
                const auto shortest = c < 0x80 ? 1u : c < 0x800 ? 2u : c < 0x10000 ? 3u : 4u;
                const auto following = next (i);

                if (following - i != shortest)
                    savedCutShort = true;

                i = following;
            }

            return i;
        }

        juce::juce_wchar readNextChar()
        {
            const auto c = getAndAdvance (input);

            if (c == 0)
            {
                outOfData = true;
                back (input);
            }

            return c;
        }

        // Steps over an opening of openingLength characters and on past the first `closing`
        // after it; where none follows, the parser is out of data: false.
        bool skipPast (int openingLength, std::string_view closing)
        {
            input = advance (input, openingLength);
            const auto close = indexOf (input, closing);

            if (close < 0)
            {
                outOfData = true;
                return false;
            }

            input = advance (input, close + static_cast<int> (closing.size()));
            return true;
        }

        // XmlDocument::setLastError: an error that the parser carries on after clears the flag.
        void setError (bool carryOn = false) { errorOccurred = ! carryOn; }

        //==============================================================================
        void skipNextWhiteSpace()
        {
            while (! stopped())
            {
                while (! stopped() && isWhitespace (charAt (input)))
                    input = next (input);

                if (byte (input) == 0)
                {
                    outOfData = true;
                    return;
                }

                if (charAt (input) == '<' && charAt (input, 1) == '!' && charAt (input, 2) == '-' && charAt (input, 3) == '-')
                {
                    if (skipPast (4, "-->"))
                        continue;

                    return;
                }

                if (charAt (input) == '<' && charAt (input, 1) == '?')
                {
                    if (skipPast (2, "?>"))
                        continue;

                    return;
                }

                return;
            }
        }

        // False for a declaration without its end: the parser returns nothing.
        bool parseHeader()
        {
            skipNextWhiteSpace();

            if (compareUpTo (input, "<?xml") == 0)
            {
                auto end = input;

                while (compareUpTo (end, "?>") != 0 && byte (end) != 0 && ! stopped())
                    end = next (end);

                if (byte (end) == 0)
                    return false;

                input = advance (end, 2);
                skipNextWhiteSpace();
            }

            return true;
        }

        // True when an element was created.
        bool readNextElement (int level)
        {
            skipNextWhiteSpace();

            if (stopped() || outOfData || charAt (input) != '<')
                return false;

            input = next (input);
            auto endOfToken = findEndOfToken (input);

            if (endOfToken == input)
            {
                skipNextWhiteSpace();
                endOfToken = findEndOfToken (input);

                if (endOfToken == input)
                {
                    setError();
                    return false;
                }
            }

            if (level + 1 > maximumDepth)
            {
                tooDeep = true;
                return false;
            }

            depth = std::max (depth, level + 1);
            input = endOfToken;

            while (! stopped())
            {
                skipNextWhiteSpace();
                const auto c = charAt (input);

                if (c == '/' && charAt (input, 1) == '>')
                {
                    input = advance (input, 2);
                    break;
                }

                if (c == '>')
                {
                    input = next (input);
                    readChildElements (level + 1);
                    break;
                }

                if (isIdentifierChar (c))
                {
                    input = findEndOfToken (input);
                    skipNextWhiteSpace();

                    if (readNextChar() != '=')
                    {
                        setError();
                        break;
                    }

                    skipNextWhiteSpace();
                    const auto quote = charAt (input);

                    if (quote == '"' || quote == '\'')
                    {
                        readQuotedString();
                        continue;
                    }
                }
                else if (! outOfData)
                {
                    setError();
                }

                break;
            }

            return true;
        }

        void readQuotedString()
        {
            const auto quote = readNextChar();
            std::set<size_t> passStarts;

            while (! outOfData && ! stopped())
            {
                // The parser's state here is its position: at a position seen before it loops.
                if (! passStarts.insert (input).second)
                {
                    harmful = true;
                    return;
                }

                const auto c = readNextChar();

                if (c == quote)
                    break;

                back (input);

                if (c == '&')
                {
                    readEntity();
                    continue;
                }

                for (;;)
                {
                    const auto character = charAt (input);

                    if (character == quote)
                    {
                        input = next (input);
                        return;
                    }

                    if (character == '&' || stopped())
                        break;

                    if (character == 0)
                    {
                        setError();
                        outOfData = true;
                        break;
                    }

                    input = next (input);
                }
            }
        }

        void readChildElements (int level)
        {
            while (! stopped())
            {
                const auto passStart = input;
                const auto preWhitespaceInput = input;
                skipNextWhiteSpace();

                if (outOfData)
                {
                    setError();
                    return;
                }

                if (charAt (input) == '<')
                {
                    const auto c1 = charAt (input, 1);

                    if (c1 == '/')
                    {
                        const auto close = indexOfChar (input, '>');

                        if (close >= 0)
                            input = advance (input, close + 1);

                        return;
                    }

                    if (c1 == '!' && compareUpTo (advance (input, 2), "[CDATA[") == 0)
                    {
                        input = advance (input, 9);

                        for (;;)
                        {
                            if (charAt (input) == 0 || stopped())
                            {
                                setError();
                                outOfData = true;
                                break;
                            }

                            if (charAt (input) == ']' && charAt (input, 1) == ']' && charAt (input, 2) == '>')
                            {
                                input = advance (input, 3);
                                break;
                            }

                            input = next (input);
                        }
                    }
                    else if (! readNextElement (level))
                    {
                        return;
                    }
                }
                else
                {
                    input = preWhitespaceInput;

                    if (! readText (level))
                        return;
                }

                if (input == passStart && ! outOfData)
                {
                    harmful = true; // the next pass would be the same
                    return;
                }
            }
        }

        // False where readChildElements returns.
        bool readText (int level)
        {
            while (! stopped())
            {
                const auto c = charAt (input);

                if (c == '<')
                {
                    if (charAt (input, 1) == '!' && charAt (input, 2) == '-' && charAt (input, 3) == '-')
                    {
                        if (skipPast (4, "-->"))
                            continue;

                        setError();
                        return false;
                    }

                    return true;
                }

                if (c == 0)
                {
                    setError();
                    outOfData = true;
                    return false;
                }

                if (c == '&')
                {
                    const auto entity = readEntity();

                    if (entity.size() > 1 && entity[0] == '<')
                        parseEntity (entity, level);

                    continue;
                }

                for (; ! stopped(); input = next (input))
                {
                    const auto nextChar = charAt (input);

                    if (nextChar == '\r' && charAt (input, 1) == '\n')
                        continue;

                    if (nextChar == '<' || nextChar == '&')
                        break;

                    if (nextChar == 0)
                    {
                        setError();
                        outOfData = true;
                        return false;
                    }
                }
            }

            return false;
        }

        // The elements of an entity's text, read in place of the reference.
        void parseEntity (const std::string& entity, int level)
        {
            auto oldText = std::exchange (text, entity);
            const auto oldInput = std::exchange (input, 0);
            const auto oldOutOfData = std::exchange (outOfData, false);

            while (! stopped() && readNextElement (level))
            {
            }

            text = std::move (oldText);
            input = oldInput;
            outOfData = oldOutOfData;
        }

        // CharPointer_UTF8::write
        static void append (std::string& s, uint32_t c)
        {
            if (c < 0x80)
            {
                s += static_cast<char> (c);
                return;
            }

            const auto extra = c >= 0x10000 ? 3 : c >= 0x800 ? 2 : 1;
            s += static_cast<char> ((0xffu << (7 - extra)) | (c >> (extra * 6)));

            for (int k = extra; --k >= 0;)
                s += static_cast<char> (0x80u | (0x3fu & (c >> (k * 6))));
        }

        // XmlDocument::readEntity, from the '&'. Returns the text of a named entity (which,
        // with no DTD, is its name, built as juce::String builds it), otherwise nothing.
        std::string readEntity()
        {
            input = next (input);

            for (const std::string_view predefined : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            {
                auto i = input;
                auto matches = true;

                for (const auto p : predefined)
                    matches = matches && juce::CharacterFunctions::toUpperCase (getAndAdvance (i)) == juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) p);

                if (matches)
                {
                    input = i;
                    return {};
                }
            }

            if (charAt (input) == '#')
            {
                input = next (input);

                if (charAt (input) == 'x' || charAt (input) == 'X')
                {
                    input = next (input);

                    for (int numChars = 0; charAt (input) != ';' && ! stopped(); input = next (input))
                    {
                        if (juce::CharacterFunctions::getHexDigitValue (charAt (input)) < 0 || ++numChars > 8)
                        {
                            setError (true);
                            break;
                        }
                    }

                    input = next (input);
                }
                else if (charAt (input) >= '0' && charAt (input) <= '9')
                {
                    for (int numChars = 0; ! stopped(); input = next (input))
                    {
                        if (charAt (input) == 0)
                        {
                            setError (true);
                            return {};
                        }

                        if (charAt (input) == ';')
                            break;

                        if (++numChars > 12)
                        {
                            setError (true);
                            break;
                        }
                    }

                    input = next (input);
                }
                else
                {
                    setError (true);
                }

                return {};
            }

            const auto nameStart = input;
            const auto semicolon = indexOfChar (input, ';');

            if (semicolon < 0)
            {
                outOfData = true;
                return {};
            }

            input = advance (input, semicolon + 1);
            setError (true); // an unknown entity: with no DTD, any but the predefined ones

            // juce::String (start, numChars): up to the semicolon or a character that reads as zero.
            std::string name;

            for (auto i = nameStart; i < input - 1 && ! stopped();)
            {
                const auto c = getAndAdvance (i);

                if (c == 0)
                    break;

                append (name, static_cast<uint32_t> (c));
            }

            return name;
        }
    };
} // namespace StateFuzzer
