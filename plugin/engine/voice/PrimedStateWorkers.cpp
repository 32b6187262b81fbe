#include "PrimedStateWorkers.h"

#include <algorithm>

#include <sys/resource.h>
#include <unistd.h>

class PrimedStateWorkers::Worker final : public juce::Thread
{
public:
    Worker (int number, PrimedStateCache& primedCache, const EngineCore& engine, const VoiceSet& voices, ActiveTrackControl& control)
        : juce::Thread ("Primed State Builder " + juce::String (number)), cache (primedCache), builder (primedCache, engine, voices, control)
    {
    }

    ~Worker() override
    {
        signalThreadShouldExit();
        wakeUp.signal();
        stopThread (-1);
    }

    void wake() { wakeUp.signal(); }

private:
    static constexpr int pollMs = 2;
    static constexpr int pollsAfterLastBuild = 100;
    static constexpr int niceness = 10;
    // Slots reserved between two looks for requests: a few milliseconds' worth.
    static constexpr int slotsPerTurn = 4;

    void run() override
    {
        // A builder gives way to the audio and message threads wherever it shares a core with them:
        // a slot's reservation, a millisecond of page faults, preempted a cold start's warm-up on
        // one core, which then sounded tens of milliseconds late.
        ::setpriority (PRIO_PROCESS, (id_t) ::gettid(), niceness);

        while (! threadShouldExit())
        {
            wakeUp.wait (-1);

            for (int idle = 0; idle < pollsAfterLastBuild && ! threadShouldExit(); ++idle)
            {
                if (builder.buildRequested (false) > 0 || cache.reserveSlots (slotsPerTurn) > 0)
                    idle = 0;
                else
                    juce::Thread::sleep (pollMs);
            }
        }
    }

    PrimedStateCache& cache;
    PrimedStateBuilder builder;
    juce::WaitableEvent wakeUp;
};

PrimedStateWorkers::PrimedStateWorkers (PrimedStateCache& primedCache, const EngineCore& engineCore, const VoiceSet& engineVoices,
                                        ActiveTrackControl& activeControl)
    : cache (primedCache), engine (engineCore), voices (engineVoices), control (activeControl)
{
}

PrimedStateWorkers::~PrimedStateWorkers() = default;

int PrimedStateWorkers::workerCount() noexcept
{
    return std::clamp (juce::SystemStats::getNumCpus() - 1, 1, 3);
}

void PrimedStateWorkers::wake()
{
    if (! enabled)
        return;

    if (workers.empty())
        for (int n = 1; n <= workerCount(); ++n)
        {
            workers.push_back (std::make_unique<Worker> (n, cache, engine, voices, control));
            workers.back()->startThread();
        }

    for (auto& worker : workers)
        worker->wake();
}
