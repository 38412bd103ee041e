#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ChannelState.h"

#include <atomic>
#include <vector>

// The plug-in's processing object: six parameters in a value tree, one ChannelState per input
// channel, and the chain input gain, 16x toy shaper, bit crusher, low-pass, -6 dB trim,
// dry/wet mix and output gain.
//
// Thread contract:
// - construction, destruction, prepareToPlay and releaseResources: the host's message thread,
//   never during a block;
// - processBlock: the audio thread; it takes no lock, allocates nothing and waits on nothing;
// - parameterChanged: whichever thread changed a parameter (the message thread for the editor
//   and state restore, the audio thread for automation that arrives with the audio). It only
//   writes atomics and raises a flag; at the start of the next block the audio thread takes
//   the flag, reads the six values again and applies them itself, filter and gain settings
//   included, so no unit is ever touched from two threads;
// - getStateInformation / setStateInformation: any non-audio thread, under the tree's lock.
class QFOrvaneToyEffectAudioProcessor final : public juce::AudioProcessor,
                                              private juce::AudioProcessorValueTreeState::Listener
{
public:
    QFOrvaneToyEffectAudioProcessor();
    ~QFOrvaneToyEffectAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** Sizes a unit's oversampler for blocks of up to spec.maximumBlockSize samples, prepares its
        low-pass and gains for one channel at spec.sampleRate, then resets it (resetUnit). */
    static void prepareUnit (ChannelState& unit, const juce::dsp::ProcessSpec& spec);

    /** Clears the history of every stage of a unit, so that its next block starts from silence
        and the crusher takes a new sample at once; its settings and preparation stay. */
    static void resetUnit (ChannelState& unit) noexcept;

    // The toy and bit-crusher arithmetic, one sample at a time, in single precision.
    static float computeBitDepth (float bitPercent) noexcept;
    static int computeHoldFactor (float bitPercent) noexcept;
    static float processToySample (float sample, float toyBias) noexcept;
    static float processBitCrushSample (float sample, float bitDepth, int holdFactor, ChannelState& state) noexcept;

    /** The highest cut-off handed to the low-pass at a sample rate, strictly below half the
        rate, where the single-precision filter is still stable: the Filter parameter's full
        range at 36.1 kHz and above. */
    static float maximumCutoffFor (double sampleRate) noexcept;

    // What processBlock works out once per block from the cached Toy, Bit and Mix values.
    struct BlockSettings
    {
        bool toyOn = false;
        float toyOffset = 0.0f;
        bool crusherOn = false;
        bool quantiserOn = false;
        float quantiserScale = 1.0f;
        int holdFactor = 1;
        float mixFraction = 1.0f;
    };

    static BlockSettings blockSettingsFor (float toyPercent, float bitPercent, float mixPercent) noexcept;

    juce::AudioProcessorValueTreeState apvts;

    // Read-only views for tests and diagnostics.
    const std::vector<ChannelState>& getChannelStates() const noexcept { return channelStates; }
    float getCachedToyAmount() const noexcept      { return toyAmount.load(); }
    float getCachedBitAmount() const noexcept      { return bitAmount.load(); }
    float getCachedFilterCutoff() const noexcept   { return filterCutoff.load(); }
    float getCachedInputGainDb() const noexcept    { return inputGainDb.load(); }
    float getCachedMixAmount() const noexcept      { return mixAmount.load(); }
    float getCachedOutputGainDb() const noexcept   { return outputGainDb.load(); }

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // The six plain values as the tree holds them at one moment.
    struct ParameterValues
    {
        float toy, bit, filter, input, mix, output;
    };

    // Reads the six values from the tree, caches them and returns what it read. Whoever
    // applies them applies what it read itself: another thread's slower read may overwrite
    // the cache at any moment with an older value (and then raises unitSettingsPending).
    ParameterValues readParameters() noexcept;
    void updateFilter (float cutoff) noexcept;
    void updateGains (float inputDb, float outputDb) noexcept;
    void processChannel (ChannelState& unit, float* samples, size_t numSamples, const BlockSettings& settings) noexcept;

    // The parameters' current values as the tree holds them, looked up once by ID.
    std::atomic<float>& toyParameter;
    std::atomic<float>& bitParameter;
    std::atomic<float>& filterParameter;
    std::atomic<float>& inputParameter;
    std::atomic<float>& mixParameter;
    std::atomic<float>& outputParameter;

    // Cached plain values (percent, hertz, decibels), written together by parameterChanged
    // and again by the audio thread when it takes unitSettingsPending.
    std::atomic<float> toyAmount { 0.0f };
    std::atomic<float> bitAmount { 100.0f };
    std::atomic<float> filterCutoff { 18000.0f };
    std::atomic<float> inputGainDb { 0.0f };
    std::atomic<float> mixAmount { 100.0f };
    std::atomic<float> outputGainDb { 0.0f };

    // Raised by parameterChanged after it has written the cached values. Whoever clears it
    // (prepareToPlay, or the audio thread before a block) reads the values afterwards, never
    // before: a change that lands in between raises it again, so none is lost.
    std::atomic<bool> unitSettingsPending { false };

    std::vector<ChannelState> channelStates;

    // Owned by prepareToPlay and the audio thread.
    juce::AudioBuffer<float> dryCopy;
    int maximumBlockSize = 0;
    float maximumCutoff = 18000.0f;

    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFOrvaneToyEffectAudioProcessor)
};
