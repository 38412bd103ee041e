#pragma once

#include <OrvaneAAX/HostInterface.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>

namespace AAXClient
{

struct StemFormatLayout
{
    int32_t stemFormat;
    juce::AudioChannelSet channels;
};

/** Every stem format the client offers, with its JUCE channel set, in the order the
    description tries them. The order is JUCE's own, so that a rebuilt module lists its
    component descriptors in the same order as before. */
inline const std::array<StemFormatLayout, 34>& stemFormatLayouts()
{
    using Set = juce::AudioChannelSet;

    static const std::array<StemFormatLayout, 34> layouts {{
        { kOrvaneAAX_StemFormat_Mono,       Set::mono() },
        { kOrvaneAAX_StemFormat_Stereo,     Set::stereo() },
        { kOrvaneAAX_StemFormat_LCR,        Set::createLCR() },
        { kOrvaneAAX_StemFormat_LCRS,       Set::createLCRS() },
        { kOrvaneAAX_StemFormat_Quad,       Set::quadraphonic() },
        { kOrvaneAAX_StemFormat_5_0,        Set::create5point0() },
        { kOrvaneAAX_StemFormat_5_1,        Set::create5point1() },
        { kOrvaneAAX_StemFormat_6_0,        Set::create6point0() },
        { kOrvaneAAX_StemFormat_6_1,        Set::create6point1() },
        { kOrvaneAAX_StemFormat_7_0_SDDS,   Set::create7point0SDDS() },
        { kOrvaneAAX_StemFormat_7_1_SDDS,   Set::create7point1SDDS() },
        { kOrvaneAAX_StemFormat_7_0_DTS,    Set::create7point0() },
        { kOrvaneAAX_StemFormat_7_1_DTS,    Set::create7point1() },
        { kOrvaneAAX_StemFormat_7_0_2,      Set::create7point0point2() },
        { kOrvaneAAX_StemFormat_7_1_2,      Set::create7point1point2() },
        { kOrvaneAAX_StemFormat_Ambisonic1, Set::ambisonic (1) },
        { kOrvaneAAX_StemFormat_Ambisonic2, Set::ambisonic (2) },
        { kOrvaneAAX_StemFormat_Ambisonic3, Set::ambisonic (3) },
        { kOrvaneAAX_StemFormat_5_0_2,      Set::create5point0point2() },
        { kOrvaneAAX_StemFormat_5_1_2,      Set::create5point1point2() },
        { kOrvaneAAX_StemFormat_5_0_4,      Set::create5point0point4() },
        { kOrvaneAAX_StemFormat_5_1_4,      Set::create5point1point4() },
        { kOrvaneAAX_StemFormat_7_0_4,      Set::create7point0point4() },
        { kOrvaneAAX_StemFormat_7_1_4,      Set::create7point1point4() },
        { kOrvaneAAX_StemFormat_7_0_6,      Set::create7point0point6() },
        { kOrvaneAAX_StemFormat_7_1_6,      Set::create7point1point6() },
        { kOrvaneAAX_StemFormat_9_0_4,      Set::create9point0point4() },
        { kOrvaneAAX_StemFormat_9_1_4,      Set::create9point1point4() },
        { kOrvaneAAX_StemFormat_9_0_6,      Set::create9point0point6() },
        { kOrvaneAAX_StemFormat_9_1_6,      Set::create9point1point6() },
        { kOrvaneAAX_StemFormat_Ambisonic4, Set::ambisonic (4) },
        { kOrvaneAAX_StemFormat_Ambisonic5, Set::ambisonic (5) },
        { kOrvaneAAX_StemFormat_Ambisonic6, Set::ambisonic (6) },
        { kOrvaneAAX_StemFormat_Ambisonic7, Set::ambisonic (7) },
    }};

    return layouts;
}

/** The stem format of a channel set; none for the disabled set, nothing for a set the
    client does not offer. */
inline std::optional<int32_t> stemFormatFor (const juce::AudioChannelSet& channels)
{
    if (channels.isDisabled())
        return kOrvaneAAX_StemFormat_None;

    for (const auto& layout : stemFormatLayouts())
        if (layout.channels == channels)
            return layout.stemFormat;

    return std::nullopt;
}

/** The channel set of a stem format; the disabled set for none, nothing for an unknown code. */
inline std::optional<juce::AudioChannelSet> channelSetFor (int32_t stemFormat)
{
    if (stemFormat == kOrvaneAAX_StemFormat_None)
        return juce::AudioChannelSet::disabled();

    for (const auto& layout : stemFormatLayouts())
        if (layout.stemFormat == stemFormat)
            return layout.channels;

    return std::nullopt;
}

/** The processor's layout with these main input and output sets and every other bus
    disabled, if the processor accepts it. A processor without buses on one side takes none. */
inline std::optional<juce::AudioProcessor::BusesLayout> mainBusLayout (const juce::AudioProcessor& processor,
                                                                      const juce::AudioChannelSet& mainInput,
                                                                      const juce::AudioChannelSet& mainOutput)
{
    auto layout = processor.getBusesLayout();

    for (auto* buses : { &layout.inputBuses, &layout.outputBuses })
        for (auto& set : *buses)
            set = juce::AudioChannelSet::disabled();

    if (! layout.inputBuses.isEmpty())
        layout.inputBuses.getReference (0) = mainInput;
    else if (! mainInput.isDisabled())
        return std::nullopt;

    if (! layout.outputBuses.isEmpty())
        layout.outputBuses.getReference (0) = mainOutput;
    else if (! mainOutput.isDisabled())
        return std::nullopt;

    if (! processor.checkBusesLayoutSupported (layout))
        return std::nullopt;

    return layout;
}

} // namespace AAXClient
