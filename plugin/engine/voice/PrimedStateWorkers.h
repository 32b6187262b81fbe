#pragma once

#include "PrimedStateBuilder.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

// Threads that build the primed states the priming sweep asks for beside the message thread's own
// builder, so that a page just shown, or whose chops changed, is primed within a few hundred
// milliseconds rather than a few states per message-thread drain. Each worker has a builder of its
// own (stretchers, renderers, buffers) and takes requests by their state words as the message
// thread's does. The workers also reserve the slots' storage, a few slots at a time each, whenever
// fewer are prepared than the cache keeps. A woken worker builds every request it can take and
// reserves what is wanted, looks again every 2 ms while the sweep keeps asking (up to 200 ms after
// its last build or reservation), and then sleeps until it is woken again. The workers run at a
// lower priority (niceness 10) than the threads that play and draw.
//
// Threads: wake from the message thread (the build and preparation jobs); each worker alone runs its
// builder, and reserves slots as the cache's reserveSlots allows. Every worker is asked to stop and
// joined when this is destroyed.
class PrimedStateWorkers
{
public:
    PrimedStateWorkers (PrimedStateCache& cache, const EngineCore& engine, const VoiceSet& engineVoices,
                        ActiveTrackControl& control);
    ~PrimedStateWorkers();

    // Message thread (the build and preparation jobs): starts the workers on first use, and wakes them.
    void wake();

    // The workers a machine gets: one fewer than its cores, at most three.
    static int workerCount() noexcept;

    // Whether engines made from now on build on workers. Tests that run blocks faster than real
    // time turn it off, so that what is built by a block does not depend on how the threads are
    // scheduled (the message thread's builder alone builds, in the drains they call); the workers'
    // own tests turn `enabled` on.
    static inline std::atomic<bool> enabledByDefault { true };
    bool enabled = enabledByDefault.load();

private:
    class Worker;

    PrimedStateCache& cache;
    const EngineCore& engine;
    const VoiceSet& voices;
    ActiveTrackControl& control;
    std::vector<std::unique_ptr<Worker>> workers;

    JUCE_DECLARE_NON_COPYABLE (PrimedStateWorkers)
};
