#pragma once

#include "BoxBackground.h"
#include "WaveformLayer.h"

#include "ui/widgets/OpaqueBackdrop.h"

// The peak layer: one bar per peak column over the visible part of a track, each shaded with a
// symmetric vertical gradient. Bars are dimmed except where a voice plays or the selection band
// lies, and those are at full strength only inside their lane's rows.
//
// The bars are kept in a picture at the screen's pixel scale and phase. A paint redraws only the columns whose
// look changed since the picture was drawn (new peaks redraw all of them) and copies the rest, so a
// repaint of the stack above it, or of a strip, does not draw the bars again. The saved chops'
// backgrounds under the bars (the underlay) are drawn into the same picture, so a strip copies one
// picture for both. Given the backdrop behind it, the picture is opaque: the backdrop's look of
// this area lies under the backgrounds and the bars, and a strip copies that one picture in place
// of laying the backdrop, the backgrounds and the bars over each other.
//
// Threads: the message thread.
class WaveformDisplayComponent : public WaveformLayer
{
public:
    WaveformDisplayComponent (std::deque<WaveformPeak>&& peaks, int columnCount);

    void paint (juce::Graphics& g) override;

    void setPeaks (std::deque<WaveformPeak> newPeaks, int newColumnCount);
    void setSelection (ColumnSpan columns, LaneBand band) noexcept   { selectedColumns = columns; selectedBand = band; looksChanged = true; }
    void setVoiceSpans (std::vector<VoiceSpan> spans)                { voiceSpans = std::move (spans); looksChanged = true; }
    // What lies under the bars; a change draws the picture again at the next paint.
    void setUnderlay (const std::vector<BoxBackground::Part>& parts);
    // What lies behind the layer; null paints a transparent picture.
    void setBackdrop (OpaqueBackdrop* newBackdrop);
    OpaqueBackdrop* getBackdrop() const noexcept                     { return backdrop.get(); }

    ColumnSpan getSelectedColumns() const noexcept                   { return selectedColumns; }
    LaneBand getSelectedBand() const noexcept                        { return selectedBand; }
    const std::vector<VoiceSpan>& getVoiceSpans() const noexcept     { return voiceSpans; }
    int getColumnCount() const noexcept                              { return columnCount; }
    const std::deque<WaveformPeak>& getPeaks() const noexcept        { return peaks; }

    // The minimap draws every column at full strength.
    float dimAlpha = 0.6f;

    static inline const juce::Colour edgeColour { 0xe62a2723 }, outerColour { 0x6b8a8272 },
                                     innerColour { 0xffcec5b6 }, centreColour { 0xffeadfd2 };

private:
    // What decides a column's pixels besides its peak: its alpha factor, which holds outside the
    // band when a band is given (inside it the bar is at full strength).
    struct ColumnLook
    {
        float alpha = 0.0f;
        LaneBand band;

        bool operator== (const ColumnLook& o) const noexcept { return juce::approximatelyEqual (alpha, o.alpha) && band == o.band; }
        bool operator!= (const ColumnLook& o) const noexcept { return ! operator== (o); }
    };

    ColumnLook lookOf (int column) const noexcept;
    void invalidateChangedColumns();
    void redrawPicture (float scale, juce::Point<float> phase);
    void invalidateForBackdrop();
    void paintBars (juce::Graphics& g);
    void paintBar (juce::Graphics& g, float x, float top, float bottom, float alpha) const;
    const VoiceSpan* spanCovering (int column) const noexcept;

    std::deque<WaveformPeak> peaks;
    int columnCount = 0;
    ColumnSpan selectedColumns;
    LaneBand selectedBand;
    std::vector<VoiceSpan> voiceSpans;
    std::vector<BoxBackground::Part> underlay;
    juce::WeakReference<OpaqueBackdrop> backdrop;
    struct { int revision = -1; juce::Point<float> corner; } backdropShown;   // what the picture shows of it

    juce::Image picture;
    float pictureScale = 0.0f;
    juce::Point<float> picturePhase;         // where the component's corner falls in a screen pixel
    juce::RectangleList<int> validArea;      // of the picture, in component pixels
    std::vector<ColumnLook> shownLooks, looks;   // as drawn in the picture, and as they are now
    bool looksChanged = true;                    // since they were last compared: a playhead's frame leaves them

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformDisplayComponent)
};
