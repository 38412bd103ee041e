#include "PluginProcessor.h"

#include "FiniteAudioParameterFloat.h"
#include "ParameterIDs.h"
#include "ParameterText.h"
#include "PluginEditor.h"
#include "SavedState.h"

namespace
{
    constexpr float quantiserThreshold = 15.9f;

    // The toy stage's wave shaper: linear and steep near zero, a soft tanh clip beyond +-0.1.
    // The two branches do not meet; the jump is part of the sound.
    inline float shape (float z) noexcept
    {
        if (z > 0.1f || z < -0.1f)
            return 0.8f * std::tanh (2.0f * z);

        return 3.0f * z;
    }

    std::atomic<float>& rawValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
    {
        auto* value = tree.getRawParameterValue (id);
        jassert (value != nullptr);
        return *value;
    }
} // namespace

//==============================================================================
QFOrvaneToyEffectAudioProcessor::QFOrvaneToyEffectAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", createParameterLayout()),
      toyParameter (rawValue (apvts, ParameterIDs::toy)),
      bitParameter (rawValue (apvts, ParameterIDs::bit)),
      filterParameter (rawValue (apvts, ParameterIDs::filter)),
      inputParameter (rawValue (apvts, ParameterIDs::input)),
      mixParameter (rawValue (apvts, ParameterIDs::mix)),
      outputParameter (rawValue (apvts, ParameterIDs::output))
{
    // Last, so that no notification reaches a half-built processor.
    for (auto& id : ParameterIDs::inHostOrder)
        apvts.addParameterListener (id, this);

    // JUCE's listener lists grow their record of running calls the first time they call out,
    // a heap allocation. Hosts that deliver automation on the audio thread would pay it there,
    // once per parameter; one notification of each parameter's own value pays it here instead.
    // It changes no value: parameterChanged only reads the values that are already cached.
    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

QFOrvaneToyEffectAudioProcessor::~QFOrvaneToyEffectAudioProcessor()
{
    // First, so that a change being delivered completes before any member goes.
    for (auto& id : ParameterIDs::inHostOrder)
        apvts.removeParameterListener (id, this);
}

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout QFOrvaneToyEffectAudioProcessor::createParameterLayout()
{
    using Attributes = juce::AudioParameterFloatAttributes;

    const auto makeParameter = [] (const juce::String& id, const juce::String& name,
                                   float start, float end, float interval, float skew, float defaultValue,
                                   juce::String (*toText) (float, int), float (*fromText) (const juce::String&))
    {
        return std::make_unique<FiniteAudioParameterFloat> (
            juce::ParameterID { id, 1 }, name,
            juce::NormalisableRange<float> { start, end, interval, skew, false },
            defaultValue,
            Attributes().withLabel ({})
                        .withCategory (juce::AudioProcessorParameter::genericParameter)
                        .withStringFromValueFunction (toText)
                        .withValueFromStringFunction (fromText));
    };

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;
    parameters.push_back (makeParameter (ParameterIDs::toy, ParameterIDs::toyName, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f,
                                         ParameterText::formatPercent, ParameterText::parseNumber));
    parameters.push_back (makeParameter (ParameterIDs::bit, ParameterIDs::bitName, 5.0f, 100.0f, 0.1f, 1.0f, 100.0f,
                                         ParameterText::formatBitPercent, ParameterText::parseNumber));
    parameters.push_back (makeParameter (ParameterIDs::filter, ParameterIDs::filterName, 100.0f, 18000.0f, 1.0f, 0.3f, 18000.0f,
                                         ParameterText::formatFrequency, ParameterText::parseFrequency));
    parameters.push_back (makeParameter (ParameterIDs::input, ParameterIDs::inputName, -24.0f, 24.0f, 0.1f, 1.0f, 0.0f,
                                         ParameterText::formatDecibels, ParameterText::parseNumber));
    parameters.push_back (makeParameter (ParameterIDs::mix, ParameterIDs::mixName, 0.0f, 100.0f, 0.1f, 1.0f, 100.0f,
                                         ParameterText::formatPercent, ParameterText::parseNumber));
    parameters.push_back (makeParameter (ParameterIDs::output, ParameterIDs::outputName, -24.0f, 24.0f, 0.1f, 1.0f, 0.0f,
                                         ParameterText::formatDecibels, ParameterText::parseNumber));

    return { parameters.begin(), parameters.end() };
}

//==============================================================================
const juce::String QFOrvaneToyEffectAudioProcessor::getName() const { return "Orvane"; }

double QFOrvaneToyEffectAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool QFOrvaneToyEffectAudioProcessor::acceptsMidi() const { return false; }
bool QFOrvaneToyEffectAudioProcessor::producesMidi() const { return false; }
bool QFOrvaneToyEffectAudioProcessor::isMidiEffect() const { return false; }

int QFOrvaneToyEffectAudioProcessor::getNumPrograms() { return 1; }
int QFOrvaneToyEffectAudioProcessor::getCurrentProgram() { return 0; }
void QFOrvaneToyEffectAudioProcessor::setCurrentProgram (int) {}
const juce::String QFOrvaneToyEffectAudioProcessor::getProgramName (int) { return {}; }
void QFOrvaneToyEffectAudioProcessor::changeProgramName (int, const juce::String&) {}

bool QFOrvaneToyEffectAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Sets are compared by channel types: a lone discrete channel is not mono.
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
juce::AudioProcessorEditor* QFOrvaneToyEffectAudioProcessor::createEditor()
{
    return new QFOrvaneToyEffectAudioProcessorEditor (*this, apvts);
}

bool QFOrvaneToyEffectAudioProcessor::hasEditor() const { return true; }

//==============================================================================
void QFOrvaneToyEffectAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // A save that cannot allocate what it needs leaves no block rather than a part of one.
    try
    {
        copyXmlToBinary (*SavedState::xmlOf (apvts.copyState()), destData);
    }
    catch (const std::bad_alloc&)
    {
        destData.reset();
    }
}

void QFOrvaneToyEffectAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // All that a block makes the restore allocate is allocated in treeToRestore, which refuses
    // the block where an allocation fails; with the tree readied there, replaceState makes no
    // allocation that can throw, so it is never left half done.
    if (const auto newState = SavedState::treeToRestore (data, sizeInBytes, apvts); newState.isValid())
        apvts.replaceState (newState);
}

//==============================================================================
void QFOrvaneToyEffectAudioProcessor::parameterChanged (const juce::String&, float)
{
    readParameters();

    // The units belong to the audio thread; it applies the new cut-off and gains itself
    // before its next block (see processBlock).
    unitSettingsPending.store (true, std::memory_order_release);
}

QFOrvaneToyEffectAudioProcessor::ParameterValues QFOrvaneToyEffectAudioProcessor::readParameters() noexcept
{
    const ParameterValues values { toyParameter.load(), bitParameter.load(), filterParameter.load(),
                                   inputParameter.load(), mixParameter.load(), outputParameter.load() };

    toyAmount.store (values.toy);
    bitAmount.store (values.bit);
    filterCutoff.store (values.filter);
    inputGainDb.store (values.input);
    mixAmount.store (values.mix);
    outputGainDb.store (values.output);
    return values;
}

float QFOrvaneToyEffectAudioProcessor::maximumCutoffFor (double sampleRate) noexcept
{
    // The low-pass's coefficients rest on g = tan (pi * cutoff / rate), which has no value at
    // half the rate and grows without bound below it. In single precision the filter's
    // rounding errors grow with g squared: at 0.499 of the rate its output stays within about
    // 2 % of full scale of the exact filter's, closer to half the rate it drifts off and, a
    // few hertz below it, diverges. Every cut-off below this one reaches the filter unaltered,
    // which is the Filter parameter's whole range at rates of 36.1 kHz and above.
    return static_cast<float> (sampleRate * 0.499);
}

void QFOrvaneToyEffectAudioProcessor::updateFilter (float cutoff) noexcept
{
    const auto limited = juce::jmin (cutoff, maximumCutoff);

    for (auto& unit : channelStates)
    {
        unit.filter.setCutoffFrequency (limited);
        unit.filter.setResonance (ChannelState::resonance);
    }
}

void QFOrvaneToyEffectAudioProcessor::updateGains (float inputDb, float outputDb) noexcept
{
    for (auto& unit : channelStates)
    {
        unit.inputGain.setGainDecibels (inputDb);
        unit.outputGain.setGainDecibels (outputDb);
    }
}

void QFOrvaneToyEffectAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // The values read here reach every unit below; a change that lands from here on raises the
    // flag again, and the first block reads them anew.
    unitSettingsPending.store (false);
    const auto values = readParameters();

    channelStates.resize (static_cast<size_t> (getTotalNumInputChannels()));

    // Room for at least one sample, so that processBlock can always make progress.
    maximumBlockSize = juce::jmax (1, samplesPerBlock);
    const juce::dsp::ProcessSpec spec { sampleRate, static_cast<juce::uint32> (maximumBlockSize), 1 };

    for (auto& unit : channelStates)
        prepareUnit (unit, spec);

    dryCopy.setSize (1, maximumBlockSize, false, false, true);
    maximumCutoff = maximumCutoffFor (sampleRate);

    updateFilter (values.filter);
    updateGains (values.input, values.output);
}

void QFOrvaneToyEffectAudioProcessor::releaseResources()
{
    for (auto& unit : channelStates)
        resetUnit (unit);
}

void QFOrvaneToyEffectAudioProcessor::prepareUnit (ChannelState& unit, const juce::dsp::ProcessSpec& spec)
{
    unit.oversampling->initProcessing (static_cast<size_t> (spec.maximumBlockSize));
    unit.filter.prepare (spec);

    for (auto* gain : { &unit.inputGain, &unit.outputGain, &unit.wetTrimGain })
        gain->prepare (spec);

    resetUnit (unit);
}

void QFOrvaneToyEffectAudioProcessor::resetUnit (ChannelState& unit) noexcept
{
    unit.oversampling->reset();
    unit.filter.reset();

    for (auto* gain : { &unit.inputGain, &unit.outputGain, &unit.wetTrimGain })
        gain->reset();

    unit.heldSample = 0.0f;
    unit.holdCounter = 0;
}

//==============================================================================
float QFOrvaneToyEffectAudioProcessor::computeBitDepth (float bitPercent) noexcept
{
    return (bitPercent - 5.0f) / 95.0f * 15.0f + 1.0f;
}

int QFOrvaneToyEffectAudioProcessor::computeHoldFactor (float bitPercent) noexcept
{
    return static_cast<int> ((100.0f - bitPercent) / 95.0f * 15.0f + 1.0f);
}

float QFOrvaneToyEffectAudioProcessor::processToySample (float sample, float toyBias) noexcept
{
    return shape (sample + toyBias * 0.5f);
}

namespace
{
    // One sample of the crusher with the quantiser's on/off and scale worked out beforehand.
    inline float holdAndQuantise (float sample, int holdFactor, bool quantise, float scale,
                                  ChannelState& state) noexcept
    {
        if (state.holdCounter > 0)
        {
            --state.holdCounter;
        }
        else
        {
            state.heldSample = sample;
            state.holdCounter = holdFactor;
        }

        if (quantise)
            return std::round (scale * state.heldSample) / scale;

        return state.heldSample;
    }
} // namespace

float QFOrvaneToyEffectAudioProcessor::processBitCrushSample (float sample, float bitDepth, int holdFactor,
                                                              ChannelState& state) noexcept
{
    const auto quantise = bitDepth < quantiserThreshold;
    return holdAndQuantise (sample, holdFactor, quantise, quantise ? std::pow (2.0f, bitDepth) : 1.0f, state);
}

//==============================================================================
QFOrvaneToyEffectAudioProcessor::BlockSettings QFOrvaneToyEffectAudioProcessor::blockSettingsFor (float toyPercent,
                                                                                                 float bitPercent,
                                                                                                 float mixPercent) noexcept
{
    BlockSettings settings;

    const auto toyFraction = toyPercent / 100.0f;
    settings.toyOn = toyFraction > 0.001f;
    settings.toyOffset = (toyFraction * 0.8f - 0.4f) * 0.5f;

    settings.crusherOn = bitPercent < 99.9f;
    settings.holdFactor = computeHoldFactor (bitPercent);

    const auto bitDepth = computeBitDepth (bitPercent);
    settings.quantiserOn = settings.crusherOn && bitDepth < quantiserThreshold;
    settings.quantiserScale = settings.quantiserOn ? std::pow (2.0f, bitDepth) : 1.0f;

    settings.mixFraction = mixPercent / 100.0f;
    return settings;
}

void QFOrvaneToyEffectAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto numInputs = getTotalNumInputChannels();
    const auto numOutputs = getTotalNumOutputChannels();

    for (auto channel = numInputs; channel < numOutputs; ++channel)
        buffer.clear (channel, 0, numSamples);

    // Units and channels disagree until the host prepares us for its new layout.
    if (channelStates.size() != static_cast<size_t> (numInputs))
        return;

    // Changes made on two threads at once can leave an older value cached by the slower one;
    // reading the tree's values again here, after taking the flag, gives this block the latest.
    // The block runs with what it read, whatever a slower change caches meanwhile.
    auto toy = toyAmount.load(), bit = bitAmount.load(), mix = mixAmount.load();

    if (unitSettingsPending.exchange (false, std::memory_order_acquire))
    {
        const auto values = readParameters();
        updateFilter (values.filter);
        updateGains (values.input, values.output);
        toy = values.toy;
        bit = values.bit;
        mix = values.mix;
    }

    const auto settings = blockSettingsFor (toy, bit, mix);

    // A host that hands us more samples than it announced gets them processed in pieces that
    // fit the room prepared for the oversampler and the dry copy. Every stage carries its
    // state from piece to piece, so the result is the same as for one block.
    const auto piece = maximumBlockSize;

    for (auto channel = 0; channel < numInputs; ++channel)
    {
        auto& unit = channelStates[static_cast<size_t> (channel)];
        auto* samples = buffer.getWritePointer (channel);

        for (auto start = 0; start < numSamples; start += piece)
            processChannel (unit, samples + start, static_cast<size_t> (juce::jmin (piece, numSamples - start)),
                            settings);
    }
}

namespace
{
    bool allFinite (const float* samples, size_t numSamples) noexcept
    {
        auto finite = true;

        for (size_t i = 0; i < numSamples; ++i)
            finite &= std::isfinite (samples[i]);

        return finite;
    }
} // namespace

void QFOrvaneToyEffectAudioProcessor::processChannel (ChannelState& unit, float* samples, size_t numSamples,
                                                      const BlockSettings& settings) noexcept
{
    if (numSamples == 0)
        return;

    const auto n = numSamples;
    juce::dsp::AudioBlock<float> block (&samples, 1, n);
    juce::dsp::ProcessContextReplacing<float> context (block);

    unit.inputGain.process (context);

    auto* dry = dryCopy.getWritePointer (0);
    std::copy (samples, samples + n, dry);

    // A NaN or infinity from upstream would stay in the oversampler's and the low-pass's history
    // for good. A non-finite value that enters either of them shows in its output at once (the
    // oversampler's and the low-pass's newest input always reaches their output), so looking at
    // what they put out finds a poisoned unit without touching the arithmetic of finite audio.
    // The oversampler's whole output is checked, because the crusher can hold a value past the
    // bad samples and hide them from everything downstream.
    auto oversamplerPoisoned = false;

    if (settings.toyOn)
    {
        auto oversampled = unit.oversampling->processSamplesUp (block);
        auto* up = oversampled.getChannelPointer (0);

        for (size_t i = 0; i < oversampled.getNumSamples(); ++i)
            up[i] = shape (up[i] + settings.toyOffset);

        unit.oversampling->processSamplesDown (block);
        oversamplerPoisoned = ! allFinite (samples, n);
    }

    if (settings.crusherOn)
        for (size_t i = 0; i < n; ++i)
            samples[i] = holdAndQuantise (samples[i], settings.holdFactor, settings.quantiserOn,
                                          settings.quantiserScale, unit);

    unit.filter.process (context);
    const auto filterPoisoned = ! std::isfinite (samples[n - 1]);

    unit.wetTrimGain.process (context);

    const auto wet = settings.mixFraction;
    const auto dryFraction = 1.0f - wet;

    for (size_t i = 0; i < n; ++i)
        samples[i] = wet * samples[i] + dryFraction * dry[i];

    unit.outputGain.process (context);

    if (oversamplerPoisoned)
        unit.oversampling->reset();

    if (filterPoisoned)
        unit.filter.reset();

    if (! std::isfinite (unit.heldSample))
    {
        unit.heldSample = 0.0f;
        unit.holdCounter = 0;
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QFOrvaneToyEffectAudioProcessor();
}
