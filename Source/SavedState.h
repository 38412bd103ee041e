#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Saving the processor's state, and restoring it from the block that a host hands back: bytes
// from a project file, to be read as untrusted input. The block is JUCE's binary XML block:
// "VC2!", a little-endian 32-bit text length, the XML text of the parameter tree and a zero
// byte. Its text is read by expat (XmlTreeReader) into the tree that JUCE's own reading would
// give, within the bounds below, and readied so that JUCE's replaceState does what a restore
// must.
//
// Every bound holds for the block that the plug-in saves after taking a block, so that block is
// taken again. A block beyond a bound is refused: it changes nothing.
//
// Thread contract: each function works on the data that it is handed; the processor calls
// them on its state-saving and -restoring thread with data that no other thread sees.
namespace SavedState
{
    // The names under which juce::AudioProcessorValueTreeState keeps a parameter in its tree.
    inline const juce::Identifier parameterType { "PARAM" };
    inline const juce::Identifier idProperty { "id" };
    inline const juce::Identifier valueProperty { "value" };

    /** Levels of nested elements, the root element being level 1 (a block of this plug-in has
        2): JUCE's tree recurses once per level when it is copied, converted to XML, written and
        destroyed, and 256 levels take little of a 512 KiB thread stack. */
    constexpr int maximumDepth = 256;

    /** Attributes of one element, "value" not counted (JUCE's parameter tree adds it to a
        parameter's element that lacks it): JUCE's tree and its XML writer look each name up
        along the element's list, so an element costs the square of its attributes. */
    constexpr int maximumAttributesPerElement = 256;

    /** Distinct element and attribute names in a block, "PARAM", "id" and "value" not counted:
        each stays in JUCE's process-wide string pool, a sorted array that moves its tail for
        every new name, until the pool's next clean-up at least 30 s later. */
    constexpr int maximumNames = 1024;

    /** The levels of all elements added up (the root element's 1, each of its children's 2, and
        so on), the elements that the restore appends for parameters that a block lacks included:
        JUCE's tree walks the levels above an element when it appends it and when the tree is
        destroyed (once per restore and per save), and each element costs it about 130 bytes
        while it is saved. A flat block of 1 MiB holds at most 2^19. */
    constexpr int maximumLevelSum = 1 << 20;

    /** Digits of the size before the '.' of a "base64:" attribute's value; the size is plain
        ASCII digits and no more bytes than the characters after the '.' hold. JUCE reads it
        with atoi, which takes a sign, white space and overflows, and allocates what it says. */
    constexpr int maximumSizeDigits = 10;

    /** The tree to replace the processor's parameter tree with, or an invalid tree, meaning
        that the block is to be ignored. It reads the block like
        juce::AudioProcessor::getXmlFromBinary: nothing for 8 bytes or fewer, another magic or a
        length field of 0 or below; otherwise the length is cut to the bytes present and the
        text ends at a zero byte. The text must be well-formed XML without a document type
        declaration, within the bounds above, and its root tag that of the parameter tree,
        ignoring case. The tree is then readied so that JUCE's replaceState does what a restore
        must:
        - a parameter "value" that reads as not-a-number ("nan" in any case, with any sign)
          becomes 0, like text without a number, so that no parameter ever takes it;
        - an exponent of ten or more significant digits in a parameter "value" becomes "999":
          JUCE's number reader would overflow an int on it;
        - a parameter "value" with characters beyond ASCII becomes the number that it reads
          as: JUCE's number reader skips leading white space as the C library's locale judges
          it, so the same text could read otherwise in another process;
        - each parameter that no element names gets a "PARAM" element with its current value,
          appended in ID order. JUCE appends such elements too, but without a value, and so
          resets those parameters to their defaults; they must keep their values.
        Never throws: a block for which an allocation fails is refused. */
    juce::ValueTree treeToRestore (const void* data, int sizeInBytes, const juce::AudioProcessorValueTreeState& parameters) noexcept;

    /** The XML element that juce::ValueTree::createXml makes of a tree, element for element, but
        which frees all that it has built when an allocation fails (createXml loses it). Throws
        std::bad_alloc; recurses once per level. */
    std::unique_ptr<juce::XmlElement> xmlOf (const juce::ValueTree& tree);
} // namespace SavedState
