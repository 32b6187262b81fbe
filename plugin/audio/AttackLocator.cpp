#include "AttackLocator.h"

#include <algorithm>
#include <array>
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

// A causal low-pass for a source converted up to the session's rate: the converter rings just
// under the source's own top (ahead of every hit, in HD), and everything above that top is the
// converter's, not the source's. Four Butterworth sections (eighth order) at 40 % of the source's
// rate: the ringing falls 25 dB and more below what passes, and, causal, the filter moves nothing
// ahead of a hit (it delays the band by about a tenth of a millisecond).
class SourceBandFilter
{
public:
    // Active when the source's band ends below the session's by more than the weighting filter
    // below already leaves out (a tenth of it).
    SourceBandFilter (double sampleRate, double sourceRate)
    {
        if (! (sourceRate > 0.0 && sourceRate < 0.9 * sampleRate))
            return;

        const auto w0 = juce::MathConstants<double>::twoPi * cutoffShare * sourceRate / sampleRate;
        const auto cosW0 = std::cos (w0);

        for (int k = 0; k < numSections; ++k)
        {
            // The sections' Q of an eighth-order Butterworth response.
            const auto q = 1.0 / (2.0 * std::cos ((2 * k + 1) * juce::MathConstants<double>::pi / (4.0 * numSections)));
            const auto alpha = std::sin (w0) / (2.0 * q);
            const auto a0 = 1.0 + alpha;
            auto& s = sections[(size_t) k];
            s.b0 = s.b2 = 0.5 * (1.0 - cosW0) / a0;
            s.b1 = (1.0 - cosW0) / a0;
            s.a1 = -2.0 * cosW0 / a0;
            s.a2 = (1.0 - alpha) / a0;
        }

        active = true;
    }

    bool isActive() const noexcept { return active; }

    // Filters x in place, from rest.
    void process (std::vector<double>& x) const noexcept
    {
        for (auto s : sections)
            for (auto& v : x)
            {
                const auto y = s.b0 * v + s.z1;
                s.z1 = s.b1 * v - s.a1 * y + s.z2;
                s.z2 = s.b2 * v - s.a2 * y;
                v = y;
            }
    }

    // Samples of settling ahead of the first one that counts.
    static constexpr double settleSeconds = 0.005;

private:
    static constexpr int numSections = 4;
    static constexpr double cutoffShare = 0.4;

    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0, z1 = 0.0, z2 = 0.0;
    };

    std::array<Section, numSections> sections {};
    bool active = false;
};

// Mean power of x[n] - 2 x[n - 2] + x[n - 4] over a window just before or just after a sample,
// from running sums. That filter rises by 12 dB an octave up to a quarter of the rate and falls to
// nothing at the top: a hit's attack is broadband, while a sustained chord under it is low and
// beats (its beats would outweigh a ghost note), and a sample-rate converter rings just below the
// top of the band ahead of every hit (that ringing would pass for the attack's start). A source
// converted up from a lower rate is first held to its own band (SourceBandFilter).
class WindowPower
{
public:
    // Serves windows of up to reach samples around [from, to).
    WindowPower (const float* samples, juce::uint64 numSamples, juce::uint64 from, juce::uint64 to, juce::uint64 reach,
                 const SourceBandFilter& band, juce::uint64 settle)
        : first (from >= reach ? from - reach : 0),
          last (std::min (numSamples, to + reach)),
          sums ((size_t) (last - first + 1), 0.0)
    {
        // The signal from a few samples (and the band filter's settling) ahead of first.
        const auto lead = 4 + (band.isActive() ? settle : 0);
        const auto base = first >= lead ? first - lead : 0;
        std::vector<double> x ((size_t) (last - base));

        for (auto n = base; n < last; ++n)
            x[(size_t) (n - base)] = samples[n];

        if (band.isActive())
            band.process (x);

        for (auto n = first; n < last; ++n)
        {
            const auto at = (size_t) (n - base);
            const auto difference = n >= 4 ? x[at] - 2.0 * x[at - 2] + x[at - 4] : 0.0;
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

juce::uint64 chopStart (const float* samples, juce::uint64 numSamples, juce::uint64 start, juce::uint64 end, double sampleRate,
                        double sourceRate)
{
    end = std::min (end, numSamples);

    if (samples == nullptr || start >= end || sampleRate <= 0.0)
        return start;

    const auto window = samplesOf (windowSeconds, sampleRate);
    const auto swellWindow = samplesOf (swellWindowSeconds, sampleRate);
    const SourceBandFilter band (sampleRate, sourceRate);
    const WindowPower power (samples, numSamples, start, end, std::max (window, swellWindow), band,
                             samplesOf (SourceBandFilter::settleSeconds, sampleRate));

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
