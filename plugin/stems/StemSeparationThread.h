#pragma once

#include "StemJobThread.h"

// "Stem Separation Thread": separates one track's source audio with a fresh backend, converts the
// four 44.1 kHz stems to the track's format one by one (freeing each right after) and delivers the
// result. The backend is asked to stop when the thread is asked to exit or the track's stems were
// reset (its generation moved).
class StemSeparationThread final : public StemJobThread
{
public:
    using Result = StemJobResult;

    // source is moved in and handed on to the backend by move.
    StemSeparationThread (juce::AudioBuffer<float>&& source, double sourceRate, Job job);

    StemJobResult makeResult() override;

private:
    juce::AudioBuffer<float> source;
    const double sourceRate;
};
