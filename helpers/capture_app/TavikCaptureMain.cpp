#include "capture_helper/CaptureSelfTest.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <optional>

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

    // A timed check ends through its callback, on the message loop.
    const juce::ScopedJuceInitialiser_GUI framework;
    std::optional<int> exitCode;
    const auto finished = [&exitCode] (int code)
    {
        exitCode = code;
        juce::MessageManager::getInstance()->stopDispatchLoop();
    };

    if (! TavikCapture::runSelfTest (commandLine, finished))
        return 2;

    if (! exitCode.has_value())
        juce::MessageManager::getInstance()->runDispatchLoop();

    return exitCode.value_or (1);
}
