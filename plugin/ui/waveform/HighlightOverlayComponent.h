#pragma once

#include "WaveformLayer.h"

#include "core/PolyVoiceCount.h"
#include "ui/widgets/UiPalette.h"

#include <array>

// The highlight layer: repaints chosen peak columns over the dimmed peak layer in the track's own
// colours: the play-through progress, each voice's progress inside its lane, and the marked range
// the waveform sweeps while it is busy. With a selection band set, highlighted columns outside it
// are dimmed unless a voice plays there.
//
// Threads: the message thread.
class HighlightOverlayComponent : public WaveformLayer
{
public:
    HighlightOverlayComponent (const std::deque<WaveformPeak>& peaks, int columnCount, int trackIndex);

    void paint (juce::Graphics& g) override;

    void setPeaks (const std::deque<WaveformPeak>& newPeaks, int newColumnCount);
    void setPlayingSpans (const std::array<ColumnSpan, numPolyVoices>& spans);
    void setCursorColumns (int start, int end);
    void setFocus (ColumnSpan columns);
    void setVoiceColumns (const std::vector<ColumnSpan>& columns);
    void setBands (const std::array<LaneBand, numPolyVoices>& newBands);
    void setMarkedColumns (ColumnSpan columns);

    // Repaints the strip of columns a..b, widened by 2 px.
    void repaintColumns (int a, int b);

    ColumnSpan getFocus() const noexcept                      { return focus; }
    ColumnSpan getMarkedColumns() const noexcept              { return markedColumns; }
    const std::array<ColumnSpan, numPolyVoices>& getPlayingSpans() const noexcept { return playingSpans; }
    const std::vector<ColumnSpan>& getVoiceColumns() const    { return voiceColumns; }
    const std::array<LaneBand, numPolyVoices>& getBands() const   { return bands; }
    std::pair<int, int> getCursorColumns() const noexcept     { return { cursorStart, cursorEnd }; }
    const UiPalette::ColourScheme& getScheme() const noexcept { return scheme; }

private:
    void paintRun (juce::Graphics& g);
    const juce::ColourGradient& columnGradient (bool dimmed);
    void paintColumn (juce::Graphics& g, int column);
    void paintColumns (juce::Graphics& g, ColumnSpan columns);
    static ColumnSpan columnsIn (juce::Rectangle<int> clip) noexcept;
    void repaintSpanChange (ColumnSpan before, ColumnSpan after);
    WaveformGeometry geometry() const noexcept;

    std::deque<WaveformPeak> peaks;
    int columnCount = 0;
    int cursorEnd = -1, cursorStart = -1;
    std::array<ColumnSpan, numPolyVoices> playingSpans {};
    std::array<LaneBand, numPolyVoices> bands {};
    bool spansActive = false;
    ColumnSpan focus;
    std::vector<ColumnSpan> voiceColumns;
    ColumnSpan markedColumns;
    UiPalette::ColourScheme scheme;
    static constexpr float dimmedAlpha = 0.6f;   // of a column outside the focus where no voice plays
    juce::ColourGradient fullGradient, dimmedGradient;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HighlightOverlayComponent)
};
