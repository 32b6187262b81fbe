#include "TapTempoSeries.h"

#include <cmath>

juce::String TapTempoSeries::tap (juce::int64 nowMs)
{
    if (tapCount > 0 && nowMs - lastTapMs <= longestGapMs && nowMs > firstTapMs)
    {
        const auto bpm = tapCount * 60000.0 / (double) (nowMs - firstTapMs);
        ++tapCount;
        lastTapMs = nowMs;
        return juce::String (std::round (bpm * 100.0) / 100.0, 2);
    }

    firstTapMs = lastTapMs = nowMs;
    tapCount = 1;
    return "First Beat";
}
