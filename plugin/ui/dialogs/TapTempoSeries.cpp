/*
 * Turns tap times into a tempo averaged over the whole run.
 */
#include "TapTempoSeries.h"

#include <cmath>

juce::String TapTempoSeries::tap (juce::int64 nowMs)
{
    if (const auto bpm = tapTempo (nowMs))
        return juce::String (std::round (*bpm * 100.0) / 100.0, 2);

    return "First Beat";
}

std::optional<double> TapTempoSeries::tapTempo (juce::int64 nowMs)
{
    // The last test keeps the divisor above zero; a tap in the same millisecond as the first
    // restarts the run.
    if (tapCount > 0 && nowMs - lastTapMs <= longestGapMs && nowMs > firstTapMs)
    {
        // tapCount still excludes this tap, so it equals the number of intervals: taps at 0, 500
        // and 1000 give 2 * 60000 / 1000 = 120 BPM.
        const auto bpm = tapCount * 60000.0 / (double) (nowMs - firstTapMs);
        ++tapCount;
        lastTapMs = nowMs;
        return bpm;
    }

    firstTapMs = lastTapMs = nowMs;
    tapCount = 1;
    return std::nullopt;
}
