#include "AttackLocator.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace AttackLocator
{
namespace
{
constexpr double windowSeconds = 0.001;       // power either side of a sample, to find the attack
constexpr double swellWindowSeconds = 0.01;   // power ahead of a sample, to follow a soft attack's climb
constexpr double preRollSeconds = 0.001;      // so that no attack is cut
constexpr double clearRise = 2.0;             // an attack at least doubles the power (3 dB)
constexpr double quietMargin = 2.0;           // up to 3 dB over the quietest still counts as quiet
constexpr double attackFloorShare = 1.0e-7;   // -70 dB under the stretch's loudest millisecond

// Mean power of x[n] - 2 x[n - 2] + x[n - 4] over a window just before or just after a sample,
// from running sums. That filter rises by 12 dB an octave up to a quarter of the rate and falls to
// nothing at the top: a hit's attack is broadband, while a sustained chord under it is low and
// beats (its beats would outweigh a ghost note), and a sample-rate converter rings just below the
// top of the band ahead of every hit (that ringing would pass for the attack's start).
class WindowPower
{
public:
    // Serves windows of up to reach samples around [from, to).
    WindowPower (const float* samples, juce::uint64 numSamples, juce::uint64 from, juce::uint64 to, juce::uint64 reach)
        : first (from >= reach ? from - reach : 0),
          last (std::min (numSamples, to + reach)),
          sums ((size_t) (last - first + 1), 0.0)
    {
        for (auto n = first; n < last; ++n)
        {
            const auto difference = n >= 4 ? (double) samples[n] - 2.0 * samples[n - 2] + samples[n - 4] : 0.0;
            sums[(size_t) (n - first + 1)] = sums[(size_t) (n - first)] + difference * difference;
        }
    }

    double after (juce::uint64 n, juce::uint64 window) const noexcept { return mean (n, std::min (n + window, last)); }
    double before (juce::uint64 n, juce::uint64 window) const noexcept { return mean (n >= first + window ? n - window : first, n); }

private:
    double mean (juce::uint64 from, juce::uint64 to) const noexcept
    {
        return to > from ? (sums[(size_t) (to - first)] - sums[(size_t) (from - first)]) / (double) (to - from) : 0.0;
    }

    juce::uint64 first, last;
    std::vector<double> sums;   // sums[k]: the squared differences at first .. first + k - 1
};

juce::uint64 samplesOf (double seconds, double sampleRate)
{
    return (juce::uint64) std::max (1L, std::lround (seconds * sampleRate));
}
}

juce::uint64 chopStart (const float* samples, juce::uint64 numSamples, juce::uint64 start, juce::uint64 end, double sampleRate)
{
    end = std::min (end, numSamples);

    if (samples == nullptr || start >= end || sampleRate <= 0.0)
        return start;

    const auto window = samplesOf (windowSeconds, sampleRate);
    const auto swellWindow = samplesOf (swellWindowSeconds, sampleRate);
    const WindowPower power (samples, numSamples, start, end, std::max (window, swellWindow));

    // The hit: the steepest rise of the level (the root of the power, so that the ripple inside a
    // loud sound counts for less than a sound setting off from quiet).
    auto hit = start;
    double steepest = 0.0, loudest = 0.0;

    for (auto n = start; n < end; ++n)
    {
        const auto after = power.after (n, window);
        loudest = std::max (loudest, after);

        if (const auto rise = std::sqrt (after) - std::sqrt (power.before (n, window)); rise > steepest)
        {
            steepest = rise;
            hit = n;
        }
    }

    if (steepest <= 0.0)
        return start;

    // What sounds ahead of the hit: its quietest 10 ms (for the foot of the rise) and its quietest
    // millisecond (for the attack).
    double quietest = power.after (start, swellWindow), background = power.before (start, window);

    for (auto n = start; n <= hit; ++n)
    {
        quietest = std::min (quietest, power.after (n, swellWindow));
        background = std::min (background, power.before (n, window));
    }

    // Back to the foot of the hit's rise: the last moment before it at which the next 10 ms were
    // still about as quiet as anything ahead of the hit. A soft attack climbs for a while before
    // it stands out; the long window does not follow the beating of a chord underneath.
    auto foot = hit;

    while (foot > start && power.after (foot, swellWindow) > quietMargin * quietest)
        --foot;

    // Between the foot and the hit, the attack is where the sound first sets off from what
    // precedes it: where the power after a sample stands highest above the power before it. Power
    // about as low as the quietest millisecond counts as that (so the ripple of a noise floor does
    // not pass for a rise), and no lower than 70 dB under the loudest (so that digital silence
    // still gives a finite one).
    const auto floor = std::max (quietMargin * background, attackFloorShare * loudest);
    auto attack = foot;
    double attackRatio = 0.0;

    for (auto n = foot; n <= hit; ++n)
    {
        if (const auto ratio = (power.after (n, window) + floor) / (power.before (n, window) + floor); ratio > attackRatio)
        {
            attackRatio = ratio;
            attack = n;
        }
    }

    if (attackRatio < clearRise)
        return start;

    const auto preRoll = samplesOf (preRollSeconds, sampleRate);
    return attack >= start + preRoll ? attack - preRoll : start;
}
}
