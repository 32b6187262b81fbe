#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// A run of taps and the tempo it measures. A tap within 3000 ms of the one before continues the
// run and measures its taps so far against the time since the first; a later tap (or the first)
// starts a new run. Times are milliseconds of a monotonic clock, so a change of the wall clock
// neither ends nor skews a run.
class TapTempoSeries
{
public:
    static constexpr juce::int64 longestGapMs = 3000;

    // The text for this tap: "First Beat", or the tempo with two decimals ("120.00").
    juce::String tap (juce::int64 nowMs);

    // The tempo this tap measures in BPM; nothing for the tap that starts a run.
    std::optional<double> tapTempo (juce::int64 nowMs);

private:
    juce::int64 firstTapMs = 0, lastTapMs = 0;
    int tapCount = 0;
};
