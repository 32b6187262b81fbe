/*
 * Turns the times at which frames were painted into text that pairs each picture's file name with
 * a duration, taken from the difference between neighbouring times.
 */
#include "ReelConcatList.h"

namespace ReelConcatList
{
namespace
{
    constexpr double shortestLastFrame = 1.0 / 30.0;

    juce::String fileLine (int frameNumber)
    {
        return "file '" + frameFileName (frameNumber) + "'\r\n";
    }
}

juce::String frameFileName (int frameNumber)
{
    return "frame" + juce::String (frameNumber).paddedLeft ('0', 6) + ".jpg";
}

juce::String build (const std::vector<double>& frameTimes, double recordedSeconds)
{
    if (frameTimes.empty())
        return {};

    const auto count = (int) frameTimes.size();
    juce::String text;

    for (int i = 0; i < count; ++i)
    {
        // Times 0, 0.5 and 0.75 with 1.0 s recorded give 0.5, 0.25 and 0.25; had the audio ended
        // at 0.75, the last would get 1/30 s instead of 0.
        const auto duration = i + 1 < count ? frameTimes[(size_t) i + 1] - frameTimes[(size_t) i]
                                            : juce::jmax (recordedSeconds - frameTimes[(size_t) i], shortestLastFrame);
        text << fileLine (i) << "duration " << juce::String (duration, 6) << "\r\n";
    }

    return text + fileLine (count - 1);
}
}
