#pragma once

#include <juce_core/juce_core.h>

// A stand-in xdg-open in a test home's bin folder (the only folder on PATH under
// ScopedTemporaryHome): it writes the arguments it was given, one per NUL-terminated field, into
// a file, so a test sees exactly what the desktop would have been asked to open.
class StandInOpener
{
public:
    explicit StandInOpener (const juce::File& home);

    // The arguments of the last launch, waiting up to 5 s for it; empty when none came. The record
    // is removed, so the next launch is seen on its own.
    juce::StringArray takeArguments();

    // Whether a launch left a record.
    bool wasLaunched() const;

private:
    juce::File record;
};
