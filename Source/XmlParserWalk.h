#pragma once

#include <juce_core/juce_core.h>

// A walk over a saved block's XML text the way juce::XmlDocument reads it, which says whether
// the parser may be given that text (see SavedState::readXml).
//
// Thread contract: works on the text that it is handed, on the calling thread alone.
namespace SavedState
{
    /** False where JUCE's parser would step over the end of the text, loop for ever, read a
        document type declaration or nest elements deeper than maximumDepth, and where a name
        holds an overlong UTF-8 form, which JUCE's writer would cut short. It walks the text
        without recursion and in linear time; where the parser's path depends on the C
        library's locale it assumes the worst for the rest of the text. The text holds no
        UTF-8 sequence cut short: readXml refuses those first. */
    bool xmlParserMayRead (const juce::String& text);
} // namespace SavedState
