/*
 * Runs the command-line check that prints the capturable applications as a table, and reads option
 * values out of a command line. The result leaves by two ways: onFinished receives the exit code
 * of a check that ran, while a false return means that none started and onFinished was not called.
 */
#include "CaptureSelfTest.h"

#include "AudioProcessEnumeration.h"

#include <cstdio>

namespace TavikCapture
{
namespace
{
    constexpr const char* usage = "Usage:\n"
                                  "  --selftest --list\n"
                                  "  --selftest --target=<identifier> [--seconds=N] [--out=<path>]\n";

    void printProcessTable (const std::vector<AudioProcess>& processes)
    {
        std::printf ("%-40s  %-10s  %-7s  %s\n", "IDENTIFIER", "PID", "STREAMS", "NAME");
        std::printf ("%-40s  %-10s  %-7s  %s\n", "----------", "---", "-------", "----");

        for (const auto& process : processes)
            std::printf ("%-40s  %-10d  %-7zu  %s%s\n", process.identifier.toRawUTF8(), process.pid,
                         process.audioObjects.size(), process.displayName.toRawUTF8(),
                         process.isProducingAudio ? "  [PLAYING]" : "");

        std::printf ("\n%zu source(s).\n", processes.size());
    }

    // Lists what could be captured. A sound server that cannot be reached fails the check, with
    // the reason, rather than passing as an empty list.
    bool runListMode (const std::function<void (int)>& onFinished)
    {
        juce::String error;
        // With host id 0 and no exclusions, only this program itself is left out of the list.
        const auto processes = enumerateAudioProcesses (0, {}, &error);

        if (error.isNotEmpty())
        {
            std::fprintf (stderr, "Tavik Audio Capture: %s.\n", error.toRawUTF8());
            onFinished (1);
            // True even after a failure: the check did run and has already reported code 1. The
            // caller answers false by ending with 2.
            return true;
        }

        if (processes.empty())
            std::printf ("No capture sources found.\n");
        else
            printProcessTable (processes);

        onFinished (0);
        return true;
    }
}

// The name is given without its dashes, and the first match counts. A quoted value runs to the
// next quote, so --out="/tmp/a b.wav" gives /tmp/a b.wav; an unquoted one ends at the first space.
// If the closing quote is missing, the rest of the line is the value.
juce::String argumentValue (const juce::String& commandLine, const juce::String& name, const juce::String& defaultValue)
{
    const auto option = "--" + name + "=";
    const auto start = commandLine.indexOf (option);

    if (start < 0)
        return defaultValue;

    const auto value = commandLine.substring (start + option.length());

    if (value.startsWithChar ('"'))
        return value.substring (1).upToFirstOccurrenceOf ("\"", false, false);

    return value.upToFirstOccurrenceOf (" ", false, false);
}

bool runSelfTest (const juce::String& commandLine, std::function<void (int)> onFinished)
{
    // Standard output to a pipe or file is normally fully buffered; line buffering lets a reader
    // there see each line as it is completed.
    std::setvbuf (stdout, nullptr, _IOLBF, 0);

    if (commandLine.contains ("--list"))
        return runListMode (onFinished);

    std::fputs (usage, stderr);
    return false;
}
}
