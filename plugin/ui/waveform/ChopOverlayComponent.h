#pragma once

#include "WaveformLayer.h"

// The top layer of a waveform: chop markers, the outlines and numbers of the saved chops, the gap
// band's edges, the insert cursor, the fixed frames with their tabs, close buttons and labels, and
// the pills that go with a drag. It draws only the values it was given.
//
// Threads: the message thread.
class ChopOverlayComponent : public WaveformLayer
{
public:
    struct GapBand
    {
        bool active = false;
        float start = 0.0f, end = 0.0f;
        int frameIndex = -1, lane = 0, laneCount = 1;

        // What an inactive band holds beyond its frame index does not count.
        bool sameAs (const GapBand& o) const noexcept
        {
            return active == o.active && frameIndex == o.frameIndex
                && (! active || (juce::approximatelyEqual (start, o.start) && juce::approximatelyEqual (end, o.end)
                                 && lane == o.lane && laneCount == o.laneCount));
        }
    };

    struct SplitTarget
    {
        bool active = false;
        int boxIndex = -1;
        float position = 0.0f;

        // Two targets that are not shown look the same wherever they point.
        bool sameAs (const SplitTarget& o) const noexcept
        {
            return active == o.active && (! active || (boxIndex == o.boxIndex && juce::approximatelyEqual (position, o.position)));
        }
    };
    struct ResizePreview { bool active = false; int boxIndex = -1; bool startEdge = true; float position = 0.0f; };
    struct MovePreview  { bool active = false; int boxIndex = -1; float start = 0.0f, end = 0.0f; };

    // Box k's span with a move or resize preview of it applied.
    static std::pair<float, float> spanWithPreview (const SavedChopBox& box, size_t k, const MovePreview& move, const ResizePreview& resize) noexcept
    {
        if (move.active && move.boxIndex == (int) k)
            return { move.start, move.end };

        auto start = box.start, end = box.end;

        if (resize.active && resize.boxIndex == (int) k)
            (resize.startEdge ? start : end) = resize.position;

        return { start, end };
    }

    ChopOverlayComponent();

    void paint (juce::Graphics& g) override;

    // Set through the render stack.
    bool setVisibleRange (float start, float end);
    bool setMarkers (const std::vector<ChopMarker>& newMarkers);
    bool setBoxes (const std::vector<SavedChopBox>& newBoxes, bool previewCleared);
    void setFrames (const std::vector<FrameBox>& newFrames) { frames = newFrames; }
    void setGapBand (GapBand band);
    void setSplitTarget (SplitTarget target);
    void setPreviews (MovePreview move, ResizePreview resize) { movePreview = move; resizePreview = resize; repaint(); }
    bool clearPreviews();
    void setHoveredBox (int boxIndex);

    // Set by the waveform component.
    void setInsertCursor (bool visible, bool overSavedChop, bool strong, float position);
    void setFrameLabel (int frameIndex, const juce::String& label);
    void setDraggedMarker (int markerIndex, float position, const juce::String& label);
    void setHoveredCloseButton (int frameIndex);
    void setActiveSavedChop (int savedIndex);

    const std::vector<ChopMarker>& getMarkers() const noexcept    { return markers; }
    const std::vector<SavedChopBox>& getBoxes() const noexcept    { return boxes; }
    const std::vector<FrameBox>& getFrames() const noexcept       { return frames; }
    const std::vector<size_t>& getDrawOrder() const noexcept      { return drawOrder; }
    int getHoveredBox() const noexcept                            { return hoveredBox; }
    int getDraggedMarker() const noexcept                         { return draggedMarkerIndex; }

    // The strip a frame covers (6 px either side), for its owners' repaints.
    juce::Rectangle<int> frameStrip (const FrameBox& frame) const noexcept;

private:
    WaveformGeometry geometry() const noexcept;
    float x (float position) const noexcept { return geometry().xOf (position); }
    std::pair<float, float> previewedSpan (size_t k) const noexcept;
    bool activeRange (float& start, float& end) const noexcept;
    bool insideAnyBoxOtherThanActive (float p) const noexcept;
    bool hasVisibleMarkerAt (float p) const noexcept;
    void repaintBoxStrip (int boxIndex);
    void repaintDraggedMarker();
    juce::Rectangle<float> draggedMarkerPill() const noexcept;

    void paintRun (juce::Graphics& g);
    const juce::Path& outlineStroke (juce::Rectangle<float> area, float corner, float scale);
    void paintMarkers (juce::Graphics& g);
    void paintGapBandEdges (juce::Graphics& g);
    void paintBoxes (juce::Graphics& g);
    void paintActiveRangeEdges (juce::Graphics& g);
    void paintInsertCursor (juce::Graphics& g);
    void paintFrames (juce::Graphics& g);
    void paintFrame (juce::Graphics& g, size_t i);
    void paintDraggedMarkerPill (juce::Graphics& g);
    void drawChopMarker (juce::Graphics& g, float xPos) const;
    void drawDashedVertical (juce::Graphics& g, float xPos, float top, float bottom, float thickness) const;
    void drawBoxLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> part, int laneCount) const;
    void drawPill (juce::Graphics& g, juce::Rectangle<float> pill, const juce::String& text) const;

    float visibleStart = 0.0f, visibleEnd = 1.0f;
    std::vector<ChopMarker> markers;
    std::vector<SavedChopBox> boxes;
    int draggedMarkerIndex = -1;
    float draggedMarkerPosition = 0.0f;
    juce::String draggedMarkerLabel;
    float draggedMarkerLabelWidth = 0.0f;
    int activeSavedChop = -1;
    struct { bool visible = false; float position = 0.0f; bool overSavedChop = false, strong = false; } insertCursor;
    std::vector<FrameBox> frames;
    GapBand gapBand;
    SplitTarget splitTarget;
    ResizePreview resizePreview;
    MovePreview movePreview;
    int hoveredBox = -1, hoveredCloseButton = -1;
    int labelledFrame = -1;
    juce::String frameLabel;
    float frameLabelWidth = 0.0f;
    std::vector<size_t> drawOrder;
    struct OutlineStroke { juce::Rectangle<float> area; float corner = 0.0f, scale = 0.0f; juce::Path stroke; };
    std::vector<OutlineStroke> outlineStrokes;   // traced outlines, kept while their boxes stay

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopOverlayComponent)
};

// Box indices sorted by lane, lowest first (boxes of one lane do not overlap).
std::vector<size_t> drawOrderByLane (const std::vector<SavedChopBox>& boxes);
