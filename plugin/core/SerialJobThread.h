#pragma once

#include <juce_core/juce_core.h>

#include <deque>
#include <functional>
#include <mutex>

// Runs jobs one after another, in the order they were added, on a thread of its own.
//
// Destroying it drops the jobs not yet started and waits for the running one to end, however long
// that takes: the thread is never killed. (The framework's thread pool kills a thread that has not
// ended within half a second of being asked, which on a loaded machine happens to a thread that is
// merely not scheduled in time, and the cancel's unwind then aborts the whole host.) A job that may
// run long watches a stop flag of its owner's, which the owner sets before this is destroyed.
//
// Threads: addJob and getNumJobs on any thread; the jobs run on the worker's own thread, which
// alone pops the queue.
class SerialJobThread : private juce::Thread
{
public:
    explicit SerialJobThread (const juce::String& workerName);
    ~SerialJobThread() override;

    void addJob (std::function<void()> job);

    // Jobs waiting and running.
    int getNumJobs() const;

private:
    void run() override;
    std::function<void()> takeNextJob();

    mutable std::mutex lock;
    std::deque<std::function<void()>> queue;
    bool jobRunning = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SerialJobThread)
};
