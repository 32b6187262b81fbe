#pragma once

#include <juce_events/juce_events.h>

#include <memory>

namespace juce { class StandalonePluginHolder; }
class SilentClock;

// What the Standalone's window tests read of a running application (test builds, TAVIK_TEST_HOOKS):
// with TAVIK_TEST_STANDALONE_REPORT naming a file, five times a second the application writes there
// the information bar's text, whether an audio output is open and the clock runs, track 1's import
// and chop analysis and whether the projects card is asked for, one "key=value" line each, replacing the file whole.
// Message thread only.
class StandaloneTestReport : private juce::Timer
{
public:
    // Null in other builds or without the variable.
    static std::unique_ptr<StandaloneTestReport> createIfRequested (juce::StandalonePluginHolder& holder, const SilentClock& clock);

    StandaloneTestReport (juce::StandalonePluginHolder& holder, const SilentClock& clock, const juce::File& target);
    ~StandaloneTestReport() override;

private:
    void timerCallback() override;
    juce::String describe() const;
    juce::String informationBarText() const;
    bool isImportChooserOpen() const;

    juce::StandalonePluginHolder& holder;
    const SilentClock& clock;
    juce::File target;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneTestReport)
};
