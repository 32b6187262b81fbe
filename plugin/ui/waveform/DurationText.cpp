/*
 * Rounds to whole milliseconds before splitting into minutes, seconds and milliseconds, so 59.9996
 * reads "1m 0s 0ms" rather than carrying wrongly.
 */
#include "DurationText.h"

#include <cmath>

juce::String formatDurationText (double seconds)
{
    const auto ms = std::isfinite (seconds) && seconds > 0.0 ? (long long) std::llround (seconds * 1000.0) : 0LL;
    auto text = juce::String ((ms / 1000) % 60) + "s " + juce::String (ms % 1000) + "ms";

    if (ms >= 60000)
        text = juce::String (ms / 60000) + "m " + text;

    return text;
}
