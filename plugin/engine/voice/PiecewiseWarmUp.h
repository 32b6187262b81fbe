#pragma once

#include "WarmUpBudget.h"

#include "audio/VoiceTimeStretcher.h"

#include <cstdint>

// A cold start's warm-up in pieces, run as the blocks' warm-up budget allows, so that no block
// overruns for it: what does not fit goes on in the next blocks, and the voice sounds once it is
// done (at its note's sample when done in the block it began in). Both voices, the polyphonic ones
// and the track's, warm up through it.
//
// The pieces run in the order a whole warm-up runs them: the seek, then each chunk of the run-in
// through the stretcher's output latency with the steps of the hop it began run before the next
// chunk (where the whole warm-up runs them at the hop's deadline: the same steps in the same order,
// so the same state), then the first hop: left to the blocks, or, when it draws from the generator
// (slower than half speed), its steps run one a piece on the warm-up's generator. The voice gives
// the work as four calls:
//   int seek()             the seek; returns the run-in's output samples
//   int runIn (int most)   one chunk of at most `most` of them; returns the samples it ran
//   bool startFirstHop()   the first hop begun; true when its steps are to run now
//   void finish()          the generator given back, the state kept
// A hop's steps run outside the block's step scheduler and count as a hop's forced steps do.
//
// Audio thread only.
struct PiecewiseWarmUp
{
    bool pending = false;     // under way
    bool seeked = false;      // its seek done (the stretcher holds the warm-up's generator state)
    int runInLeft = 0;        // output samples of its run-in still to run
    bool firstHopSteps = false;   // the first hop's steps running
    uint64_t startBlock = 0;  // the block it began in

    void begin (uint64_t block) noexcept
    {
        pending = true;
        seeked = firstHopSteps = false;
        runInLeft = 0;
        startBlock = block;
    }

    // A warm-up given up on leaves the generator as it found it.
    void abandon (VoiceTimeStretcher& stretcher) noexcept
    {
        if (pending && seeked)
            stretcher.randomState = stretcher.savedRandomState;

        pending = seeked = firstHopSteps = false;
        runInLeft = 0;
    }

    // Runs the next pieces while they fit `budget`; true once the warm-up is done.
    template <typename Voice>
    bool advance (VoiceTimeStretcher& stretcher, WarmUpBudget& budget, Voice& voice) noexcept
    {
        while (pending && budget.run ([&] { runPiece (stretcher, voice); }))
        {
        }

        // Its hops' steps wait for the budget rather than for the block's step scheduler.
        if (pending)
            stretcher.producedOutput = false;

        return ! pending;
    }

private:
    template <typename Voice>
    void runPiece (VoiceTimeStretcher& stretcher, Voice& voice) noexcept
    {
        if (! seeked)
        {
            runInLeft = voice.seek();
            seeked = true;
        }
        else if (firstHopSteps && stretcher.getPendingSteps() > 0)
        {
            stretcher.runNextStep();   // counted when the hop began
        }
        else if (firstHopSteps)
        {
            finish (voice);
        }
        else if (stretcher.getPendingSteps() > 0 && (runInLeft > 0 || stretcher.getValidUntilIndex() == -1))
        {
            stretcher.runNextStep();
            ++stretcher.forcedSteps;
            ++stretcher.catchUps;
        }
        else if (runInLeft > 0)
        {
            runInLeft -= voice.runIn (runInLeft);
        }
        else if (voice.startFirstHop())
        {
            firstHopSteps = true;
        }
        else
        {
            finish (voice);
        }
    }

    template <typename Voice>
    void finish (Voice& voice) noexcept
    {
        voice.finish();
        pending = seeked = firstHopSteps = false;
    }
};
