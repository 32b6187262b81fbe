#pragma once

#include <juce_events/juce_events.h>

#include <memory>
#include <set>

namespace juce { class StandalonePluginHolder; class Component; class TextEditor; }
class SilentClock;

// What the Standalone's window tests read of a running application (test builds, TAVIK_TEST_HOOKS):
// with TAVIK_TEST_STANDALONE_REPORT naming a file, five times a second the application writes there
// the information bar's text, whether an audio output is open and the clock runs, track 1's import
// and chop analysis and whether the projects card is asked for, one "key=value" line each, replacing the file whole.
// It also tells what track 1's waveform shows: its columns, whether its markers are the analysis's
// chop points, and how far a playing voice's progress has moved; with TAVIK_TEST_STANDALONE_PICTURES
// naming a folder it paints the main screen there at scale 1 and 2 once a voice shows on it.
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
    static const juce::TextEditor* focusedChooserNameBox();
    juce::String describeWaveform();
    void paintPictures (juce::Component& screen);

    juce::StandalonePluginHolder& holder;
    const SilentClock& clock;
    juce::File target;
    juce::File pictures;
    std::set<int> progressColumnsSeen;   // the playing voice's progress, column by column
    static constexpr size_t progressColumnsBeforePictures = 3;   // what standalone_check.sh asks to see
    bool picturesPainted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneTestReport)
};
