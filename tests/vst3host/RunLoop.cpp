/*
 * Serves the plug-in's registered descriptors and timers on the calling thread, in rounds built on
 * poll. runUntil repeats serveOnce with a 10 ms wait until its condition holds or its deadline
 * passes. Each round first calls the event handlers, then each due timer, which is rescheduled one
 * interval from the time of that round. Registration only adds to or removes from two vectors that
 * every round copies before calling out. That lets handlers register and unregister from inside
 * their callbacks. The reference count only counts.
 */
#include "RunLoop.h"

#include <algorithm>

#include <poll.h>

namespace Vst3Host
{
    namespace
    {
        // Removes every entry of the handler; kResultTrue when there was one.
        template <typename Entry, typename HandlerType>
        tresult removeEntriesOf (std::vector<Entry>& entries, HandlerType* handler)
        {
            const auto before = entries.size();
            entries.erase (std::remove_if (entries.begin(), entries.end(), [handler] (const Entry& e) { return e.handler == handler; }),
                           entries.end());
            // Nothing removed means the handler was never registered, which is answered with
            // kInvalidArgument.
            return entries.size() < before ? kResultTrue : kInvalidArgument;
        }
    } // namespace

    void RunLoop::run (int milliseconds)
    {
        // The condition never holds, so this always serves for the whole time and the false result
        // is dropped.
        runUntil ([] { return false; }, milliseconds);
    }

    bool RunLoop::runUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
    {
        const auto end = Clock::now() + std::chrono::milliseconds (timeoutMilliseconds);

        // The condition is checked before the deadline, so a condition that already holds returns
        // true even with a zero timeout. A round can run past the deadline by up to its 10 ms wait
        // plus the time the handlers take.
        while (! condition())
        {
            if (Clock::now() > end)
                return false;

            serveOnce (10);
        }

        return true;
    }

    void RunLoop::serveOnce (int timeoutMilliseconds)
    {
        // The handlers may register and unregister while they run, so the loop works on a copy
        // and skips whatever has gone meanwhile.
        const auto registered = handlers;
        std::vector<pollfd> descriptors;

        for (const auto& h : registered)
            descriptors.push_back ({ h.fd, POLLIN, 0 });

        // On a poll error ready is -1: no event handler is called in that round, but due timers
        // still run.
        const auto ready = ::poll (descriptors.data(), descriptors.size(), timeoutMilliseconds);

        for (size_t i = 0; i < registered.size(); ++i)
        {
            // With nothing arriving, every handler still gets its turn: Xlib may hold events
            // that it read during a round trip of its own, with the socket quiet, and JUCE's
            // handlers do nothing when they find nothing to read.
            const auto hasData = ready > 0 && (descriptors[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;

            // Checked against the live list by handler and descriptor, so an entry that an earlier
            // callback in this round unregistered is not called.
            if ((hasData || ready == 0) && isRegistered (registered[i]))
                registered[i].handler->onFDIsSet (registered[i].fd);
        }

        const auto now = Clock::now();
        const auto dueTimers = timers;

        for (const auto& timer : dueTimers)
        {
            if (timer.due > now)
                continue;

            // Looked up by handler in the live list, so a timer that an earlier callback removed
            // is skipped even though the copy still holds it.
            const auto stillThere = std::find_if (timers.begin(), timers.end(),
                                                  [&timer] (const Timer& t) { return t.handler == timer.handler; });

            if (stillThere == timers.end())
                continue;

            // Rescheduled before the call, so the handler may unregister itself safely. The next
            // due time counts from this round, not from the old due time: a 100 ms timer served at
            // 130 ms is next due at 230 ms, and late rounds never fire it twice in a row.
            stillThere->due = now + stillThere->interval;
            timer.handler->onTimer();
        }
    }

    bool RunLoop::isRegistered (const Handler& handler) const
    {
        return std::any_of (handlers.begin(), handlers.end(),
                            [&handler] (const Handler& h) { return h.handler == handler.handler && h.fd == handler.fd; });
    }

    tresult PLUGIN_API RunLoop::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
    {
        // Negative descriptors are refused. The same handler may be added more than once, and
        // unregistering removes all of its entries.
        if (handler == nullptr || fd < 0)
            return kInvalidArgument;

        handlers.push_back ({ handler, fd });
        return kResultTrue;
    }

    tresult PLUGIN_API RunLoop::unregisterEventHandler (Linux::IEventHandler* handler)
    {
        return removeEntriesOf (handlers, handler);
    }

    tresult PLUGIN_API RunLoop::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
    {
        // A zero interval is refused.
        if (handler == nullptr || milliseconds == 0)
            return kInvalidArgument;

        const auto interval = std::chrono::duration_cast<Clock::duration> (std::chrono::milliseconds (milliseconds));
        timers.push_back ({ handler, interval, Clock::now() + interval });
        return kResultTrue;
    }

    tresult PLUGIN_API RunLoop::unregisterTimer (Linux::ITimerHandler* handler)
    {
        return removeEntriesOf (timers, handler);
    }

    tresult PLUGIN_API RunLoop::queryInterface (const TUID requested, void** obj)
    {
        // Answers only FUnknown and IRunLoop, and adds a reference for each successful answer.
        if (FUnknownPrivate::iidEqual (requested, FUnknown::iid.toTUID())
            || FUnknownPrivate::iidEqual (requested, Linux::IRunLoop::iid.toTUID()))
        {
            addRef();
            *obj = static_cast<Linux::IRunLoop*> (this);
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }
} // namespace Vst3Host
