#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <thread>

namespace AAXClient
{

/** JUCE's message thread for the module. The host's side of the stand-in layer gives a plug-in
    no run loop to attach to, so, as JUCE's own Linux plug-in clients do in that case, a thread of
    the module takes over as JUCE's message thread and dispatches JUCE's messages: timers,
    asynchronous updates, repaints and the X server's events.

    Everything that makes JUCE objects holds one through juce::SharedResourcePointer, so that a
    single thread serves every effect and editor view and stops when the last of them goes. The
    host's calls that create, show or destroy JUCE objects go through call(), so that those
    objects only ever meet JUCE's message thread, as JUCE expects of them.

    Unlike the thread in JUCE's plug-in clients, this one is joined when it stops, because the
    host may unload the module as soon as its last object is gone and no code of the module may
    still be running then; and it never stops JUCE's dispatch loop, which would make JUCE refuse
    every later message until it shuts down.

    Thread contract: constructed and destroyed on the host's threads, inside the lifetime of a
    juce::ScopedJuceInitialiser_GUI; call() from any thread.
*/
class MessageLoop final
{
public:
    /** Starts the thread and returns once it is JUCE's message thread. */
    MessageLoop();

    /** Stops and joins the thread. The calling thread is then JUCE's message thread again, as it
        was when JUCE started, for the shut-down that may follow. */
    ~MessageLoop();

    /** Runs a function on JUCE's message thread and waits until it has returned; what it throws
        is thrown again here. */
    void call (const std::function<void()>& function);

    /** The name the thread carries, as the system lists it. */
    static constexpr const char* threadName = "Orvane messages";

private:
    void run();

    juce::WaitableEvent tookOver;
    std::atomic<bool> stopping { false };
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageLoop)
};

} // namespace AAXClient
