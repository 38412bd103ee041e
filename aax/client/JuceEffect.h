#pragma once

#include "MessageLoop.h"

#include <OrvaneAAX/Effect.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>
#include <vector>

namespace AAXClient
{

/** One AAX effect instance: owns a processor made by createPluginFilter and presents its
    parameters, its processing and its state to the host.

    Parameters: the processor's own, by their parameter IDs, then the wrapper's "Master Bypass"
    ("MasterBypassID"), since the processor has no bypass parameter of its own. While that is
    on, blocks go to processBlockBypassed instead of processBlock.
    State: one chunk of type "juce" holding the processor's saved block unchanged.

    Thread contract: construction, destruction, initialise and the chunk calls on the host's
    message thread; process on the audio thread, never during initialise; parameter values from
    any thread. process allocates nothing, takes no lock and waits on nothing. The processor is
    made and deleted on JUCE's message thread (MessageLoop), which runs its timers meanwhile.
*/
class JuceEffect final : public OrvaneAAX::EffectParameters
{
public:
    JuceEffect();
    ~JuceEffect() override;

    /** The parameter-object procedure that the description registers. */
    static OrvaneAAX::EffectParameters* create();

    juce::AudioProcessor& getProcessor() noexcept { return *processor; }

    static constexpr uint32_t chunkType = 0x6A756365; // "juce"
    static constexpr const char* bypassParameterID = "MasterBypassID";

    //==============================================================================
    OrvaneAAXResult initialise (const OrvaneAAXEffectSetup& setup) override;

    int32_t getNumParameters() const override;
    const char* getParameterID (int32_t index) const override;
    const char* getParameterName (int32_t index) const override;
    OrvaneAAXResult getParameterValue (const char* parameterID, double& normalisedValue) const override;
    OrvaneAAXResult setParameterValue (const char* parameterID, double normalisedValue) override;

    int32_t getNumChunks() const override;
    OrvaneAAXResult getChunkID (int32_t index, uint32_t& chunkID) const override;
    OrvaneAAXResult getChunkSize (uint32_t chunkID, uint32_t& size) override;
    OrvaneAAXResult getChunk (uint32_t chunkID, void* data, uint32_t capacity, uint32_t& size) override;
    OrvaneAAXResult setChunk (uint32_t chunkID, const void* data, uint32_t size) override;

    void process (const float* const* inputs, float* const* outputs, int32_t numSamples) noexcept override;

private:
    struct HostParameter
    {
        juce::AudioProcessorParameter* parameter;
        std::string id;
        std::string name;
    };

    const HostParameter* findParameter (const char* parameterID) const noexcept;
    void releaseIfPrepared();
    void processSlice (const float* const* inputs, float* const* outputs, int offset, int numSamples) noexcept;

    // Keep JUCE's message manager, and the thread that dispatches its messages, alive for as
    // long as any instance exists.
    juce::ScopedJuceInitialiser_GUI libraryInitialiser;
    juce::SharedResourcePointer<MessageLoop> messageLoop;

    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<juce::AudioParameterBool> bypassParameter;
    std::vector<HostParameter> parameters;

    // Set by initialise, read by process.
    bool prepared = false;
    int numInputChannels = 0;
    int numOutputChannels = 0;
    int maximumBlockSize = 0;
    std::vector<float*> channelPointers;
    juce::MidiBuffer midiMessages;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceEffect)
};

} // namespace AAXClient
