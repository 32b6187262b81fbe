#include "SerialJobThread.h"

SerialJobThread::SerialJobThread (const juce::String& workerName) : juce::Thread (workerName)
{
    startThread();
}

SerialJobThread::~SerialJobThread()
{
    // No time limit: a limit would end in a kill (see the header).
    stopThread (-1);
}

void SerialJobThread::addJob (std::function<void()> job)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        queue.push_back (std::move (job));
    }

    notify();
}

int SerialJobThread::getNumJobs() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return (int) queue.size() + (jobRunning ? 1 : 0);
}

void SerialJobThread::run()
{
    while (! threadShouldExit())
    {
        if (auto job = takeNextJob())
        {
            job();
            job = nullptr;   // what it holds is released before it counts as done

            const std::lock_guard<std::mutex> guard (lock);
            jobRunning = false;
        }
        else
        {
            wait (-1);   // addJob and stopThread both notify
        }
    }
}

std::function<void()> SerialJobThread::takeNextJob()
{
    const std::lock_guard<std::mutex> guard (lock);

    if (queue.empty())
        return {};

    auto job = std::move (queue.front());
    queue.pop_front();
    jobRunning = true;
    return job;
}
