/*
 * Provides the host-side objects of a VST3 test host: an application object that names the host
 * and offers a run loop, a component handler that records each edit gesture under a mutex, a plug
 * frame that passes resizes back to the view, a growable in-memory stream, and fixed-capacity
 * parameter change queues. Every queryInterface compares the requested identifier with `is` and
 * hands out a counted pointer through `answer`. Run loop requests are forwarded to the run loop
 * object. The change queues are allocated up front and then reused, so `add`, `addParameterData`
 * and `addPoint` never allocate.
 */
#include "HostObjects.h"

#include <algorithm>
#include <cstring>

// The SDK's interface identifiers that the sources the host links do not define.
namespace Steinberg
{
    DEF_CLASS_IID (IPlugFrame)
    DEF_CLASS_IID (Linux::IRunLoop)
    DEF_CLASS_IID (Linux::IEventHandler)
    DEF_CLASS_IID (Linux::ITimerHandler)
} // namespace Steinberg

namespace Vst3Host
{
    namespace
    {
        // Adds a reference before handing out the pointer, so the caller owns one reference and
        // must release it. The static_cast selects the Interface base of the object, whose address
        // can differ from &object under multiple inheritance.
        template <typename Interface, typename Object>
        tresult answer (Object& object, void** obj)
        {
            object.addRef();
            *obj = static_cast<Interface*> (&object);
            return kResultOk;
        }

        // Compares the caller's 16-byte identifier with the identifier in its TUID form.
        bool is (const TUID requested, const FUID& iid)
        {
            return FUnknownPrivate::iidEqual (requested, iid.toTUID());
        }
    } // namespace

    //==============================================================================
    tresult PLUGIN_API HostApplication::getName (Vst::String128 name)
    {
        // The literal's size counts its terminating zero, so the copy writes 17 UTF-16 units,
        // which fits within String128's 128 and ends the name.
        const char16_t text[] = u"Orvane test host";
        std::memcpy (name, text, sizeof (text));
        return kResultOk;
    }

    tresult PLUGIN_API HostApplication::createInstance (TUID, TUID, void** obj)
    {
        // The plug-in's component and controller are connected directly, so it needs no
        // host-created messages.
        *obj = nullptr;
        return kNotImplemented;
    }

    tresult PLUGIN_API HostApplication::queryInterface (const TUID requested, void** obj)
    {
        if (is (requested, FUnknown::iid) || is (requested, Vst::IHostApplication::iid))
            return answer<Vst::IHostApplication> (*this, obj);

        // The run loop is offered only when one was supplied. The request goes to the run loop
        // itself, so its own pointer and reference count are used.
        if (runLoop != nullptr && is (requested, Linux::IRunLoop::iid))
            return runLoop->queryInterface (requested, obj);

        *obj = nullptr;
        return kNoInterface;
    }

    //==============================================================================
    tresult PLUGIN_API ComponentHandler::beginEdit (Vst::ParamID id)                         { return record (id, "begin", -1.0); }
    tresult PLUGIN_API ComponentHandler::performEdit (Vst::ParamID id, Vst::ParamValue value) { return record (id, "perform", value); }
    tresult PLUGIN_API ComponentHandler::endEdit (Vst::ParamID id)                           { return record (id, "end", -1.0); }
    tresult PLUGIN_API ComponentHandler::restartComponent (int32)                            { return kResultOk; }

    // Appends under the mutex, so edits recorded from the plug-in's threads don't race with reads
    // by editsOf and lastValueOf. begin and end store -1 as their value, and lastValueOf skips it
    // because normalized values lie between 0 and 1.
    tresult ComponentHandler::record (Vst::ParamID id, const char* kind, Vst::ParamValue value)
    {
        const std::lock_guard<std::mutex> guard (lock);
        edits.push_back ({ id, kind, value });
        return kResultOk;
    }

    // Joins one parameter's edit kinds in recorded order with single spaces, for example "begin
    // perform end" for a single gesture. Returns an empty string when that id has no edits.
    std::string ComponentHandler::editsOf (Vst::ParamID id) const
    {
        const std::lock_guard<std::mutex> guard (lock);
        std::string text;

        for (const auto& edit : edits)
            if (edit.id == id)
                text += (text.empty() ? "" : " ") + std::string (edit.kind);

        return text;
    }

    // Takes the value of the last perform recorded for the id, or -1 when there was none.
    Vst::ParamValue ComponentHandler::lastValueOf (Vst::ParamID id) const
    {
        const std::lock_guard<std::mutex> guard (lock);
        auto value = -1.0;

        for (const auto& edit : edits)
            if (edit.id == id && edit.value >= 0.0)
                value = edit.value;

        return value;
    }

    tresult PLUGIN_API ComponentHandler::queryInterface (const TUID requested, void** obj)
    {
        if (is (requested, FUnknown::iid) || is (requested, Vst::IComponentHandler::iid))
            return answer<Vst::IComponentHandler> (*this, obj);

        *obj = nullptr;
        return kNoInterface;
    }

    //==============================================================================
    tresult PLUGIN_API PlugFrame::resizeView (IPlugView* view, ViewRect* newSize)
    {
        if (view == nullptr || newSize == nullptr)
            return kInvalidArgument;

        // A host resizes its window, then tells the view the size it now has.
        return view->onSize (newSize);
    }

    tresult PLUGIN_API PlugFrame::queryInterface (const TUID requested, void** obj)
    {
        if (is (requested, FUnknown::iid) || is (requested, IPlugFrame::iid))
            return answer<IPlugFrame> (*this, obj);

        // The frame's run loop is a member rather than a pointer, so unlike the application object
        // it can always answer this request.
        if (is (requested, Linux::IRunLoop::iid))
            return runLoop.queryInterface (requested, obj);

        *obj = nullptr;
        return kNoInterface;
    }

    //==============================================================================
    MemoryStream::MemoryStream (std::vector<char> initialContent)
        : data (std::move (initialContent))
    {
    }

    tresult PLUGIN_API MemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
    {
        // Counts the bytes left after the position and floors the result at zero, because seek may
        // place the position past the end. With a size of 10 and a position of 12 the count is 0,
        // so nothing is copied and 0 is reported as read.
        const auto available = std::max<int64> (0, static_cast<int64> (data.size()) - position);
        // A negative request is clamped to zero and copies nothing.
        const auto count = std::clamp<int64> (numBytes, 0, available);

        if (count > 0)
            std::memcpy (buffer, data.data() + position, static_cast<size_t> (count));

        position += count;

        if (numBytesRead != nullptr)
            *numBytesRead = static_cast<int32> (count);

        return kResultOk;
    }

    tresult PLUGIN_API MemoryStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
    {
        if (numBytes < 0 || buffer == nullptr)
            return kInvalidArgument;

        // Writing past the end grows the vector. A gap left by an earlier seek beyond the end
        // becomes zero bytes through resize.
        const auto end = static_cast<size_t> (position + numBytes);

        if (end > data.size())
            data.resize (end);

        std::memcpy (data.data() + position, buffer, static_cast<size_t> (numBytes));
        position += numBytes;

        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;

        return kResultOk;
    }

    tresult PLUGIN_API MemoryStream::seek (int64 pos, int32 mode, int64* result)
    {
        // An unknown mode gives a base of -1 and is refused, as is any target before the start. A
        // target past the end is accepted.
        const auto base = mode == kIBSeekSet ? int64 { 0 }
                        : mode == kIBSeekCur ? position
                        : mode == kIBSeekEnd ? static_cast<int64> (data.size())
                        : int64 { -1 };

        if (base < 0 || base + pos < 0)
            return kInvalidArgument;

        position = base + pos;

        if (result != nullptr)
            *result = position;

        return kResultTrue;
    }

    tresult PLUGIN_API MemoryStream::tell (int64* pos)
    {
        if (pos == nullptr)
            return kInvalidArgument;

        *pos = position;
        return kResultTrue;
    }

    tresult PLUGIN_API MemoryStream::getStreamSize (int64& size)
    {
        size = static_cast<int64> (data.size());
        return kResultTrue;
    }

    tresult PLUGIN_API MemoryStream::setStreamSize (int64 size)
    {
        if (size < 0)
            return kInvalidArgument;

        // The position is left where it is. If it now lies past the end, read copies nothing and a
        // later write grows the vector again.
        data.resize (static_cast<size_t> (size));
        return kResultTrue;
    }

    tresult PLUGIN_API MemoryStream::queryInterface (const TUID requested, void** obj)
    {
        if (is (requested, FUnknown::iid) || is (requested, IBStream::iid))
            return answer<IBStream> (*this, obj);

        if (is (requested, ISizeableStream::iid))
            return answer<ISizeableStream> (*this, obj);

        *obj = nullptr;
        return kNoInterface;
    }

    //==============================================================================
    ParameterValueQueue::ParameterValueQueue (int maximumPoints)
        : points (static_cast<size_t> (maximumPoints))
    {
    }

    // Forgets the old points but keeps their storage, so the queue can serve another parameter
    // without allocating.
    void ParameterValueQueue::reset (Vst::ParamID newId) noexcept
    {
        id = newId;
        numPoints = 0;
    }

    tresult PLUGIN_API ParameterValueQueue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value)
    {
        if (index < 0 || index >= numPoints)
            return kResultFalse;

        const auto& point = points[static_cast<size_t> (index)];
        sampleOffset = point.sampleOffset;
        value = point.value;
        return kResultTrue;
    }

    tresult PLUGIN_API ParameterValueQueue::addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index)
    {
        // Points stay in order of their offsets; a second point at the same offset replaces it.
        auto position = 0;

        // Searches linearly for the first point that is not before the new offset. With offsets 0,
        // 64 and 128, a new point at offset 100 gives position 2.
        while (position < numPoints && points[static_cast<size_t> (position)].sampleOffset < sampleOffset)
            ++position;

        if (position < numPoints && points[static_cast<size_t> (position)].sampleOffset == sampleOffset)
        {
            points[static_cast<size_t> (position)].value = value;
            index = position;
            return kResultTrue;
        }

        // A full queue refuses a new offset, but replacing the value at an existing offset above
        // still succeeds.
        if (numPoints == static_cast<int32> (points.size()))
            return kResultFalse;

        // Moves the points from position onward up one slot, which fits because numPoints is below
        // the capacity. In the example, 128 moves to slot 3 and 100 takes slot 2.
        std::move_backward (points.begin() + position, points.begin() + numPoints, points.begin() + numPoints + 1);
        points[static_cast<size_t> (position)] = { sampleOffset, value };
        ++numPoints;
        index = position;
        return kResultTrue;
    }

    tresult PLUGIN_API ParameterValueQueue::queryInterface (const TUID requested, void** obj)
    {
        if (is (requested, FUnknown::iid) || is (requested, Vst::IParamValueQueue::iid))
            return answer<Vst::IParamValueQueue> (*this, obj);

        *obj = nullptr;
        return kNoInterface;
    }

    //==============================================================================
    ParameterChanges::ParameterChanges (int maximumParameters, int maximumPointsPerParameter)
        : queues (static_cast<size_t> (maximumParameters), ParameterValueQueue { maximumPointsPerParameter })
    {
    }

    // Finds or claims the parameter's queue, then adds the point. Returns false when all queues
    // are taken or that queue's points are full. addPoint overwrites index with the point's slot.
    bool ParameterChanges::add (Vst::ParamID id, Vst::ParamValue value, int32 sampleOffset) noexcept
    {
        int32 index = 0;

        if (auto* queue = addParameterData (id, index))
            return queue->addPoint (sampleOffset, value, index) == kResultTrue;

        return false;
    }

    Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
    {
        // Only queues claimed so far are visible. Slots beyond numQueues stay preallocated but
        // hidden.
        if (index < 0 || index >= numQueues)
            return nullptr;

        return &queues[static_cast<size_t> (index)];
    }

    Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const Vst::ParamID& id, int32& index)
    {
        // Searches the claimed queues for the id. When none matches, the next preallocated queue
        // is reset for it. When all are taken, nullptr is returned with index left equal to
        // numQueues.
        for (index = 0; index < numQueues; ++index)
            if (queues[static_cast<size_t> (index)].getParameterId() == id)
                return &queues[static_cast<size_t> (index)];

        if (numQueues == static_cast<int32> (queues.size()))
            return nullptr;

        auto& queue = queues[static_cast<size_t> (numQueues)];
        queue.reset (id);
        index = numQueues++;
        return &queue;
    }

    tresult PLUGIN_API ParameterChanges::queryInterface (const TUID requested, void** obj)
    {
        if (is (requested, FUnknown::iid) || is (requested, Vst::IParameterChanges::iid))
            return answer<Vst::IParameterChanges> (*this, obj);

        *obj = nullptr;
        return kNoInterface;
    }
} // namespace Vst3Host
