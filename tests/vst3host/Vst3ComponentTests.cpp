/*
 * Checks what a host learns from the component and its processor. There is exactly one stereo main
 * audio bus each way and no event bus. Latency and tail are zero at several sample rates, and only
 * 32-bit samples are accepted. For bus arrangements, mono to mono and stereo to stereo are
 * accepted and any other request is refused. A refusal still leaves the processor in one of those
 * two accepted arrangements.
 */
#include "Vst3HostTestSupport.h"

#include <pluginterfaces/vst/vstspeaker.h>

// What a host learns from the audio component and its processor: buses, arrangements,
// latency, tail and sample sizes.
namespace Vst3Host
{
    namespace
    {
        using Vst3Component = ModuleTest;
        namespace Arr = Vst::SpeakerArr;

        Vst::SpeakerArrangement arrangementOf (Vst::IAudioProcessor& processor, Vst::BusDirection direction)
        {
            // Starts with all bits set, so a call that never writes the result cannot pass as mono
            // or stereo.
            Vst::SpeakerArrangement arrangement = 0xFFFFFFFF;
            EXPECT_EQ (processor.getBusArrangement (direction, 0, arrangement), kResultTrue);
            return arrangement;
        }
    } // namespace

    TEST_F (Vst3Component, OneStereoAudioBusEachWayAndNoEventBus)
    {
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        auto& component = instance->getComponent();

        // No event bus in either direction.
        EXPECT_EQ (component.getBusCount (Vst::kEvent, Vst::kInput), 0);
        EXPECT_EQ (component.getBusCount (Vst::kEvent, Vst::kOutput), 0);

        for (const auto direction : { Vst::kInput, Vst::kOutput })
        {
            SCOPED_TRACE (direction == Vst::kInput ? "input" : "output");
            ASSERT_EQ (component.getBusCount (Vst::kAudio, direction), 1);

            Vst::BusInfo bus {};
            ASSERT_EQ (component.getBusInfo (Vst::kAudio, direction, 0, bus), kResultTrue);
            EXPECT_EQ (bus.mediaType, Vst::kAudio);
            EXPECT_EQ (bus.direction, direction);
            // Two channels before any arrangement has been set.
            EXPECT_EQ (bus.channelCount, 2);
            EXPECT_EQ (toString (bus.name), direction == Vst::kInput ? "Input" : "Output");
            EXPECT_EQ (bus.busType, Vst::kMain);
            // The flags must be exactly kDefaultActive, with no other bit set.
            EXPECT_EQ (bus.flags, static_cast<uint32> (Vst::BusInfo::kDefaultActive));

            // A second audio bus and any event bus must be refused.
            EXPECT_NE (component.getBusInfo (Vst::kAudio, direction, 1, bus), kResultTrue);
            EXPECT_NE (component.getBusInfo (Vst::kEvent, direction, 0, bus), kResultTrue);
            EXPECT_EQ (arrangementOf (instance->getProcessor(), direction), Arr::kStereo);
        }
    }

    TEST_F (Vst3Component, NoLatencyNoTailAndOnly32BitSamples)
    {
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        auto& processor = instance->getProcessor();

        for (const auto sampleRate : { 22050.0, 44100.0, 96000.0 })
        {
            // The same instance is started and stopped at each rate, and latency and tail are read
            // while it is started.
            ASSERT_TRUE (instance->start (sampleRate, 512));
            EXPECT_EQ (processor.getLatencySamples(), 0u) << sampleRate;
            EXPECT_EQ (processor.getTailSamples(), 0u) << sampleRate;
            instance->stop();
        }

        EXPECT_EQ (processor.canProcessSampleSize (Vst::kSample32), kResultTrue);
        EXPECT_EQ (processor.canProcessSampleSize (Vst::kSample64), kResultFalse);
    }

    TEST_F (Vst3Component, AcceptsMonoToMonoAndStereoToStereoOnly)
    {
        struct ArrangementCase
        {
            const char* name;
            std::vector<Vst::SpeakerArrangement> inputs, outputs;
            bool accepted;
        };

        // Only matching mono or stereo pairs are accepted. Mismatched pairs, surround layouts,
        // empty arrangements, a request with no buses and a request with a second bus are all
        // refused.
        const std::vector<ArrangementCase> cases {
            { "mono to mono",            { Arr::kMono },           { Arr::kMono },           true },
            { "stereo to stereo",        { Arr::kStereo },         { Arr::kStereo },         true },
            { "mono to stereo",          { Arr::kMono },           { Arr::kStereo },         false },
            { "stereo to mono",          { Arr::kStereo },         { Arr::kMono },           false },
            { "5.1 to 5.1",              { Arr::k51 },             { Arr::k51 },             false },
            { "LCR to LCR",              { Arr::k30Cine },         { Arr::k30Cine },         false },
            { "surround pair to itself", { Arr::kStereoSurround }, { Arr::kStereoSurround }, false },
            { "empty input to stereo",   { Arr::kEmpty },          { Arr::kStereo },         false },
            { "stereo to empty output",  { Arr::kStereo },         { Arr::kEmpty },          false },
            { "no buses at all",         {},                       {},                       false },
            { "a second input bus",      { Arr::kStereo, Arr::kStereo }, { Arr::kStereo },   false },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // A fresh instance per case, so an earlier accepted arrangement cannot decide what a
            // refused one leaves behind.
            auto instance = createInstance();
            ASSERT_NE (instance, nullptr);
            auto& processor = instance->getProcessor();

            // Copied because setBusArrangements takes non-const pointers.
            auto inputs = c.inputs;
            auto outputs = c.outputs;
            const auto result = processor.setBusArrangements (inputs.data(), static_cast<int32> (inputs.size()),
                                                              outputs.data(), static_cast<int32> (outputs.size()));
            EXPECT_EQ (result, c.accepted ? kResultTrue : kResultFalse);

            const auto input = arrangementOf (processor, Vst::kInput);
            const auto output = arrangementOf (processor, Vst::kOutput);

            if (c.accepted)
            {
                // An accepted request is reported back unchanged, and the bus info follows it:
                // mono gives a channel count of 1.
                EXPECT_EQ (input, c.inputs[0]);
                EXPECT_EQ (output, c.outputs[0]);

                Vst::BusInfo bus {};
                ASSERT_EQ (instance->getComponent().getBusInfo (Vst::kAudio, Vst::kOutput, 0, bus), kResultTrue);
                EXPECT_EQ (bus.channelCount, Arr::getChannelCount (c.outputs[0]));
            }
            else
            {
                // A refused request leaves an arrangement the plug-in does accept.
                EXPECT_EQ (input, output);
                // The test allows either mono or stereo, as long as input and output agree.
                EXPECT_TRUE (output == Arr::kMono || output == Arr::kStereo) << output;
            }
        }
    }
} // namespace Vst3Host
