/*
 * Judges a file's rate, channel count, length and memory need against fixed bounds or the
 * computer's memory, and words the outcome. The checks share one convention, an empty string for a
 * pass, so a caller can test and show the same value. The helpers above them turn numbers into
 * text; nothing here keeps state between calls.
 */
#include "ImportLimits.h"

#include "ParallelResampler.h"

#include <cmath>

namespace
{
// Puts a comma wherever the digits left are a multiple of three: 1234567 gets one with six left
// and one with three, giving 1,234,567. The value must not be negative, as the minus sign would
// count as a digit.
juce::String withThousands (juce::int64 value)
{
    auto digits = juce::String (value);
    juce::String out;

    for (int i = 0; i < digits.length(); ++i)
    {
        if (i > 0 && (digits.length() - i) % 3 == 0)
            out << ",";

        out << digits[i];
    }

    return out;
}

// A rate as a user would write it: "44,100", "7,999.6" when it is not a whole number, "-48,000"
// below zero (and "-0" for a negative rate too small to show).
juce::String rateText (double rate)
{
    if (std::signbit (rate))
        return "-" + rateText (-rate);

    // Whole thousandths, so the fraction is exact integer work: 44100.05 becomes 44100050, whose
    // remainder 50 is padded to "050" and trimmed to "05". Without the padding it would read as
    // .5.
    const auto milli = (juce::int64) std::llround (rate * 1000.0);
    auto text = withThousands (milli / 1000);

    if (milli % 1000 != 0)
    {
        auto decimals = juce::String (milli % 1000).paddedLeft ('0', 3);

        while (decimals.endsWithChar ('0'))
            decimals = decimals.dropLastCharacters (1);

        text << "." << decimals;
    }

    return text;
}

juce::String layout (int channels, double rate)
{
    return juce::String (channels) + (channels == 1 ? " channel at " : " channels at ") + juce::String ((juce::int64) rate) + " Hz";
}

juce::String gigabytes (double bytes)
{
    return juce::String (bytes / 1.0e9, 1) + " GB";
}
}

juce::String ImportLimits::checkSampleRate (double rate)
{
    if (std::isfinite (rate) && rate >= minSampleRate && rate <= maxSampleRate)
        return {};

    // The bound keeps the rate times 1000 within 64 bits when rateText rounds it.
    const auto shown = std::isfinite (rate) && std::abs (rate) < 1.0e15 ? rateText (rate) : juce::String ("an invalid");
    return "its sample rate (" + shown + " Hz) is outside the 8,000 to 768,000 Hz that can be imported";
}

juce::String ImportLimits::checkChannels (juce::int64 channels)
{
    if (channels >= 1 && channels <= maxChannels)
        return {};

    if (channels < 1)
        return "it has no channels";

    return "it has " + withThousands (channels) + " channels; at most " + juce::String (maxChannels) + " can be imported";
}

juce::String ImportLimits::checkLength (juce::int64 frames)
{
    return frames > maxFrames ? "the file is too long" : juce::String();
}

juce::String ImportLimits::checkMemory (juce::int64 frames, int channels, double fileRate, double sessionRate)
{
    auto converted = fileRate == sessionRate ? frames : ParallelResampler::computeOutputLength (frames, fileRate, sessionRate);

    if (converted < 0)
        converted = ParallelResampler::maxOutputLength;   // refused later as too long, but counted here

    // Source and converted audio are counted together, even at equal rates. Ten stereo minutes
    // from 44,100 to 48,000 Hz are 26,460,000 plus 28,800,000 frames, about 442 MB as floats.
    const auto needed = ((double) frames + (double) converted) * (double) channels * (double) sizeof (float);
    // Binary megabytes here, decimal gigabytes in the message: a computer with 16,384 MB shows 8.6
    // GB to spare.
    const auto spare = (double) juce::SystemStats::getMemorySizeInMegabytes() * 1048576.0 / 2.0;

    if (needed <= spare)
        return {};

    return "it is too big to import: it needs " + gigabytes (needed) + " of memory, more than the "
           + gigabytes (spare) + " this computer can spare";
}

juce::String ImportLimits::decodesPastStatedLength (juce::int64 decoded, juce::int64 stated, double rate)
{
    return "it decodes to " + formatDuration (decoded, rate) + " though its pages state " + formatDuration (stated, rate)
           + "; its headers may be damaged";
}

juce::String ImportLimits::decodesFarPastStatedLength (juce::int64 stated, double rate)
{
    return "the file is damaged: it decodes to more than twice the " + formatDuration (stated, rate)
           + " its pages state; its headers do not describe its audio";
}

juce::String ImportLimits::formatDuration (juce::int64 frames, double rate)
{
    const auto seconds = rate > 0.0 ? (double) frames / rate : 0.0;

    // Rounded down to the tenth, because 9.97 rounded to nearest would print as 0:010.0 instead of
    // 0:09.9.
    if (seconds < 10.0)
        return "0:0" + juce::String (std::floor (seconds * 10.0) / 10.0, 1);

    const auto whole = (juce::int64) seconds;
    const auto secs = juce::String (whole % 60).paddedLeft ('0', 2);

    if (whole < 3600)
        return juce::String (whole / 60) + ":" + secs;

    // 3,725 seconds give 1 hour, 62 % 60 = 2 minutes and 5 seconds: 1:02:05.
    return juce::String (whole / 3600) + ":" + juce::String ((whole / 60) % 60).paddedLeft ('0', 2) + ":" + secs;
}

juce::String ImportLimits::formatChange (int channels, double rate, int newChannels, double newRate)
{
    return "it changes from " + layout (channels, rate) + " to " + layout (newChannels, newRate);
}

juce::String ImportLimits::joinedPartLeftOut (juce::int64 framesBefore, double rate, const juce::String& why)
{
    return "the joined part after " + formatDuration (framesBefore, rate) + " was left out: " + why;
}
