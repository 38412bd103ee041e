/*
 * Tests the processor object without running audio through it: the bus layouts it accepts, its
 * buses and cached values when new, its fixed answers to the host, and how its parameter listener
 * keeps six cached values up to date. Each test builds its own processor. layoutOf turns lists of
 * channel sets into layouts, and two tests reach the processor's value tree directly to change
 * values with or without notification.
 */
#include <gtest/gtest.h>

#include "ParameterIDs.h"
#include "PluginProcessor.h"

#include <utility>
#include <vector>

namespace
{
    using Set = juce::AudioChannelSet;

    // One bus per set, in the order given; an empty list gives no buses in that direction.
    juce::AudioProcessor::BusesLayout layoutOf (std::vector<Set> inputs, std::vector<Set> outputs)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.addArray (inputs.data(), static_cast<int> (inputs.size()));
        layout.outputBuses.addArray (outputs.data(), static_cast<int> (outputs.size()));
        return layout;
    }

    struct LayoutCase
    {
        const char* name;
        std::vector<Set> inputs;
        std::vector<Set> outputs;
        bool accepted;
    };

    // Discrete channel sets compare unequal to mono and stereo, even with the same channel count.
    Set discreteChannels (int count) { return Set::discreteChannels (count); }

    // Two channels that are not stereo's left and right.
    Set leftAndCentre()
    {
        Set set;
        set.addChannel (Set::left);
        set.addChannel (Set::centre);
        return set;
    }
} // namespace

TEST (ProcessorObject, AcceptsOnlyMonoToMonoAndStereoToStereo)
{
    // Only the first bus on each side is judged: a matching mono or stereo pair passes even with
    // other buses after it, and a matching channel count alone, as with two discrete channels,
    // does not.
    const std::vector<LayoutCase> cases {
        { "mono to mono",               { Set::mono() },             { Set::mono() },             true },
        { "stereo to stereo",           { Set::stereo() },           { Set::stereo() },           true },
        { "stereo to mono",             { Set::stereo() },           { Set::mono() },             false },
        { "mono to stereo",             { Set::mono() },             { Set::stereo() },           false },
        { "disabled input to mono",     { Set::disabled() },         { Set::mono() },             false },
        { "no input bus to stereo",     {},                          { Set::stereo() },           false },
        { "mono to disabled output",    { Set::mono() },             { Set::disabled() },         false },
        { "stereo to no output bus",    { Set::stereo() },           {},                          false },
        { "nothing at all",             {},                          {},                          false },
        { "5.1 to 5.1",                 { Set::create5point1() },    { Set::create5point1() },    false },
        { "one discrete to one",        { discreteChannels (1) },    { discreteChannels (1) },    false },
        { "two discrete to two",        { discreteChannels (2) },    { discreteChannels (2) },    false },
        { "mono to one discrete",       { Set::mono() },             { discreteChannels (1) },    false },
        { "left+centre to itself",      { leftAndCentre() },         { leftAndCentre() },         false },
        { "LCR to LCR",                 { Set::createLCR() },        { Set::createLCR() },        false },
        { "later buses not examined",   { Set::stereo(), Set::create5point1() },
                                        { Set::stereo(), Set::mono() },                          true },
        { "stereo+side to mono",        { Set::stereo(), Set::mono() }, { Set::mono() },          false },
    };

    // isBusesLayoutSupported only answers the question, so one processor serves every case.
    QFOrvaneToyEffectAudioProcessor processor;

    for (const auto& c : cases)
        EXPECT_EQ (processor.isBusesLayoutSupported (layoutOf (c.inputs, c.outputs)), c.accepted) << c.name;
}

TEST (ProcessorObject, NewInstanceHasStereoBusesDefaultsAndNoUnits)
{
    QFOrvaneToyEffectAudioProcessor processor;

    // Hard assertions, so getBus with index 0 below is always valid.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);

    for (const auto isInput : { true, false })
    {
        const auto* bus = processor.getBus (isInput, 0);
        EXPECT_EQ (bus->getName(), isInput ? "Input" : "Output");
        EXPECT_TRUE (bus->isEnabled());
        EXPECT_TRUE (bus->isEnabledByDefault());
        EXPECT_EQ (bus->getCurrentLayout(), Set::stereo());
        // The processor keeps exactly one bus on each side: a host can neither add nor remove one.
        EXPECT_FALSE (processor.canAddBus (isInput));
        EXPECT_FALSE (processor.canRemoveBus (isInput));
    }

    // Before any change, the cached values already equal the parameter defaults, and the processor
    // holds no channel states.
    EXPECT_EQ (processor.getCachedToyAmount(), 0.0f);
    EXPECT_EQ (processor.getCachedBitAmount(), 100.0f);
    EXPECT_EQ (processor.getCachedFilterCutoff(), 18000.0f);
    EXPECT_EQ (processor.getCachedInputGainDb(), 0.0f);
    EXPECT_EQ (processor.getCachedMixAmount(), 100.0f);
    EXPECT_EQ (processor.getCachedOutputGainDb(), 0.0f);
    EXPECT_TRUE (processor.getChannelStates().empty());
}

TEST (ProcessorObject, FixedAnswers)
{
    QFOrvaneToyEffectAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Orvane");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getBypassParameter(), nullptr);

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Indices that are negative or past the only program also give an empty name.
    for (const auto index : { 0, -1, 7 })
        EXPECT_EQ (processor.getProgramName (index), juce::String()) << index;

    // There is only program 0, so asking for program 3 leaves the current one at 0.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getProgramName (0), juce::String());
}

// Every parameter is set to its top, the most any parameter can ask for, and latency must still
// report 0.
TEST (ProcessorObject, LatencyStaysZeroWhateverTheParameters)
{
    QFOrvaneToyEffectAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (1.0f);

    EXPECT_EQ (processor.getLatencySamples(), 0);
}

TEST (ProcessorObject, AParameterChangeRereadsAllSixCachedValues)
{
    QFOrvaneToyEffectAudioProcessor processor;
    auto& tree = processor.apvts;

    // Give five of the tree's values new values behind the listener's back, then change Mix:
    // its notification must pick up all six, not only the value of the parameter that changed.
    const std::vector<std::pair<juce::String, float>> silentValues {
        { ParameterIDs::toy, 25.0f }, { ParameterIDs::bit, 5.0f }, { ParameterIDs::filter, 100.0f },
        { ParameterIDs::input, -24.0f }, { ParameterIDs::output, 24.0f },
    };

    // A store into the raw atomic skips the parameter's notification, so the processor's listener
    // hears nothing of these five.
    for (const auto& [id, value] : silentValues)
        tree.getRawParameterValue (id)->store (value);

    // Normalised 0.5 on mix's linear 0..100 range is 50; this one notification must carry all six
    // new values into the cache.
    tree.getParameter (ParameterIDs::mix)->setValueNotifyingHost (0.5f);

    EXPECT_EQ (processor.getCachedToyAmount(), 25.0f);
    EXPECT_EQ (processor.getCachedBitAmount(), 5.0f);
    EXPECT_EQ (processor.getCachedFilterCutoff(), 100.0f);
    EXPECT_EQ (processor.getCachedInputGainDb(), -24.0f);
    EXPECT_EQ (processor.getCachedMixAmount(), 50.0f);
    EXPECT_EQ (processor.getCachedOutputGainDb(), 24.0f);
}

TEST (ProcessorObject, CreatePluginFilterMakesIndependentProcessors)
{
    std::unique_ptr<juce::AudioProcessor> first (createPluginFilter());
    std::unique_ptr<juce::AudioProcessor> second (createPluginFilter());

    ASSERT_NE (dynamic_cast<QFOrvaneToyEffectAudioProcessor*> (first.get()), nullptr);
    ASSERT_NE (first.get(), second.get());

    // Parameter 0 is toy in host order. Moving the first processor's toy to its top must leave the
    // second's at 0, its default.
    first->getParameters()[0]->setValueNotifyingHost (1.0f);
    EXPECT_EQ (second->getParameters()[0]->getValue(), 0.0f);
}

TEST (ProcessorObject, ListensToEachParameterOnceAndNotAfterTheListenersAreRemoved)
{
    QFOrvaneToyEffectAudioProcessor processor;
    auto& tree = processor.apvts;

    // The processor's listener base is private; a C-style cast is the only way a test can name it.
    auto* listener = (juce::AudioProcessorValueTreeState::Listener*) &processor;

    // A pointer to the getter of each parameter's cached value, so one loop can check all six.
    struct Case { juce::String id; float (QFOrvaneToyEffectAudioProcessor::*cached)() const noexcept; };
    const std::vector<Case> cases {
        { ParameterIDs::toy,    &QFOrvaneToyEffectAudioProcessor::getCachedToyAmount },
        { ParameterIDs::bit,    &QFOrvaneToyEffectAudioProcessor::getCachedBitAmount },
        { ParameterIDs::filter, &QFOrvaneToyEffectAudioProcessor::getCachedFilterCutoff },
        { ParameterIDs::input,  &QFOrvaneToyEffectAudioProcessor::getCachedInputGainDb },
        { ParameterIDs::mix,    &QFOrvaneToyEffectAudioProcessor::getCachedMixAmount },
        { ParameterIDs::output, &QFOrvaneToyEffectAudioProcessor::getCachedOutputGainDb },
    };

    for (const auto& c : cases)
    {
        auto* parameter = tree.getParameter (c.id);

        parameter->setValueNotifyingHost (0.3f);
        const auto heard = (processor.*c.cached)();
        // Compared with the parameter's own snapped plain value, not a computed one: 0.3 gives 30
        // for toy, but about 424 Hz for the skewed filter (100 + 17900 * 0.3^(1/0.3)).
        EXPECT_EQ (heard, parameter->convertFrom0to1 (parameter->getValue())) << c.id;

        // One removal silences the parameter: the processor registered itself exactly once, as
        // the destructor's first step relies on.
        tree.removeParameterListener (c.id, listener);
        // 0.7 would change the cached value if the listener were still registered, so an unchanged
        // value shows that one removal was enough.
        parameter->setValueNotifyingHost (0.7f);
        EXPECT_EQ ((processor.*c.cached)(), heard) << c.id;
    }

    // The destructor removes the registrations again; removing an absent listener is harmless.
}
