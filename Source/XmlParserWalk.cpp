#include "XmlParserWalk.h"

#include "SavedState.h"

#include <cstring>
#include <utility>

namespace SavedState
{
namespace
{
    /*  Walks a text the way juce::XmlDocument parses it, without building anything and without
        recursion, and says whether the parser may be given it. It follows the parser's code
        step by step, with the parser's own character pointer (so that lone continuation bytes
        and overlong forms read as the parser reads them: the byte 0xbc is a '<'), and refuses
        the text where the parser would
        - step over the end of its text: "&#x" and up to eight hexadecimal digits at the end
          of the text, or at the end of an entity's text that it reads as elements;
        - loop for ever: a processing instruction in an element's content that text follows,
          or an attribute value whose lone continuation bytes lead the parser back to where
          it was (see readQuotedString);
        - read a document type declaration, whose entities it expands without bound;
        - nest elements deeper than maximumDepth;
        and where a name holds an overlong UTF-8 form, which JUCE's writer would cut short.
        The parser reads "&name;" in an element's content as elements when the name begins
        with '<' (an unknown entity expands to its own name), so the walk reads such a name
        as elements too.

        Where the parser asks the C library whether a character is white space or can be part
        of a name (iswspace, iswalnum), the answer for a character beyond ASCII depends on the
        locale. Outside elements the walk takes such a character as white space (the parser
        reads on only if it is), in an element's content as text (where it ends the white
        space after a processing instruction). Inside a tag the parser's path depends on it;
        from there on the walk assumes that every '<' may open one more level and that any
        processing instruction, entity read as elements, lone continuation byte or
        overlong form may be harmful.

        Used on one thread, for one text that outlives it.
    */
    class ParserWalk
    {
    public:
        explicit ParserWalk (const juce::String& text)
            : input (text.getCharPointer()), textEnd (input.findTerminatingNull())
        {
        }

        bool parserMayReadText()
        {
            readDocument();

            if (verdict == Verdict::pathUnknown)
                return restIsHarmless();

            return verdict == Verdict::harmless;
        }

    private:
        using Pointer = juce::String::CharPointerType;

        enum class Verdict { harmless, harmful, pathUnknown };
        enum class Element { none, closed, opened };

        // Where white space is skipped: outside elements (before the root element, between
        // the elements of an entity), in an element's content, or inside a tag.
        enum class Place { outside, content, tag };

        enum class Answer { no, yes, unknown };

        Pointer input, textEnd;  // in the text being read: the document's or an entity's
        bool outOfData = false;  // as the parser's flag of that name
        int level = 0;           // elements open, the root element being 1
        Verdict verdict = Verdict::harmless;

        // For the rest of the text once the path is unknown: where its tag (or the entity that
        // holds it) begins in the text, and how many elements enclose it.
        Pointer tagStart { input };
        int tagLevel = 0;
        bool inEntity = false;

        // Where a search for a ';' found none: none follows anywhere after either. The parser
        // searches again at every later '&', which the walk need not.
        Pointer noSemicolonFrom { nullptr };

        bool stopped() const noexcept { return verdict != Verdict::harmless; }

        //==============================================================================
        // Some C libraries take the separators 0x1c to 0x1f for white space too.
        static Answer isSpace (juce::juce_wchar c) noexcept
        {
            if (c == ' ' || (c >= 9 && c <= 13))
                return Answer::yes;

            return (c >= 0x1c && c <= 0x1f) || c >= 0x80 ? Answer::unknown : Answer::no;
        }

        // The parser's own table (XmlIdentifierChars) below 160: letters, digits, '_', '-',
        // ':' and '.'. From 160 up it asks iswalnum.
        static Answer isNameCharacter (juce::juce_wchar c) noexcept
        {
            if (c >= 160)
                return Answer::unknown;

            const auto isName = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                                || c == '_' || c == '-' || c == ':' || c == '.';
            return isName ? Answer::yes : Answer::no;
        }

        void losePath() noexcept
        {
            verdict = Verdict::pathUnknown;
        }

        // XmlDocument::skipNextWhiteSpace.
        void skipWhiteSpace (Place place)
        {
            for (;;)
            {
                for (;; ++input)
                {
                    const auto answer = isSpace (*input);

                    if (answer == Answer::no || (answer == Answer::unknown && place == Place::content))
                        break;

                    if (answer == Answer::unknown && place == Place::tag)
                    {
                        losePath();
                        return;
                    }
                }

                if (input.isEmpty())
                {
                    outOfData = true;
                    return;
                }

                if (*input == '<')
                {
                    if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                    {
                        if (skipPast (4, "-->"))
                            continue;

                        return;
                    }

                    if (input[1] == '?')
                    {
                        if (skipPast (2, "?>"))
                            continue;

                        return;
                    }
                }

                return;
            }
        }

        // XmlIdentifierChars::findEndOfToken, inside a tag. JUCE's writer writes a name (an
        // element's tag, an attribute's name) as its bytes, but only as many as its characters
        // take in UTF-8's shortest form: a name with an overlong form ("\xc1\xb2" for 'r')
        // would be saved cut short, and the saved block could not be read back.
        Pointer endOfName (Pointer p)
        {
            for (;;)
            {
                const auto c = *p;
                const auto answer = isNameCharacter (c);

                if (answer == Answer::unknown)
                    losePath();

                if (answer != Answer::yes)
                    return p;

                const auto start = p.getAddress();

                if (static_cast<size_t> ((++p).getAddress() - start) != juce::CharPointer_UTF8::getBytesRequiredFor (c))
                {
                    verdict = Verdict::harmful;
                    return p;
                }
            }
        }

        bool endOfData() noexcept
        {
            outOfData = true;
            return false;
        }

        // Steps over an opening of openingLength characters (a comment's "<!--", ...) and on
        // past the first `closing` after it, as the parser does. Where none follows, the parser
        // runs out of data: false.
        bool skipPast (int openingLength, const char* closing)
        {
            input += openingLength;
            const auto closingAt = input.indexOf (juce::CharPointer_ASCII (closing));

            if (closingAt < 0)
                return endOfData();

            input += closingAt + static_cast<int> (std::strlen (closing));
            return true;
        }

        // XmlDocument::readNextChar.
        juce::juce_wchar readNextChar()
        {
            const auto c = input.getAndAdvance();

            if (c == 0)
            {
                outOfData = true;
                --input;
            }

            return c;
        }

        //==============================================================================
        void readDocument()
        {
            if (input.isEmpty())
                return;

            // XmlDocument::parseHeader
            skipWhiteSpace (Place::outside);

            if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<?xml"), 5) == 0)
            {
                const auto headerEnd = juce::CharacterFunctions::find (input, juce::CharPointer_ASCII ("?>"));

                if (headerEnd.isEmpty())
                    return;

                input = headerEnd + 2;
                skipWhiteSpace (Place::outside);
            }

            // XmlDocument::parseDTD
            if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
            {
                verdict = Verdict::harmful;
                return;
            }

            if (readElement (Place::outside) == Element::opened)
                readContent();
        }

        // XmlDocument::readNextElement up to its element's content: the element's start tag.
        Element readElement (Place place)
        {
            skipWhiteSpace (place);

            if (stopped() || outOfData || *input != '<')
                return Element::none;

            if (! inEntity)
            {
                tagStart = input;
                tagLevel = level;
            }

            ++input;
            auto endOfToken = endOfName (input);

            // The parser allows white space (and comments) between the '<' and the name.
            if (endOfToken == input && ! stopped())
            {
                skipWhiteSpace (Place::tag);

                if (! stopped())
                    endOfToken = endOfName (input);
            }

            if (stopped() || endOfToken == input)
                return Element::none;

            // The element exists from here on, one level below the one being read.
            if (level + 1 > maximumDepth)
            {
                verdict = Verdict::harmful;
                return Element::none;
            }

            input = endOfToken;

            for (;;)
            {
                skipWhiteSpace (Place::tag);

                if (stopped())
                    return Element::none;

                const auto c = *input;

                if (c == '/' && input[1] == '>')
                {
                    input += 2;
                    return Element::closed;
                }

                if (c == '>')
                {
                    ++input;
                    ++level;
                    return Element::opened;
                }

                const auto startsName = isNameCharacter (c);

                if (startsName == Answer::unknown)
                    losePath();

                // Anything but an attribute ends the element, with or without an error.
                if (startsName != Answer::yes)
                    return Element::closed;

                input = endOfName (input);

                if (! stopped())
                    skipWhiteSpace (Place::tag);

                if (stopped() || readNextChar() != '=')
                    return Element::closed;

                skipWhiteSpace (Place::tag);

                if (stopped() || (*input != '"' && *input != '\''))
                    return Element::closed;

                readQuotedString();

                if (stopped())
                    return Element::closed;
            }
        }

        // XmlDocument::readChildElements of the element just opened and of all the elements
        // opened inside it, until it closes.
        void readContent()
        {
            const auto outerLevel = level - 1;

            while (level > outerLevel && ! stopped())
            {
                const auto preWhitespaceInput = input;
                skipWhiteSpace (Place::content);

                // Every open element ends here; nothing more of this text is read.
                if (outOfData)
                    return;

                if (*input == '<')
                {
                    const auto c1 = input[1];

                    if (c1 == '/')
                    {
                        const auto closeTag = input.indexOf ((juce::juce_wchar) '>');

                        // Without a '>' every open element ends at this same "</".
                        if (closeTag < 0)
                            return;

                        input += closeTag + 1;
                        --level;
                    }
                    else if (c1 == '!' && juce::CharacterFunctions::compareUpTo (input + 2, juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
                    {
                        if (! skipPast (9, "]]>"))
                            return;
                    }
                    else if (readElement (Place::content) == Element::none && ! stopped())
                    {
                        --level; // a '<' without a name ends this element's content
                    }

                    continue;
                }

                // Text. The parser goes back to before the white space and reads it as text; at
                // a processing instruction it reads nothing, skips the instruction as white
                // space again, finds the same text and goes back again, for ever.
                if (*preWhitespaceInput == '<' && preWhitespaceInput[1] == '?')
                {
                    verdict = Verdict::harmful;
                    return;
                }

                input = preWhitespaceInput;

                if (! readText())
                    return;
            }
        }

        // The text part of XmlDocument::readChildElements. False where the parser's content
        // reading ends.
        bool readText()
        {
            for (;;)
            {
                const auto c = *input;

                if (c == '<')
                {
                    if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                    {
                        if (! skipPast (4, "-->"))
                            return false;

                        continue;
                    }

                    return true;
                }

                if (c == 0)
                    return endOfData();

                if (c == '&')
                {
                    const auto referenceStart = input;
                    juce::String entity;

                    if (! readReference (&entity))
                        return false;

                    if (entity.startsWithChar ('<') && entity[1] != 0)
                    {
                        readEntityElements (entity, referenceStart);

                        if (stopped())
                            return false;
                    }

                    continue;
                }

                for (;; ++input)
                {
                    const auto nextChar = *input;

                    if (nextChar == '\r' && input[1] == '\n')
                        continue;

                    if (nextChar == '<' || nextChar == '&')
                        break;

                    if (nextChar == 0)
                        return endOfData();
                }
            }
        }

        // The elements that the parser reads from an entity's text, as children of the element
        // whose content holds the reference.
        void readEntityElements (const juce::String& entity, Pointer referenceStart)
        {
            const auto oldInput = input;
            const auto oldTextEnd = textEnd;
            const auto oldOutOfData = outOfData;
            const auto oldLevel = level;
            const auto wasInEntity = inEntity;
            const auto oldNoSemicolonFrom = std::exchange (noSemicolonFrom, Pointer (nullptr));

            if (! inEntity)
            {
                tagStart = referenceStart;
                tagLevel = level;
            }

            input = entity.getCharPointer();
            textEnd = input.findTerminatingNull();
            outOfData = false;
            inEntity = true;

            while (! stopped())
            {
                const auto element = readElement (Place::outside);

                if (element == Element::none)
                    break;

                if (element == Element::opened)
                    readContent();
            }

            input = oldInput;
            textEnd = oldTextEnd;
            outOfData = oldOutOfData;
            level = oldLevel;
            inEntity = wasInEntity;
            noSemicolonFrom = oldNoSemicolonFrom;
        }

        // XmlDocument::readQuotedString, from the quote. After each character the parser goes
        // back over the continuation bytes before it; where those are lone ones (which read as
        // characters of their own) it can come back to where it was and read the same
        // characters for ever: "&lt\xbb\xa6" reads "&lt;", then 0xa6 as '&', goes back to the
        // 't' and reads "t\xbb" as the entity "&;" up to the 0xa6 again. The parser's state here
        // is its position, so more passes than the bytes left mean that it has.
        void readQuotedString()
        {
            const auto quote = readNextChar();
            auto passesLeft = textEnd.getAddress() - input.getAddress() + 1;

            while (! outOfData)
            {
                if (--passesLeft < 0)
                {
                    verdict = Verdict::harmful;
                    return;
                }
                const auto c = readNextChar();

                if (c == quote)
                    break;

                --input;

                if (c == '&')
                {
                    if (! readReference (nullptr))
                        return;

                    continue;
                }

                for (;;)
                {
                    const auto character = *input;

                    if (character == quote)
                    {
                        ++input;
                        return;
                    }

                    if (character == '&')
                        break;

                    if (character == 0)
                    {
                        outOfData = true;
                        break;
                    }

                    ++input;
                }
            }
        }

        // XmlDocument::readEntity, from the '&'. The five predefined entities ("amp;" ...) end
        // where the search for a ';' ends and expand to one character, so they need no case of
        // their own here. A named entity's name goes to `entity` when it begins with '<'.
        // False where the parser would step over the end of its text.
        bool readReference (juce::String* entity)
        {
            ++input;

            if (*input == '#')
            {
                ++input;

                if (*input == 'x' || *input == 'X')
                {
                    ++input;

                    for (int numChars = 0; input[0] != ';'; ++input)
                        if (juce::CharacterFunctions::getHexDigitValue (input[0]) < 0 || ++numChars > 8)
                            break;

                    // The parser steps over the character that ended the digits, even the end.
                    if (input.isEmpty())
                    {
                        verdict = Verdict::harmful;
                        return false;
                    }

                    ++input;
                }
                else if (input[0] >= '0' && input[0] <= '9')
                {
                    for (int numChars = 0;; ++input)
                    {
                        const auto firstChar = input[0];

                        if (firstChar == 0)
                            return true;

                        if (firstChar == ';' || ++numChars > 12)
                            break;
                    }

                    ++input;
                }

                return true;
            }

            const auto nameStart = input;
            auto closingSemiColon = -1;

            if (noSemicolonFrom.getAddress() == nullptr || input < noSemicolonFrom)
            {
                closingSemiColon = input.indexOf ((juce::juce_wchar) ';');

                if (closingSemiColon < 0)
                    noSemicolonFrom = input;
            }

            if (closingSemiColon < 0)
            {
                outOfData = true;
                return true;
            }

            input += closingSemiColon + 1;

            if (entity != nullptr && *nameStart == '<')
                *entity = juce::String (nameStart, (size_t) closingSemiColon);

            return true;
        }

        //==============================================================================
        // The rest of the text from the tag (or the entity reference) where the walk lost the
        // parser's path, read without context.
        bool restIsHarmless() const
        {
            auto openings = tagLevel;
            auto p = tagStart;

            // How the text ends: in "&#x" and hexadecimal digits (hexDigits >= 0)?
            int hexDigits = -1;
            juce::juce_wchar previous = 0, beforePrevious = 0;

            while (! p.isEmpty())
            {
                // A lone continuation byte, which may lead the parser back in a value.
                if ((static_cast<juce::uint8> (*p.getAddress()) & 0xc0) == 0x80)
                    return false;

                // An overlong form, which may be in a name.
                const auto* start = p.getAddress();
                const auto c = p.getAndAdvance();

                if (static_cast<size_t> (p.getAddress() - start) != juce::CharPointer_UTF8::getBytesRequiredFor (c))
                    return false;

                const auto next = *p;

                // A processing instruction in some element's content, or an entity that the
                // parser may read as elements.
                if ((c == '<' && next == '?') || (c == '&' && next == '<'))
                    return false;

                // Each '<' that can begin an element may begin one more level.
                if (c == '<' && next != '/' && next != '!' && ++openings > maximumDepth)
                    return false;

                if ((c == 'x' || c == 'X') && previous == '#' && beforePrevious == '&')
                    hexDigits = 0;
                else if (hexDigits >= 0 && juce::CharacterFunctions::getHexDigitValue (c) >= 0)
                    ++hexDigits;
                else
                    hexDigits = -1;

                beforePrevious = previous;
                previous = c;
            }

            return hexDigits < 0 || hexDigits > 8;
        }

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParserWalk)
    };
} // namespace

bool xmlParserMayRead (const juce::String& text)
{
    return ParserWalk (text).parserMayReadText();
}
} // namespace SavedState
