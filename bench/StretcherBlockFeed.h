#pragma once

#include "audio/VoiceTimeStretcher.h"

#include <algorithm>
#include <cmath>

// A voice stretcher fed block by block as the engine feeds it.
namespace StretcherBlockFeed
{
// Spreads a running hop's pending steps over the blocks before its deadline.
inline void runDueSteps (VoiceTimeStretcher& voice, int frames) noexcept
{
    if (! voice.splitComputation || ! voice.stepRunning)
        return;

    const int left = voice.totalSteps - voice.stepIndex;
    const int blocks = std::max (1, voice.hopDeadline / frames);
    for (int i = 0, n = (left + blocks - 1) / blocks; i < n; ++i)
        voice.runNextStep();
}

// The input samples a block of `frames` output samples takes at the voice's time ratio.
inline int inputsForBlock (const VoiceTimeStretcher& voice, int frames) noexcept
{
    const double exact = frames / (double) voice.timeRatio;
    return (int) std::min (std::ceil (exact), std::floor (exact + voice.inputFraction));
}
}
