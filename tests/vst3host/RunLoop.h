#pragma once

#include <pluginterfaces/gui/iplugview.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

// A host's run loop on Linux, as a host offers it to a plug-in with its context and its view
// frames: the plug-in registers the file descriptors that it wants to hear about (JUCE: its X
// connection and its message queue) and timers, and the host calls the handlers on its own
// thread, which then is the plug-in's message thread as well. It runs only while a test asks
// it to.
//
// The host owns it: release() never deletes. Thread contract: one thread, the one that runs
// it; the plug-in registers and unregisters from that thread too.
namespace Vst3Host
{
    using namespace Steinberg;

    class RunLoop final : public Linux::IRunLoop
    {
    public:
        RunLoop() = default;

        // Serves the handlers for the given time.
        void run (int milliseconds);

        // Serves the handlers until the condition holds or the time is up; tells which.
        bool runUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 5000);

        bool hasHandlers() const noexcept { return ! handlers.empty(); }

        tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override;
        tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override;
        tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override;
        tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override;

        tresult PLUGIN_API queryInterface (const TUID requested, void** obj) override;
        uint32 PLUGIN_API addRef() override   { return static_cast<uint32> (++references); }
        uint32 PLUGIN_API release() override  { return static_cast<uint32> (--references); }

        int getReferencesHeldByPlugIn() const noexcept { return references.load(); }

    private:
        using Clock = std::chrono::steady_clock;

        struct Handler
        {
            Linux::IEventHandler* handler;
            Linux::FileDescriptor fd;
        };

        struct Timer
        {
            Linux::ITimerHandler* handler;
            Clock::duration interval;
            Clock::time_point due;
        };

        // Waits up to the given time for data on the registered descriptors and calls their
        // handlers, then the timers that are due.
        void serveOnce (int timeoutMilliseconds);
        bool isRegistered (const Handler& handler) const;

        std::vector<Handler> handlers;
        std::vector<Timer> timers;
        std::atomic<int> references { 0 };
    };
} // namespace Vst3Host
