/*
 * Ends worker threads within a time limit and leaves the late ones to a background loop that
 * deletes them once they have stopped. stopOrAdopt signals and polls; at the limit adopt queues
 * the thread and starts run if no loop is active. One mutex guards the queue, the running flag and
 * the loop's thread handle.
 */
#include "ThreadReaper.h"

#include <thread>

bool ThreadReaper::stopOrAdopt (std::unique_ptr<juce::Thread> thread, int timeoutMs)
{
    if (thread == nullptr)
        return true;

    thread->signalThreadShouldExit();
    // Wakes a thread that sleeps in wait; the exit flag is set first, so it finds the flag on
    // waking.
    thread->notify();

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

    while (thread->isThreadRunning())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
        {
            getInstance().adopt (std::move (thread));
            return false;
        }

        juce::Thread::sleep (2);
    }

    thread.reset();
    return true;
}

ThreadReaper& ThreadReaper::getInstance()
{
    // Never destroyed: a thread that outlives every owner may still be pending at exit, and
    // deleting it then would block the process's shutdown.
    static auto* instance = new ThreadReaper();
    return *instance;
}

void ThreadReaper::adopt (std::unique_ptr<juce::Thread> thread)
{
    std::thread ended;

    {
        const std::lock_guard<std::mutex> lock (mutex);
        pending.push_back (std::move (thread));

        if (! reaperRunning)
        {
            // The last loop may have ended unjoined. Assigning over a joinable std::thread
            // terminates the process, so the old handle is moved out first.
            ended = std::move (reaperThread);
            reaperRunning = true;
            reaperThread = std::thread ([this] { run(); });
        }

        wakeUp.notify_all();
    }

    // A reaper that has left its loop no longer needs the lock to finish.
    if (ended.joinable())
        ended.join();
}

void ThreadReaper::run()
{
    std::unique_lock<std::mutex> lock (mutex);

    // The queue is found empty and the flag cleared under one lock, so an adopt either reaches
    // this loop or starts a new one.
    while (! pending.empty())
    {
        std::vector<std::unique_ptr<juce::Thread>> ended;

        for (auto it = pending.begin(); it != pending.end();)
        {
            if ((*it)->isThreadRunning())
                ++it;
            else
            {
                ended.push_back (std::move (*it));
                it = pending.erase (it);
            }
        }

        lock.unlock();
        ended.clear();   // deleted outside the lock: a destructor may take its own time
        lock.lock();

        // Nothing announces a thread's end, so the loop looks again after about 20 ms.
        if (! pending.empty())
            wakeUp.wait_for (lock, std::chrono::milliseconds (20));
    }

    reaperRunning = false;
    wakeUp.notify_all();
}

int ThreadReaper::getNumPendingThreads()
{
    auto& reaper = getInstance();
    const std::lock_guard<std::mutex> lock (reaper.mutex);
    // Threads being deleted at this moment have already left the queue and are not counted.
    return (int) reaper.pending.size();
}

bool ThreadReaper::waitForPendingThreads (int timeoutMs)
{
    auto& reaper = getInstance();
    std::unique_lock<std::mutex> lock (reaper.mutex);

    if (! reaper.wakeUp.wait_for (lock, std::chrono::milliseconds (timeoutMs),
                                  [&reaper] { return reaper.pending.empty() && ! reaper.reaperRunning; }))
        return false;

    // Taken under the lock, so of two waiters only one joins.
    auto ended = std::move (reaper.reaperThread);
    lock.unlock();

    if (ended.joinable())
        ended.join();

    return true;
}
