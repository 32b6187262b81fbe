#include "MessageThreadHold.h"

#include <condition_variable>
#include <mutex>
#include <thread>

MessageThreadHold::MessageThreadHold (int timeoutMs)
{
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();

    if (messages == nullptr)
        return;

    if (messages->currentThreadHasLockedMessageManager())
    {
        held = true;
        return;
    }

    // The lock waits until the message thread reaches its request or until it is aborted: a
    // watchdog aborts it once the timeout has passed.
    std::mutex mutex;
    std::condition_variable wake;
    bool settled = false;

    std::thread watchdog ([&]
    {
        std::unique_lock<std::mutex> guard (mutex);

        if (! wake.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&] { return settled; }))
            lock.abort();
    });

    held = lock.tryEnter();

    {
        const std::lock_guard<std::mutex> guard (mutex);
        settled = true;
    }

    wake.notify_one();
    watchdog.join();
}
