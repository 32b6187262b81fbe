#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace TavikCapture
{
// The helper as its own diagnostic tool ("--selftest" on its command line): it serves no
// connection and runs one check instead. Results go to standard output, failures to standard
// error.
//
// Returns false when nothing could be started (exit code 2); true when the result (0 passed,
// 1 failed) has been or will be given to onFinished.
bool runSelfTest (const juce::String& commandLine, std::function<void (int)> onFinished);

// Ends a capture test that is still alive (its tap stops). Called when the program ends, while the
// framework's timers still exist: a test left to the static destructors would stop its timer
// after them.
void endSelfTest();

// The value of "--" + name + "=" + value: the first occurrence counts; a value in double quotes
// runs to the closing quote, otherwise to the next space.
juce::String argumentValue (const juce::String& commandLine, const juce::String& name, const juce::String& defaultValue);
}
