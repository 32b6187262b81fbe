#pragma once

#include "InlineJobRing.h"
#include "MessageThreadQueue.h"
#include "TavikTaskScheduler.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <utility>

class RealtimeManager;

// The engine's two ways of handing work to another thread, given to the collaborators that do not
// see the engine itself: a job for the message thread and a task for the audio thread's next block.
// Both run only while the engine exists (each holds a weak copy of its alive token), so a
// collaborator, which lives as long as the engine, may post jobs that call itself.
//
// Any thread posts. From the audio thread both go into lock-free rings without allocating (the
// captured state must fit 128 bytes; see InlineJobRing); from any other thread a job becomes an
// asynchronous message and a task goes into the task ring.
class EnginePosts
{
public:
    // The engine owns all four and sets its alive token in its constructor.
    EnginePosts (const std::shared_ptr<RealtimeManager>& engineAliveToken, MessageThreadQueue& jobsForMessageThread,
                 InlineJobRing& tasksFromAudioThread, TavikTaskScheduler& taskRing) noexcept
        : aliveToken (engineAliveToken), messageThreadQueue (jobsForMessageThread),
          audioThreadTasks (tasksFromAudioThread), taskScheduler (taskRing)
    {
    }

    // Runs job() on the message thread. False when it was dropped.
    template <typename Job>
    bool toMessageThread (Job&& job)
    {
        auto guarded = guard (std::forward<Job> (job));

        if (isOnAudioThread())
            return messageThreadQueue.push (std::move (guarded));

        return juce::MessageManager::callAsync (std::move (guarded));
    }

    // Runs task() on the audio thread at the start of the next block. False when it was dropped
    // (its ring was full): callers act only on success.
    template <typename Task>
    bool toAudioThread (Task&& task)
    {
        auto guarded = guard (std::forward<Task> (task));

        if (isOnAudioThread())
            return audioThreadTasks.push (std::move (guarded));

        return taskScheduler.addTask (std::move (guarded));
    }

    // The callable, made to do nothing once the engine is gone. For callbacks that other code calls
    // later, such as a worker's completion handler. The token does not keep the engine alive: the
    // processor ends the engine with the message thread held (MessageThreadHold), so no job posted
    // there is half-way through then, and any that runs after finds the token gone.
    template <typename Body>
    auto guard (Body&& body) const
    {
        return [weak = std::weak_ptr<RealtimeManager> (aliveToken), body = std::forward<Body> (body)] (auto&&... args) mutable
        {
            if (const auto engine = weak.lock())
                body (std::forward<decltype (args)> (args)...);
        };
    }

    bool isOnAudioThread() const noexcept { return messageThreadQueue.isOnAudioThread(); }

private:
    const std::shared_ptr<RealtimeManager>& aliveToken;
    MessageThreadQueue& messageThreadQueue;
    InlineJobRing& audioThreadTasks;
    TavikTaskScheduler& taskScheduler;

    EnginePosts (const EnginePosts&) = delete;
    EnginePosts& operator= (const EnginePosts&) = delete;
};
