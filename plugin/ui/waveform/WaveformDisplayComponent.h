#pragma once

#include "WaveformRecords.h"

// The peak layer: one bar per peak column over the visible part of a track, each shaded with a
// symmetric vertical gradient. Bars are dimmed except where a voice plays or the selection band
// lies, and those are at full strength only inside their lane's rows. Buffered to an image, so its
// owners repaint column strips.
//
// Threads: the message thread.
class WaveformDisplayComponent : public juce::Component
{
public:
    WaveformDisplayComponent (std::deque<WaveformPeak>&& peaks, int columnCount);

    void paint (juce::Graphics& g) override;

    void setPeaks (std::deque<WaveformPeak> newPeaks, int newColumnCount);
    void setSelection (ColumnSpan columns, LaneBand band) noexcept   { selectedColumns = columns; selectedBand = band; }
    void setVoiceSpans (std::vector<VoiceSpan> spans)                { voiceSpans = std::move (spans); }

    ColumnSpan getSelectedColumns() const noexcept                   { return selectedColumns; }
    LaneBand getSelectedBand() const noexcept                        { return selectedBand; }
    const std::vector<VoiceSpan>& getVoiceSpans() const noexcept     { return voiceSpans; }
    int getColumnCount() const noexcept                              { return columnCount; }

    // The minimap draws every column at full strength.
    float dimAlpha = 0.6f;

    static inline const juce::Colour edgeColour { 0xe62a2723 }, outerColour { 0x6b8a8272 },
                                     innerColour { 0xffcec5b6 }, centreColour { 0xffeadfd2 };

private:
    void paintBar (juce::Graphics& g, float x, float top, float bottom, float alpha) const;
    const VoiceSpan* spanCovering (int column) const noexcept;

    std::deque<WaveformPeak> peaks;
    int columnCount = 0;
    ColumnSpan selectedColumns;
    LaneBand selectedBand;
    std::vector<VoiceSpan> voiceSpans;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformDisplayComponent)
};
