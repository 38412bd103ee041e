#include "SavedStateTestSupport.h"

#include "XmlTreeReader.h"

// The reading of a block's XML text: every well-formed text gives the tree that JUCE's own
// reading gives (juce::parseXML, then juce::ValueTree::fromXml), but for the one difference
// that XML requires; text that is not well-formed XML is refused; the text is UTF-8 whatever
// its declaration says.

using namespace SavedStateBlocks;
using namespace SavedStateTestSupport;

namespace
{
    juce::ValueTree readByJuce (const std::string& text)
    {
        const auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
        return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    }

    juce::ValueTree read (const std::string& text)
    {
        return SavedState::readTree (text.data(), text.size()).tree;
    }

    // The tree as text: types, properties and children in their order, binary values (the only
    // values other than texts) as such.
    juce::String treeText (const juce::ValueTree& tree)
    {
        return tree.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    }
} // namespace

TEST (SavedStateReader, WellFormedTextGivesTheTreeThatJuceReads)
{
    // JUCE's parser reads a name beyond ASCII only where the C library's locale takes its
    // characters for letters; in a UTF-8 locale it reads every name here as XML does.
    const ScopedCharacterLocale locale ("C.UTF-8");

    if (! locale.isSet)
        GTEST_SKIP() << "no C.UTF-8 locale here";

    struct Case
    {
        std::string name;
        std::string text;
    };

    const auto document = [] (const juce::String& children) { return documentWith (children).toStdString(); };
    const auto withoutDeclaration = [] (const std::string& text) { return text.substr (declaration.getNumBytesAsUTF8()); };

    const std::vector<Case> cases {
        { "the default block", defaultText.toStdString() },
        { "the start values", document (startChildren) },
        { "a lower-case root", documentWith (startChildren, "parameters").toStdString() },
        { "foreign elements and attributes, nested",
          document ("<GROUP kind=\"a\" n=\"1\"><PARAM id=\"mix\" value=\"1\" note=\"x\"/><B><C/></B></GROUP>" + startChildren + "<D e=\"\"/>") },
        { "attributes of the root", (declaration + "<PARAMETERS version=\"2\" z=\"1\" a=\"2\">" + startChildren + "</PARAMETERS>").toStdString() },
        { "predefined entities", document ("<A b=\"&lt;&gt;&amp;&quot;&apos;\">&lt;text&amp;</A>") },
        { "character references",
          document ("<A b=\"&#233;&#xE9;&#x1F600;&#9;&#13;&#10;&#32;\" c=\"&#x10FFFF;\">&#65;</A>") },
        { "CDATA, comments and processing instructions",
          "<?xml version=\"1.0\"?><!-- before --><?pi before?>" + withoutDeclaration (document ("<A><![CDATA[<B/> & ]]><!-- <C/> --><?pi <D/>?></A>"))
              + "<!-- after --><?pi after?>" },
        { "names and values beyond ASCII",
          document (juce::String (juce::CharPointer_UTF8 ("<\xc3\xa9l\xc3\xa9ment \xe6\x97\xa5\xe6\x9c\xac=\"\xe2\x82\xac \xf0\x9f\x98\x80\" "
                                                          "attr\xc3\xbc=\"\xc3\xbc\"/>"))) },
        { "single quotes, and quotes and '>' in values", document ("<A b='say \"hi\"' c=\"it's > 2\"/>") },
        { "white space inside tags", document ("<A  b = \"1\"\n\tc='2' ></A ><B\n/>") },
        { "binary values and a \"base64:\" name without a size",
          document ("<A base64:b=\"3.AAAA\" base64:c=\"0.\" base64:d=\"no size\" base64:e=\"2.A-A*A\"/>") },
        { "no declaration", withoutDeclaration (document (startChildren)) },
        { "another encoding declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>"
                                           + withoutDeclaration (document (juce::String (juce::CharPointer_UTF8 ("<A b=\"\xc3\xa9\"/>")))) },
        { "white space and text between elements", "\n <PARAMETERS>\n  text <A/> more\n</PARAMETERS>\n" },
        { "namespace prefixes", document ("<x:A xmlns:x=\"urn:x\" x:b=\"1\"/>") },
    };

    for (const auto& c : cases)
    {
        const auto expected = readByJuce (c.text);
        ASSERT_TRUE (expected.isValid()) << c.name;

        EXPECT_EQ (treeText (read (c.text)), treeText (expected)) << c.name;
    }
}

// XML turns a literal tab or line break inside an attribute value into a space (a CR LF into
// one); JUCE's parser keeps them. JUCE's writer escapes them, so no saved block holds one.
TEST (SavedStateReader, LiteralTabsAndLineBreaksInAttributeValuesBecomeSpaces)
{
    const auto text = documentWith ("<A b=\"1\t2\n3\r4\r\n5\"/>").toStdString();

    EXPECT_EQ (read (text).getChild (0)["b"].toString(), "1 2 3 4 5");
    EXPECT_EQ (readByJuce (text).getChild (0)["b"].toString(), "1\t2\n3\r4\r\n5");

    // What JUCE writes of such values reads back as they were.
    Processor processor;
    restore (processor, blockOf (documentWith (changedChildren + "<A b=\"&#9;&#10;&#13;\"/>")));
    const auto saved = textOf (save (processor));
    EXPECT_TRUE (saved.contains ("<A b=\"&#9;&#10;&#13;\"/>")) << saved;
    EXPECT_EQ (read (saved.toStdString()).getChild (6)["b"].toString(), "\t\n\r");
}

// JUCE's parser reads a byte-order mark, and a name beyond ASCII in the "C" locale, as an
// error; XML takes both.
TEST (SavedStateReader, WellFormedTextThatJuceRefusedIsRead)
{
    const ScopedCharacterLocale locale ("C");

    for (const auto& text : { "\xef\xbb\xbf" + documentBytes ({}), documentBytes ("<\xc3\xa9/>") })
    {
        EXPECT_FALSE (readByJuce (text).isValid());

        Processor processor;
        expectRestoredAndSavedAgain (processor, blockOfBytes (text), changedValues,
                                     juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()))
                                         .fromFirstOccurrenceOf ("<?xml", true, false),
                                     text.substr (0, 8));
    }
}

// Texts that JUCE's parser read leniently, or never finished reading: a block must be
// well-formed XML, which every block that JUCE writes is.
TEST (SavedStateReader, TextThatIsNotWellFormedIsRefused)
{
    const auto block = [] (const std::string& name, const std::string& text) { return wholeBlock (name, blockOfBytes (text)); };

    expectNothingChanges ({
        // Not UTF-8.
        block ("a sequence cut short", documentBytesWithToyValue ("1\xc3")),
        block ("a lone continuation byte", documentBytes ("\xbcPARAM id=\"mix\" value=\"5\"/>")),
        block ("an overlong form", documentBytesWithToyValue ("1\xc0\xaf")),
        block ("an overlong form in a name", documentBytes ("<OVERLON\xc1\x87/>")),
        block ("a surrogate", documentBytes ("<A b=\"\xed\xa0\x80\"/>")),
        block ("beyond U+10FFFF", documentBytesWithToyValue ("1\xf4\x90\x80\x80")),
        block ("a Latin-1 byte", documentBytes ("<A b=\"\xe9\"/>")),
        // Not XML.
        block ("a repeated attribute", documentBytes ("<PARAM id=\"mix\" value=\"5\" value=\"90\"/>")),
        block ("an unquoted value", documentBytes ("<A b=c/>")),
        block ("'<' in a value", documentBytes ("<A b=\"<a>\"/>")),
        block ("'&' without ';'", documentBytes ("<A>" + std::string (1000, '&') + "</A>")),
        block ("an entity that is not defined", documentBytes ("<A b=\"&nbsp;\"/>")),
        block ("a reference to a character that XML excludes", documentBytes ("<A b=\"&#0;\"/>")),
        block ("a reference to a surrogate", documentBytes ("<A b=\"&#xD800;\"/>")),
        block ("a reference cut short", documentBytes ("<A b=\"&#x\"/>")),
        block ("a processing instruction inside a tag", documentBytes ("<A <?pi?> b=\"1\"/>")),
        block ("a comment inside a tag", documentBytes ("<A <!-- c --> b=\"1\"/>")),
        block ("an end tag that does not match", documentBytes ("<A></B>")),
        block ("an end tag without '>'", documentBytes ({}).substr (0, documentBytes ({}).size() - 1)),
        block ("text after the root element", documentBytes ({}) + "text"),
        block ("a second root element", documentBytes ({}) + "<PARAMETERS/>"),
        block ("a declaration after a comment", "<!-- c -->" + documentBytes ({})),
        block ("an element name beginning with a digit", documentBytes ("<1A/>")),
    });
}

// A document type declaration may define entities that expand without bound; none is read.
TEST (SavedStateReader, DocumentTypeDeclarationsAreRefused)
{
    const auto body = (juce::String ("<PARAMETERS>") + changedChildren + "</PARAMETERS>").toStdString();
    const auto block = [] (const std::string& name, const std::string& text) { return wholeBlock (name, blockOfBytes (text)); };

    expectNothingChanges ({
        block ("a name only", "<!DOCTYPE PARAMETERS>" + body),
        block ("an entity, unused", "<?xml version=\"1.0\"?><!DOCTYPE PARAMETERS [<!ENTITY e \"x\">]>" + body),
        block ("an external subset", "<!DOCTYPE PARAMETERS SYSTEM \"file:///etc/passwd\">" + body),
        block ("entities that expand a billionfold",
               "<!DOCTYPE PARAMETERS [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
               "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
               + body.substr (0, body.size() - 13) + "<A b=\"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"/></PARAMETERS>"),
    });
}

// The text is read as UTF-8 whatever its declaration says, as JUCE's parser reads it.
TEST (SavedStateReader, TextIsUtf8WhateverItsDeclarationSays)
{
    const auto foreign = juce::String (juce::CharPointer_UTF8 ("<A b=\"\xc3\xa9\xe2\x82\xac\"/>"));

    // JUCE writes the characters beyond ASCII in a value as references.
    const auto saved = documentWith (changedChildren + "<A b=\"&#233;&#8364;\"/>");

    for (const auto* encoding : { "UTF-8", "ISO-8859-1", "UTF-16", "Shift_JIS", "x-unknown" })
    {
        const auto text = "<?xml version=\"1.0\" encoding=\"" + juce::String (encoding) + "\"?><PARAMETERS>" + changedChildren + foreign
                          + "</PARAMETERS>";

        Processor processor;
        expectRestoredAndSavedAgain (processor, blockOf (text), changedValues, saved, encoding);
    }
}
