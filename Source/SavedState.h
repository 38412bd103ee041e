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
        the bytes present, the text ends at a zero byte and is parsed. Before parsing it
        refuses the texts on which JUCE's parser would fail badly:
        - a UTF-8 sequence cut short: the parser steps over it in one place and counts it in
          another, and at the end of the text steps over the end;
        - "&#x" and up to eight hexadecimal digits at the end of the text, or at the end of an
          entity's text that the parser reads as elements ("&<a>&#x;"): the parser steps over
          the end of that text;
        - a processing instruction in an element's content that text follows, or an
          attribute value whose lone continuation bytes (which JUCE reads as characters of
          their own, 0xa6 as '&') lead the parser back to where it was: it loops there for
          ever;
        - a document type declaration before the root element: the parser expands its
          entities without bound;
        - elements nested deeper than maximumDepth;
        and it refuses an element or attribute name with an overlong UTF-8 form: JUCE's writer
        writes a name's bytes only as far as its shortest form reaches, so the next save
        would cut it short and could not be read back.
        It walks the text as the parser does, without recursion and in linear time; where the
        parser's path depends on the C library's locale (a character beyond ASCII inside a tag)
        it assumes the worst for the rest of the text. Anything else goes to the parser. */
    std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes);

    /** The deepest nesting of elements that a block may have; the root element is level 1
        and a block of this plug-in nests 2 levels. JUCE's parser recurses through two
        functions per level; the tree's conversions from and to XML, the writing of the XML,
        the tree's copy and the destruction of either recurse once per level. Measured: about
        320 bytes of stack per level for the parser in an optimised build (gcc -O3), 480
        unoptimised, less for the rest. 256 levels thus take 80 to 120 KiB, little of a
        512 KiB thread (small for a host's message thread) beside what the host itself uses. */
    constexpr int maximumDepth = 256;

    /** The tree that a block's root element gives to replace the processor's parameter tree
        (juce::ValueTree::fromXml), readied so that JUCE's replaceState then does what a
        restore must:
        - of properties with the same name (a repeated attribute, or "base64:x" beside "x")
          only the first stays: the tree reads the first, and the next save would write the
          last;
        - a parameter "value" that reads as not-a-number ("nan" in any case, with any sign)
          becomes 0, like text without a number, so that no parameter ever takes it;
        - an exponent of ten or more significant digits in a parameter "value" becomes
          "999": JUCE's number reader would overflow an int on it;
        - a parameter "value" with characters beyond ASCII becomes the number that it reads
          as: JUCE's number reader takes only ASCII digits, but its writer writes what the
          UTF-8 decodes to, which may be a digit, so the saved block would read otherwise;
        - each parameter that no element names gets a "PARAM" element with its current
          value, appended in ID order. JUCE appends such elements too, but without a value,
          and so resets those parameters to their defaults; they must keep their values.
        Returns an invalid tree, meaning that the block is to be ignored, for a "base64:x"
        attribute in JUCE's "size.digits" form whose size is negative or more than its
        digits hold: fromXml would allocate (and the next save write out) whatever it
        claims, gigabytes, or fail to allocate a negative size and throw. */
    juce::ValueTree treeToRestore (const juce::XmlElement& root, const juce::AudioProcessorValueTreeState& parameters);
} // namespace SavedState
