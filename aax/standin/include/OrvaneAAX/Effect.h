#pragma once

#include "HostInterface.h"

#include <cstdint>

namespace OrvaneAAX
{

/** The object behind one effect instance, made by the client's parameter-object procedure.
    The stand-in layer forwards the host's calls to it and catches whatever it throws, so that
    no exception crosses into the host.

    Thread contract: as the host interface says. process() is called on the audio thread and
    must not allocate, lock or wait; the parameter calls may come from any thread; everything
    else comes from the message thread and never overlaps process().
*/
class EffectParameters
{
public:
    virtual ~EffectParameters() = default;

    virtual OrvaneAAXResult initialise (const OrvaneAAXEffectSetup& setup) = 0;

    virtual int32_t getNumParameters() const = 0;
    virtual const char* getParameterID (int32_t index) const = 0;
    virtual const char* getParameterName (int32_t index) const = 0;
    virtual OrvaneAAXResult getParameterValue (const char* parameterID, double& normalisedValue) const = 0;
    virtual OrvaneAAXResult setParameterValue (const char* parameterID, double normalisedValue) = 0;

    virtual int32_t getNumChunks() const = 0;
    virtual OrvaneAAXResult getChunkID (int32_t index, uint32_t& chunkID) const = 0;
    virtual OrvaneAAXResult getChunkSize (uint32_t chunkID, uint32_t& size) = 0;
    virtual OrvaneAAXResult getChunk (uint32_t chunkID, void* data, uint32_t capacity, uint32_t& size) = 0;
    virtual OrvaneAAXResult setChunk (uint32_t chunkID, const void* data, uint32_t size) = 0;

    virtual void process (const float* const* inputs, float* const* outputs, int32_t numSamples) noexcept = 0;
};

/** The object behind an effect's editor view, made by the client's editor procedure and
    attached to one effect straight away. Message thread only. */
class EffectGUI
{
public:
    virtual ~EffectGUI() = default;

    virtual OrvaneAAXResult attach (EffectParameters& effect) = 0;
    virtual OrvaneAAXResult getViewSize (int32_t& width, int32_t& height) const = 0;
    virtual OrvaneAAXResult openView (void* nativeParentWindow) = 0;
    virtual void closeView() noexcept = 0;
};

} // namespace OrvaneAAX
