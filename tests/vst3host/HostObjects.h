#pragma once

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

// The objects a VST3 host hands to a plug-in: its application context, byte streams for the
// state, the parameter changes that come with each block, the handler of the controller's
// edits and the frame of an editor view.
//
// The host owns all of them: release() never deletes, and each object counts the references
// the plug-in holds, so a test can see that the plug-in gave back every one it took.
// Thread contract: each object is used by one thread at a time; only the counts are atomic,
// and the component handler's record is guarded by a lock.
namespace Vst3Host
{
    using namespace Steinberg;

    //==============================================================================
    class HostApplication final : public Vst::IHostApplication
    {
    public:
        HostApplication() = default;

        tresult PLUGIN_API getName (Vst::String128 name) override;
        tresult PLUGIN_API createInstance (TUID cid, TUID interfaceId, void** obj) override;

        // A host that runs the plug-in's messages on its own thread offers its run loop with
        // its context; nullptr (the start) offers none, and the plug-in runs its own thread.
        void setRunLoop (Linux::IRunLoop* loop) noexcept { runLoop = loop; }

        tresult PLUGIN_API queryInterface (const TUID requested, void** obj) override;
        uint32 PLUGIN_API addRef() override   { return static_cast<uint32> (++references); }
        uint32 PLUGIN_API release() override  { return static_cast<uint32> (--references); }

        int getReferencesHeldByPlugIn() const noexcept { return references.load(); }

    private:
        std::atomic<int> references { 0 };
        Linux::IRunLoop* runLoop = nullptr;
    };

    //==============================================================================
    // What a controller reports of the edits made in its editor: the begin, each new value and
    // the end of every parameter's edits, in order.
    class ComponentHandler final : public Vst::IComponentHandler
    {
    public:
        ComponentHandler() = default;

        tresult PLUGIN_API beginEdit (Vst::ParamID id) override;
        tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue valueNormalized) override;
        tresult PLUGIN_API endEdit (Vst::ParamID id) override;
        tresult PLUGIN_API restartComponent (int32 flags) override;

        // A parameter's edits so far: "begin", "perform" and "end", separated by spaces.
        std::string editsOf (Vst::ParamID id) const;

        // The normalised value of the parameter's last performEdit; -1 when there was none.
        Vst::ParamValue lastValueOf (Vst::ParamID id) const;

        tresult PLUGIN_API queryInterface (const TUID requested, void** obj) override;
        uint32 PLUGIN_API addRef() override   { return static_cast<uint32> (++references); }
        uint32 PLUGIN_API release() override  { return static_cast<uint32> (--references); }

        int getReferencesHeldByPlugIn() const noexcept { return references.load(); }

    private:
        struct Edit
        {
            Vst::ParamID id;
            const char* kind;
            Vst::ParamValue value;
        };

        tresult record (Vst::ParamID id, const char* kind, Vst::ParamValue value);

        mutable std::mutex lock;
        std::vector<Edit> edits;
        std::atomic<int> references { 0 };
    };

    //==============================================================================
    // The frame of an editor view: it resizes the view when asked, and offers the host's run
    // loop, through which a plug-in on Linux has its messages run on the host's thread.
    class PlugFrame final : public IPlugFrame
    {
    public:
        explicit PlugFrame (Linux::IRunLoop& hostRunLoop) : runLoop (hostRunLoop) {}

        tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override;

        tresult PLUGIN_API queryInterface (const TUID requested, void** obj) override;
        uint32 PLUGIN_API addRef() override   { return static_cast<uint32> (++references); }
        uint32 PLUGIN_API release() override  { return static_cast<uint32> (--references); }

        int getReferencesHeldByPlugIn() const noexcept { return references.load(); }

    private:
        Linux::IRunLoop& runLoop;
        std::atomic<int> references { 0 };
    };

    //==============================================================================
    // A growable in-memory stream, as hosts pass to IComponent::getState and setState.
    class MemoryStream final : public IBStream,
                               public ISizeableStream
    {
    public:
        MemoryStream() = default;
        explicit MemoryStream (std::vector<char> initialContent);

        const std::vector<char>& getData() const noexcept { return data; }

        tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override;
        tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override;
        tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override;
        tresult PLUGIN_API tell (int64* pos) override;

        tresult PLUGIN_API getStreamSize (int64& size) override;
        tresult PLUGIN_API setStreamSize (int64 size) override;

        tresult PLUGIN_API queryInterface (const TUID requested, void** obj) override;
        uint32 PLUGIN_API addRef() override   { return static_cast<uint32> (++references); }
        uint32 PLUGIN_API release() override  { return static_cast<uint32> (--references); }

        int getReferencesHeldByPlugIn() const noexcept { return references.load(); }

    private:
        std::vector<char> data;
        int64 position = 0;
        std::atomic<int> references { 0 };
    };

    //==============================================================================
    // The changes of one parameter within a block: points in order of their sample offsets.
    class ParameterValueQueue final : public Vst::IParamValueQueue
    {
    public:
        explicit ParameterValueQueue (int maximumPoints);

        void reset (Vst::ParamID newId) noexcept;

        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override          { return numPoints; }
        tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override;
        tresult PLUGIN_API addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index) override;

        tresult PLUGIN_API queryInterface (const TUID requested, void** obj) override;
        uint32 PLUGIN_API addRef() override   { return 1; }
        uint32 PLUGIN_API release() override  { return 1; }

    private:
        struct Point
        {
            int32 sampleOffset;
            Vst::ParamValue value;
        };

        Vst::ParamID id = 0;
        std::vector<Point> points;
        int32 numPoints = 0;
    };

    // All parameter changes of one block. Its storage is allocated up front, so filling and
    // clearing it on an audio thread allocates nothing, as a real host's would not.
    class ParameterChanges final : public Vst::IParameterChanges
    {
    public:
        explicit ParameterChanges (int maximumParameters = 16, int maximumPointsPerParameter = 8);

        void clear() noexcept { numQueues = 0; }

        // Adds a point for the parameter; false when the storage is full.
        bool add (Vst::ParamID id, Vst::ParamValue value, int32 sampleOffset = 0) noexcept;

        int32 PLUGIN_API getParameterCount() override { return numQueues; }
        Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override;
        Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override;

        tresult PLUGIN_API queryInterface (const TUID requested, void** obj) override;
        uint32 PLUGIN_API addRef() override   { return 1; }
        uint32 PLUGIN_API release() override  { return 1; }

    private:
        std::vector<ParameterValueQueue> queues;
        int32 numQueues = 0;
    };
} // namespace Vst3Host
