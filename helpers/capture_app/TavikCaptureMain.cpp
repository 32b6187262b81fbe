#include "capture_helper/CaptureSelfTest.h"

#include <cstdio>

// The capture helper's entry point. Only the self-test runs so far; serving the plug-in's
// connections comes with the helper's server.
int main (int argc, char** argv)
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const auto commandLine = arguments.joinIntoString (" ");

    if (! commandLine.contains ("--selftest"))
    {
        std::fputs ("Tavik Audio Capture: could not start the IPC server.\n", stderr);
        return 3;
    }

    int exitCode = 2;
    if (! TavikCapture::runSelfTest (commandLine, [&exitCode] (int code) { exitCode = code; }))
        return 2;

    return exitCode;
}
