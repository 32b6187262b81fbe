#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Stops worker threads without ever killing them: a thread is asked to exit and waited for up to a
// limit; one that is still running then is handed to the reaper, which deletes it only once it has
// ended. (Deleting a running juce::Thread would block in its destructor; killing it would leave
// its locks and allocations in an unknown state.)
//
// Any thread may stop threads; the reaper's own thread deletes the adopted ones. It runs only while
// it has threads to delete, and whoever waits for the pending threads also waits for it to end, so
// that after a successful wait no thread of ours is left (the host may unload the library next).
class ThreadReaper
{
public:
    // Signals the thread, waits in 2 ms steps until it has ended or timeoutMs passed, and deletes it.
    // Returns true when it ended in time; otherwise the reaper owns it now. Resets thread either way.
    template <typename ThreadType>
    static bool stopWithin (std::unique_ptr<ThreadType>& thread, int timeoutMs)
    {
        std::unique_ptr<juce::Thread> base (thread.release());
        return stopOrAdopt (std::move (base), timeoutMs);
    }

    static bool stopOrAdopt (std::unique_ptr<juce::Thread> thread, int timeoutMs);

    // Threads adopted and not yet ended (tests and the diagnostics report read it).
    static int getNumPendingThreads();

    // Waits up to timeoutMs for every adopted thread to end and be deleted, and for the reaper's own
    // thread to end; true when none is left.
    static bool waitForPendingThreads (int timeoutMs);

private:
    static ThreadReaper& getInstance();
    void adopt (std::unique_ptr<juce::Thread> thread);
    void run();

    std::mutex mutex;
    std::condition_variable wakeUp;
    std::vector<std::unique_ptr<juce::Thread>> pending;
    bool reaperRunning = false;   // the reaper's thread is in its loop
    std::thread reaperThread;     // joined by the next adopt or wait once it has left its loop
};
