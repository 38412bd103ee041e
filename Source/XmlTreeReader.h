#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

// Reads a saved block's XML text with expat, a parser made for untrusted input, into the tree
// that juce::ValueTree::fromXml makes of the document that juce::parseXML reads from the same
// text, within the bounds of SavedState.h.
//
// Thread contract: works on the text that it is handed, on the calling thread alone. It interns
// the names that it reads in JUCE's string pool, which is shared by the process and locked.
namespace SavedState
{
    struct ReadTree
    {
        juce::ValueTree tree;  // invalid where the text is refused
        int levelSum = 0;      // the levels of all its elements added up
    };

    /** The tree of an XML document: the root element's tag becomes its type, each element's
        attributes its properties in their order, each child element a child tree in its order;
        text, CDATA, comments and processing instructions are dropped. As fromXml does, a
        "base64:x" attribute whose value holds a '.' becomes a binary property "x" (the size
        before the '.', then six bits from each character after it). Where two attributes name
        the same property ("base64:x" beside "x") only the first is kept: fromXml keeps both,
        of which the tree reads the first and the next save would write the last.

        The text is read as UTF-8 whatever its declaration says. An invalid tree for text that
        is not well-formed XML or holds a document type declaration, for a "base64:" size that
        is not plain digits or claims more bytes than its characters hold, for a tree beyond
        maximumDepth, maximumAttributesPerElement, maximumNames or maximumLevelSum, and where
        an allocation fails. Never throws; takes time and memory in proportion to the text. */
    ReadTree readTree (const char* text, size_t numBytes) noexcept;
} // namespace SavedState
