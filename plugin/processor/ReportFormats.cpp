/*
 * Turns single numbers, flags, paths and status codes into the short texts the diagnostics report
 * prints. Apart from the two path functions, which ask the system for the home folder on each
 * call, a result depends on the arguments alone.
 */
#include "ReportFormats.h"

#include "core/PrintableName.h"

#include <cmath>

namespace ReportFormats
{
juce::String yesNo (bool flag)   { return flag ? "Yes" : "No"; }
juce::String onOff (bool flag)   { return flag ? "On" : "Off"; }

juce::String integer (juce::int64 value)   { return juce::String (value); }

juce::String oneBased (int index)
{
    return index < 0 ? juce::String ("none") : juce::String (index + 1);
}

juce::String plain (double value)   { return juce::String (value); }

juce::String fixed (double value, int decimals)   { return juce::String (value, decimals); }

juce::String milliseconds (double seconds)   { return juce::String (seconds * 1000.0, 1) + " ms"; }

juce::String signedFixed (double value, int decimals, bool withPlus)
{
    return (withPlus ? "+" : "") + juce::String (value, decimals);
}

// 0.999 gives "99" and -0.999 gives "-99": the fraction is dropped, not rounded.
juce::String truncatedPercent (float value)
{
    const float scaled = value * 100.0f;
    return juce::String ((juce::int64) std::trunc (scaled));
}

juce::String orWord (const juce::String& text, const juce::String& fallback)
{
    return text.isEmpty() ? fallback : text;
}

juce::String privatePath (const juce::String& path)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();

    // With no home folder, or with "/" as home, there is no prefix to shorten; "/" would otherwise
    // match far too much.
    if (home.isEmpty() || home == "/")
        return printableName (path);

    if (path == home)
        return "~";

    // The slash belongs to the test: with home "/home/ann", "/home/anna/x" must not match. The cut
    // keeps the path's own slash, so "/home/ann/x" becomes "~/x".
    if (path.startsWith (home + "/"))
        return "~" + printableName (path.substring (home.length()));

    return printableName (path);
}

juce::String privatePaths (const juce::String& text)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();

    if (home.isEmpty() || home == "/")
        return text;

    return text.replace (home + "/", "~/");
}

juce::String stemStatusText (int status)
{
    switch (status)
    {
        case 1:  return "Processing";
        case 2:  return "Complete";
        case 3:  return "Failed";
        case 4:  return "Too Long";
        case 5:  return "Complete (On Disk)";
        // 0 and every code outside 1 to 5 read as idle.
        default: return "Idle";
    }
}
}
