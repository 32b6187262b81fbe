/*
 * Spreads pending hop work by first sizing the block's step budget with stepsToRun, then spending
 * it one step at a time through nextCandidate. Both apply the same voice-start filter, so the
 * budget counts work that can be picked. run leaves the list filled, so clear has to come before
 * the next block's adds.
 */
#include "SplitStepScheduler.h"

#include "audio/PhaseVocoderStretcher.h"

#include <algorithm>
#include <cmath>

void SplitStepScheduler::add (PhaseVocoderStretcher& stretcher) noexcept
{
    const auto remaining = stretcher.getPendingSteps();

    if (count >= capacity || remaining <= 0)
        return;

    candidates[(size_t) count++] = { &stretcher, stretcher.getSamplesBeforeHopIsNeeded(), remaining };
}

int SplitStepScheduler::urgency (const Candidate& candidate, int blockLength) noexcept
{
    // Whole blocks left before the hop is needed; a block shorter than 2 samples counts as 2.
    return std::max (0, candidate.samplesBeforeNeed) / std::max (2, blockLength);
}

int SplitStepScheduler::stepsToRun (const Candidate* list, int n, int blockLength, bool voiceStarted, int64_t catchUps) noexcept
{
    int due = 0;
    double weighted = 0.0;

    for (int i = 0; i < n; ++i)
    {
        const auto& c = list[i];
        const auto u = urgency (c, blockLength);

        if (c.remaining <= 0 || (voiceStarted && u > 1))
            continue;

        if (u <= 1)
            due += c.remaining;

        weighted += (double) c.remaining / (double) std::max (u, 1);
    }

    // Each catch-up takes half a step off, and 1.0e-9 absorbs rounding error that would add a
    // step. Six steps four blocks away weigh 1.5 and cost 2 steps now; with one catch-up they cost
    // 1.
    const auto spread = std::ceil (weighted - 0.5 * (double) std::max<int64_t> (0, catchUps) - 1.0e-9);
    return std::max (due, (int) std::max (0.0, spread));
}

int SplitStepScheduler::nextCandidate (const Candidate* list, int n, int blockLength, bool voiceStarted) noexcept
{
    int best = -1;

    for (int i = 0; i < n; ++i)
    {
        const auto& c = list[i];

        if (c.remaining <= 0 || (voiceStarted && urgency (c, blockLength) > 1))
            continue;

        if (best < 0 || c.samplesBeforeNeed < list[best].samplesBeforeNeed)
            best = i;
    }

    return best;
}

int SplitStepScheduler::run (int blockLength, bool voiceStarted, int64_t catchUps) noexcept
{
    const auto steps = stepsToRun (candidates.data(), count, blockLength, voiceStarted, catchUps);
    int ran = 0;

    for (int s = 0; s < steps; ++s)
    {
        const auto next = nextCandidate (candidates.data(), count, blockLength, voiceStarted);

        if (next < 0)
            break;

        auto& c = candidates[(size_t) next];

        if (c.stretcher->runNextStep())
            ++ran;

        // Asked afresh rather than counted down, so the next pick sees the stretcher's real state.
        // samplesBeforeNeed stays as add read it.
        c.remaining = c.stretcher->getPendingSteps();
    }

    return ran;
}
