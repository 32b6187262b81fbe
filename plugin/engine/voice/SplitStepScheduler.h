#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class PhaseVocoderStretcher;

// Spreads the spectral work of split-mode stretchers over audio blocks. Once per block the render
// pass hands it the stretchers that ran and still have steps of their hop pending; it runs as many
// steps as the hops' deadlines call for, most urgent stretcher first, so that no stretcher has to
// run a whole hop at once inside a later block. In a block that starts a voice, work that is not
// due before the next block waits, leaving that block's time to the start.
//
// Audio thread only; fixed capacity, nothing allocates.
class SplitStepScheduler
{
public:
    static constexpr int capacity = 17;   // nine track stretchers and eight voice stretchers

    struct Candidate
    {
        PhaseVocoderStretcher* stretcher = nullptr;
        int samplesBeforeNeed = 0;   // output samples before its hop's synthesis is due
        int remaining = 0;           // steps of the hop not yet run
    };

    void clear() noexcept { count = 0; }

    // Takes the stretcher's deadline and pending steps; ignored when full or nothing is pending.
    void add (PhaseVocoderStretcher& stretcher) noexcept;

    // Runs this block's steps; returns how many ran. catchUps is how often the stretchers had to
    // run pending steps themselves this block: work already paid for in this block.
    int run (int blockLength, bool voiceStarted, int64_t catchUps) noexcept;

    int size() const noexcept { return count; }
    const Candidate& operator[] (int i) const noexcept { return candidates[(std::size_t) i]; }

    // How many steps a block runs: each candidate's remaining steps weighted by how many blocks it
    // has before its deadline, never fewer than the steps due within the next block.
    static int stepsToRun (const Candidate* candidates, int count, int blockLength, bool voiceStarted, int64_t catchUps) noexcept;

    // The candidate that runs the next step: the nearest deadline among those with steps left
    // (only those due within the next block when a voice started); -1 when none qualifies.
    static int nextCandidate (const Candidate* candidates, int count, int blockLength, bool voiceStarted) noexcept;

private:
    static int urgency (const Candidate& candidate, int blockLength) noexcept;

    std::array<Candidate, capacity> candidates {};
    int count = 0;
};
