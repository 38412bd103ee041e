#include "JuceEffect.h"
#include "StemFormatLayouts.h"

#include <juce_audio_plugin_client/detail/juce_CreatePluginFilter.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace AAXClient
{

JuceEffect::JuceEffect()
    : bypassParameter (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { bypassParameterID, 1 },
                                                                   "Master Bypass", false))
{
    // Made on JUCE's message thread, where the parameter tree's timer will call it.
    messageLoop->call ([this] { processor = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_AAX); });

    // AAX parameter names are at most 31 characters long.
    for (auto* parameter : processor->getParameters())
    {
        const auto* withID = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
        const auto id = withID != nullptr ? withID->getParameterID() : juce::String (parameter->getParameterIndex());
        parameters.push_back ({ parameter, id.toStdString(), parameter->getName (31).toStdString() });
    }

    parameters.push_back ({ bypassParameter.get(), bypassParameterID, bypassParameter->getName (31).toStdString() });
}

JuceEffect::~JuceEffect()
{
    releaseIfPrepared();

    // Deleted on JUCE's message thread too, so that none of its timer callbacks is running then.
    messageLoop->call ([this] { processor.reset(); });
}

OrvaneAAX::EffectParameters* JuceEffect::create()
{
    return new JuceEffect();
}

//==============================================================================
OrvaneAAXResult JuceEffect::initialise (const OrvaneAAXEffectSetup& setup)
{
    if (! (std::isfinite (setup.sampleRate) && setup.sampleRate > 0.0) || setup.maximumBlockSize <= 0)
        return kOrvaneAAX_ErrorInvalidValue;

    const auto input = channelSetFor (setup.inputStemFormat);
    const auto output = channelSetFor (setup.outputStemFormat);
    const auto layout = input && output ? mainBusLayout (*processor, *input, *output) : std::nullopt;

    if (! layout)
        return kOrvaneAAX_ErrorUnsupportedLayout;

    releaseIfPrepared();

    if (! processor->setBusesLayout (*layout))
        return kOrvaneAAX_ErrorUnsupportedLayout;

    numInputChannels = processor->getTotalNumInputChannels();
    numOutputChannels = processor->getTotalNumOutputChannels();
    maximumBlockSize = setup.maximumBlockSize;
    channelPointers.assign (static_cast<size_t> (std::max (numInputChannels, numOutputChannels)), nullptr);
    midiMessages.ensureSize (2048);

    processor->setRateAndBufferSizeDetails (setup.sampleRate, maximumBlockSize);
    processor->prepareToPlay (setup.sampleRate, maximumBlockSize);
    prepared = true;
    return kOrvaneAAX_Success;
}

void JuceEffect::releaseIfPrepared()
{
    if (prepared)
        processor->releaseResources();

    prepared = false;
}

//==============================================================================
int32_t JuceEffect::getNumParameters() const
{
    return static_cast<int32_t> (parameters.size());
}

const char* JuceEffect::getParameterID (int32_t index) const
{
    return juce::isPositiveAndBelow (index, parameters.size()) ? parameters[static_cast<size_t> (index)].id.c_str() : nullptr;
}

const char* JuceEffect::getParameterName (int32_t index) const
{
    return juce::isPositiveAndBelow (index, parameters.size()) ? parameters[static_cast<size_t> (index)].name.c_str() : nullptr;
}

const JuceEffect::HostParameter* JuceEffect::findParameter (const char* parameterID) const noexcept
{
    for (auto& parameter : parameters)
        if (parameter.id == parameterID)
            return &parameter;

    return nullptr;
}

OrvaneAAXResult JuceEffect::getParameterValue (const char* parameterID, double& normalisedValue) const
{
    const auto* found = findParameter (parameterID);

    if (found == nullptr)
        return kOrvaneAAX_ErrorUnknownParameter;

    normalisedValue = found->parameter->getValue();
    return kOrvaneAAX_Success;
}

OrvaneAAXResult JuceEffect::setParameterValue (const char* parameterID, double normalisedValue)
{
    const auto* found = findParameter (parameterID);

    if (found == nullptr)
        return kOrvaneAAX_ErrorUnknownParameter;

    // Also refuses NaN.
    if (! (normalisedValue >= 0.0 && normalisedValue <= 1.0))
        return kOrvaneAAX_ErrorInvalidValue;

    // Like a host's automation: the parameter and its listeners (the processor's parameter
    // tree among them) learn the new value, and nothing is reported back to the host.
    const auto newValue = static_cast<float> (normalisedValue);
    auto& parameter = *found->parameter;

    if (! juce::approximatelyEqual (newValue, parameter.getValue()))
    {
        parameter.setValue (newValue);
        parameter.sendValueChangedMessageToListeners (newValue);
    }

    return kOrvaneAAX_Success;
}

//==============================================================================
int32_t JuceEffect::getNumChunks() const
{
    return 1;
}

OrvaneAAXResult JuceEffect::getChunkID (int32_t index, uint32_t& chunkID) const
{
    if (index != 0)
        return kOrvaneAAX_ErrorUnknownChunk;

    chunkID = chunkType;
    return kOrvaneAAX_Success;
}

OrvaneAAXResult JuceEffect::getChunkSize (uint32_t chunkID, uint32_t& size)
{
    if (chunkID != chunkType)
        return kOrvaneAAX_ErrorUnknownChunk;

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    size = static_cast<uint32_t> (state.getSize());
    return kOrvaneAAX_Success;
}

// The state is taken again here, so a parameter change between getChunkSize and getChunk can
// make it longer than the host's buffer: then nothing is copied and size says what is needed.
OrvaneAAXResult JuceEffect::getChunk (uint32_t chunkID, void* data, uint32_t capacity, uint32_t& size)
{
    if (chunkID != chunkType)
        return kOrvaneAAX_ErrorUnknownChunk;

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    size = static_cast<uint32_t> (state.getSize());

    if (size > capacity)
        return kOrvaneAAX_ErrorBufferTooSmall;

    state.copyTo (data, 0, state.getSize());
    return kOrvaneAAX_Success;
}

OrvaneAAXResult JuceEffect::setChunk (uint32_t chunkID, const void* data, uint32_t size)
{
    if (chunkID != chunkType)
        return kOrvaneAAX_ErrorUnknownChunk;

    if (size > static_cast<uint32_t> (std::numeric_limits<int>::max()))
        return kOrvaneAAX_ErrorInvalidValue;

    // The processor ignores a block that is not its own, as it does for every host.
    processor->setStateInformation (data, static_cast<int> (size));
    return kOrvaneAAX_Success;
}

//==============================================================================
void JuceEffect::process (const float* const* inputs, float* const* outputs, int32_t numSamples) noexcept
{
    if (! prepared)
        return;

    for (int offset = 0; offset < numSamples; offset += maximumBlockSize)
        processSlice (inputs, outputs, offset, std::min (maximumBlockSize, numSamples - offset));
}

// Copies the input into the host's output buffers and processes there in place, as the
// processor expects; input channels beyond the outputs are handed over as they are.
void JuceEffect::processSlice (const float* const* inputs, float* const* outputs, int offset, int numSamples) noexcept
{
    const auto bytes = static_cast<size_t> (numSamples) * sizeof (float);

    for (int channel = 0; channel < numOutputChannels; ++channel)
    {
        auto* destination = outputs[channel] + offset;
        channelPointers[static_cast<size_t> (channel)] = destination;

        if (channel >= numInputChannels)
            std::memset (destination, 0, bytes);
        else if (inputs[channel] + offset != destination)
            std::memcpy (destination, inputs[channel] + offset, bytes);
    }

    for (int channel = numOutputChannels; channel < numInputChannels; ++channel)
        channelPointers[static_cast<size_t> (channel)] = const_cast<float*> (inputs[channel] + offset);

    // Referring to the host's channels allocates nothing for fewer than 32 channels; Orvane's
    // layouts have one or two.
    juce::AudioBuffer<float> buffer (channelPointers.data(), static_cast<int> (channelPointers.size()), numSamples);
    midiMessages.clear();

    if (bypassParameter->get())
        processor->processBlockBypassed (buffer, midiMessages);
    else
        processor->processBlock (buffer, midiMessages);
}

} // namespace AAXClient
