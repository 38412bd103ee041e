#include "MessageLoop.h"

#include <chrono>
#include <exception>

// JUCE's Linux message pump, defined in juce_events and used by its own plug-in clients.
namespace juce::detail
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace AAXClient
{

MessageLoop::MessageLoop()
    : thread ([this] { run(); })
{
    tookOver.wait();
}

MessageLoop::~MessageLoop()
{
    stopping = true;
    thread.join();

    if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating())
        messageManager->setCurrentThreadAsMessageThread();
}

// Dispatches what is pending, then naps for a millisecond, as JUCE's plug-in message thread does:
// a blocking wait would need a message to wake it for stopping.
void MessageLoop::run()
{
    juce::Thread::setCurrentThreadName (threadName);
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    tookOver.signal();

    while (! stopping)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

void MessageLoop::call (const std::function<void()>& function)
{
    struct Call
    {
        const std::function<void()>& function;
        bool ran = false;
        std::exception_ptr failure;

        void operator()() noexcept
        {
            ran = true;

            try
            {
                function();
            }
            catch (...)
            {
                failure = std::current_exception();
            }
        }
    };

    Call pending { function, false, {} };

    juce::MessageManager::getInstance()->callFunctionOnMessageThread ([] (void* context) -> void*
    {
        (*static_cast<Call*> (context))();
        return nullptr;
    }, &pending);

    // JUCE refuses messages only while it shuts down, when no thread dispatches them any more.
    if (! pending.ran)
        pending();

    if (pending.failure != nullptr)
        std::rethrow_exception (pending.failure);
}

} // namespace AAXClient
