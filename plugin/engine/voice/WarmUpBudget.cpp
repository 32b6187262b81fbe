/*
 * Weighs the warm-ups' time against a block's other work, with the estimates carried from block to
 * block; each block calls beginBlock, then setBlockLength, then endBlock.
 */
#include "WarmUpBudget.h"

#include <chrono>

double WarmUpBudget::steadySeconds() noexcept
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

void WarmUpBudget::beginBlock() noexcept
{
    spent = 0.0;
    blockSeconds = 0.0;
    blockStart = measured ? now() : 0.0;
}

void WarmUpBudget::setBlockLength (int samples, double sampleRate) noexcept
{
    blockSeconds = samples > 0 && sampleRate > 0.0 ? samples / sampleRate : 0.0;
}

void WarmUpBudget::endBlock() noexcept
{
    if (! isMeasuring())
        return;

    // Takes off the warm-ups' own time, so they are not charged twice.
    const auto took = std::clamp (now() - blockStart - spent, 0.0, blockSeconds);
    other = std::max (took, other * decay);
    longestPiece *= decay;
    blockSeconds = 0.0;
}

bool WarmUpBudget::fits() const noexcept
{
    if (! isMeasuring())
        return true;

    // With a 10 ms block and other work at 4 ms, this is min (4.5, 7.2 - 4) = 3.2 ms.
    const auto allowance = std::min (warmUpShare * blockSeconds, blockShare * blockSeconds - other);

    if (spent + longestPiece <= allowance)
        return true;

    // A block that has given the warm-ups nothing yet gives one piece while it has room for it.
    return spent <= 0.0 && other + longestPiece <= fullShare * blockSeconds;
}
