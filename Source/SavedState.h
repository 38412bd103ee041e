#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The parts of restoring the processor's saved state that JUCE does not do as a restore must.
// The block is JUCE's binary XML block: "VC2!", a little-endian 32-bit text length, the XML
// text of the parameter tree and a zero byte.
//
// Thread contract: each function works on the data that it is handed; the processor calls
// them on its state-restoring thread with data that no other thread sees.
namespace SavedState
{
    /** Reads a block's XML like juce::AudioProcessor::getXmlFromBinary: nothing for 8 bytes or
        fewer, another magic or a length field of 0 or below; otherwise the length is cut to
        the bytes present, the text ends at a zero byte and is parsed. Before parsing it also
        refuses text that JUCE's parser must not be given:
        - text that is not well-formed UTF-8: the parser steps over a truncated sequence, and
          with it over the end of the text;
        - text that ends in "&#x" and up to eight hexadecimal digits: the parser steps over
          the end of such a text;
        - a "<?" anywhere but at the start, where the declaration stands: the parser loops for
          ever on a processing instruction inside an element that text follows;
        - a document type declaration: the parser parses the elements of a declared entity
          again wherever the entity is referenced, so a short text can hold any number of
          elements;
        - more than maximumAngleBrackets '<' characters: the parser, and every later copy,
          save and destruction of the tree, recurses once per level of nesting, and a text
          cannot nest deeper than it has '<' characters. */
    std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes);

    /** Far more than a block of this plug-in holds (nine), and shallow enough for
        the smallest stacks that hosts run their message threads on. */
    constexpr int maximumAngleBrackets = 1024;

    /** The tree that a block's root element gives to replace the processor's parameter tree
        (juce::ValueTree::fromXml), readied so that JUCE's replaceState then does what a
        restore must:
        - a parameter "value" that reads as not-a-number ("nan" in any case, with any sign)
          becomes 0, like text without a number, so that no parameter ever takes it;
        - each parameter that no element names gets a "PARAM" element with its current
          value, appended in ID order. JUCE appends such elements too, but without a value,
          and so resets those parameters to their defaults; they must keep their values.
        Returns an invalid tree, meaning that the block is to be ignored, for elements that
        fromXml must not be given:
        - a "base64:x" attribute in JUCE's "size.digits" form that claims more bytes than its
          digits hold: fromXml would allocate (and the next save write out) whatever it
          claims, gigabytes, or throw for a negative size;
        - two attributes that give one property name (a repeated attribute, or "base64:x"
          beside "x"): not well-formed XML, and the tree would read the first value but
          save the last. */
    juce::ValueTree treeToRestore (const juce::XmlElement& root, const juce::AudioProcessorValueTreeState& parameters);
} // namespace SavedState
