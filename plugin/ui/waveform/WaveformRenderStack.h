#pragma once

#include "BoxBackground.h"
#include "ChopOverlayComponent.h"
#include "HighlightOverlayComponent.h"
#include "WaveformDisplayComponent.h"

#include "core/PolyVoiceCount.h"

#include <array>
#include <memory>

// Draws everything of one track page's waveform but the pointer handling: three transparent
// layers (peaks, highlights, chop overlay, bottom to top); the saved chops' backgrounds and the gap
// band, which the stack lays out, are drawn under the peaks in the peaks' picture.
// In front of an opaque backdrop (the screen's) the stack is opaque: the peaks' picture holds the
// backdrop's look of its area, and the backdrop leaves that area to it.
// Its owner tells it what to show through the setters;
// each compares with what it holds, forwards the value to the layer that draws it, and repaints
// only the pixels whose look changes.
//
// Threads: the message thread.
class WaveformRenderStack : public juce::Component
{
public:
    WaveformRenderStack (std::deque<WaveformPeak>&& peaks, int columnCount, int trackIndex);
    ~WaveformRenderStack() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;

    void setVisibleRange (float start, float end);
    void setPeaks (const std::deque<WaveformPeak>& peaks, int columnCount);
    void setSavedChopBoxes (const std::vector<SavedChopBox>& boxes);
    void setChopFrames (const std::vector<FrameBox>& frames);
    void setChopMarkers (const std::vector<ChopMarker>& markers);
    void setHoverState (bool active, int hoveredBox, bool isFrame, int frameIndex, bool laneGiven, float start, float end, int lane, int laneCount);
    void setGapHighlight (bool active, int frameIndex, int lane, int laneCount, float start, float end);
    void setTargetSavedChop (bool active, int boxIndex, float position);
    void setSavedChopMovePreview (int boxIndex, float start, float end);
    void setSavedChopResizePreview (int boxIndex, bool startEdge, float position);
    void setPlayThroughPosition (float position, bool active);
    void setPlayThroughBounds (bool bounded, float lo, float hi);
    void setPlayingRanges (const std::array<PlayingRange, numPolyVoices>& ranges);
    void setVoicePlayheads (const std::array<VoicePlayhead, numPolyVoices>& voices);
    void setMarkedRange (bool active, float start, float end);

    // Recomputes what derives from the visible range, the size or the column count.
    void refreshLayers();
    void updateSelectionBand();
    void updatePlayThroughCursor();

    WaveformDisplayComponent& getDisplay() noexcept         { return *display; }
    HighlightOverlayComponent& getHighlight() noexcept      { return *highlight; }
    ChopOverlayComponent& getOverlay() noexcept             { return *overlay; }
    const std::vector<SavedChopBox>& getBoxes() const       { return boxes; }
    const std::vector<size_t>& getDrawOrder() const         { return drawOrder; }
    int getColumnCount() const noexcept                     { return columnCount; }
    float getVisibleStart() const noexcept                  { return visibleStart; }
    float getVisibleEnd() const noexcept                    { return visibleEnd; }

private:
    struct HoverSource
    {
        float start = 0.0f, end = 0.0f;
        bool active = false, isFrame = false;
        int frameIndex = -1;
        bool laneGiven = false;
        int lane = 0, laneCount = 1;
    };

    WaveformGeometry geometry() const noexcept;
    LaneBand bandOf (bool isFrame, int frameIndex, bool laneGiven, int lane, int laneCount, int boxIndex) const noexcept;
    std::pair<float, float> previewedSpan (size_t k) const noexcept;
    bool boxIsPlaying (size_t k) const noexcept;
    void updateVoiceSpans();
    void updatePlayingSpans();
    void updateMarkedRangeColumns();
    void collectBackgroundParts();

    std::unique_ptr<WaveformDisplayComponent> display;
    std::unique_ptr<HighlightOverlayComponent> highlight;
    std::unique_ptr<ChopOverlayComponent> overlay;

    int columnCount = 0;
    float visibleStart = 0.0f, visibleEnd = 1.0f;
    std::vector<SavedChopBox> boxes;
    std::vector<size_t> drawOrder;
    int highlightedBox = -1;
    struct { float lo = 0.0f, hi = 0.0f; bool bounded = false; float position = 0.0f; bool active = false; } playThrough;
    std::array<PlayingRange, numPolyVoices> playing {};
    std::array<VoicePlayhead, numPolyVoices> voices {};
    HoverSource hover;
    std::vector<FrameBox> frames;
    struct { float start = 0.0f, end = 0.0f; bool active = false; } marked;
    ChopOverlayComponent::GapBand gapBand;
    ChopOverlayComponent::SplitTarget splitTarget;
    ChopOverlayComponent::ResizePreview resizePreview;
    ChopOverlayComponent::MovePreview movePreview;
    std::vector<BoxBackground::Part> backgroundParts;   // reused by every paint
    SharedClipRuns clipRuns;                                   // of the repaint being painted, for the layers

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformRenderStack)
};

// The stack of one track page over a copy of its peaks and the track's colours (index clamped).
std::unique_ptr<WaveformRenderStack> createWaveformRenderStack (std::deque<WaveformPeak>&& peaks, int columnCount, int trackIndex);
