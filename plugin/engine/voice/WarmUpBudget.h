#pragma once

#include <algorithm>
#include <atomic>

// How much of a block the cold starts' warm-ups may take. The block entry stamps the block's start
// and the render pass its end; a warm-up runs its work in pieces (its seek, a chunk of its run-in,
// a step of a hop) and runs each only while one more piece fits beside what the block's other work
// has lately taken, so that no block overruns for a cold start: what does not fit waits for the
// next block, and the start sounds that much later.
//
// The time is read from std::chrono::steady_clock, which on Linux x86-64 is clock_gettime
// (CLOCK_MONOTONIC) answered by the vDSO from the TSC in user space: no system call, no lock, no
// allocation. (The kernel uses the TSC as its clocksource wherever it is stable; only a machine
// without one would make the read a system call.)
//
// Audio thread only.
class WarmUpBudget
{
public:
    // The most of a block the warm-ups may take, and the most of it the block may take with them.
    static constexpr double warmUpShare = 0.45;
    static constexpr double blockShare = 0.72;
    // A block whose other work leaves less than a piece below this share runs none: the start waits.
    static constexpr double fullShare = 0.9;

    // Whether budgets made from now on measure; without, every piece fits. Tests that run blocks
    // faster or slower than real time turn it off, so that a cold start sounds at its note's sample
    // however fast the machine is; the budget's own tests measure on a clock of their own.
    static inline std::atomic<bool> measuredByDefault { true };

    // Seconds on a monotonic clock; tests replace it.
    using Clock = double (*)() noexcept;
    static double steadySeconds() noexcept;

    explicit WarmUpBudget (Clock clock = &steadySeconds) noexcept : now (clock) {}

    // At the block entry, before anything else of the block runs; then the block's length once its
    // shape is known (a length of 0 leaves the block unmeasured: every piece fits).
    void beginBlock() noexcept;
    void setBlockLength (int samples, double sampleRate) noexcept;
    // At the end of the render pass: what the block's other work took.
    void endBlock() noexcept;

    bool fits() const noexcept;

    // Runs `piece` when it fits and counts its time; false (nothing run) when it does not fit.
    template <typename Piece>
    bool run (Piece&& piece) noexcept
    {
        if (! fits())
            return false;

        if (! isMeasuring())
        {
            piece();
            return true;
        }

        const auto t0 = now();
        piece();
        const auto took = std::max (0.0, now() - t0);
        spent += took;
        longestPiece = std::max (std::min (took, blockSeconds), longestPiece);
        return true;
    }

    // Measures from now on with `clock` (the budget's tests).
    void measureWith (Clock clock) noexcept
    {
        now = clock;
        measured = true;
    }

    bool measured = measuredByDefault.load();

    // What the estimates stand at, for the tests and the diagnostics: the warm-ups' time in this
    // block, the block's other work and the longest piece lately (seconds).
    double spentInBlock() const noexcept { return spent; }
    double otherWork() const noexcept { return other; }
    double pieceEstimate() const noexcept { return longestPiece; }

private:
    bool isMeasuring() const noexcept { return measured && blockSeconds > 0.0; }

    // How fast a spike in the other work or a long piece (a preempted one) is forgotten, per
    // block: by a third in 20 blocks.
    static constexpr double decay = 0.98;

    Clock now;
    double blockStart = 0.0;
    double blockSeconds = 0.0;
    double spent = 0.0;
    double other = 0.0;
    double longestPiece = 0.0;
};
