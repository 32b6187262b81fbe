/*
 * Carries a stem job from its thread to its handler: run has the derived class make the result and
 * delivers whatever comes back, ok or not. The other methods are steps for makeResult to use.
 */
#include "StemJobThread.h"

#include "MessageThreadDelivery.h"

#include "audio/MonoMix.h"

StemJobThread::StemJobThread (const juce::String& name, Job j)
    : juce::Thread (name), job (std::move (j))
{
}

bool StemJobThread::isCurrent() const
{
    // Without a liveGeneration, only an exit request makes the job stale.
    return ! threadShouldExit()
        && (job.liveGeneration == nullptr || job.liveGeneration->load() == job.stemGeneration);
}

void StemJobThread::run()
{
    deliverOnMessageThread (job.resultHandler, makeResult());
}

StemJobResult StemJobThread::startResult() const
{
    StemJobResult result;
    result.track = job.track;
    result.stemGeneration = job.stemGeneration;
    return result;
}

void StemJobThread::completeStems (StemJobResult& result) const
{
    result.reversed = job.format.reversed;
    result.sampleRate = job.format.sampleRate;

    // The stems' audio must be in place before this, since missing mono mixes are averaged from
    // it.
    for (const auto& stem : stemTable)
        if (auto& mono = result.monoOf (stem); mono.empty())
            mono = MonoMix::of (stemFieldOf (result, stem));
}

void StemJobThread::reportProgress (int percent) const
{
    if (job.progressHandler)
        job.progressHandler (percent);
}

void StemJobThread::reportWaitingForTurn (bool waiting) const
{
    if (job.turnHandler)
        job.turnHandler (waiting);
}
