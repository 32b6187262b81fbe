#pragma once

#include "WaveformDisplayComponent.h"

#include <functional>
#include <memory>

// The overview strip under a track page's waveform: the whole track, its saved chops as boxes in
// their lanes, and the waveform's visible range as a window the user drags, resizes (by either
// edge), scrolls or zooms. Hovering a saved chop names it; clicking one zooms the waveform to it
// with a second to spare on each side; a right-click shows the whole track. It keeps no timer:
// the screen hands it the window, the peaks, the boxes and the highlight when they change.
//
// Threads: the message thread.
class WaveformMinimap : public juce::Component
{
public:
    enum class Zone { startEdge, endEdge, inside, outside };
    enum DragMode { noDrag = 0, startEdgeDrag = 1, endEdgeDrag = 2, windowMove = 3 };

    WaveformMinimap (std::deque<WaveformPeak>&& peaks, int columnCount, int trackIndex);
    ~WaveformMinimap() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify (const juce::MouseEvent& e, float scale) override;
    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    std::function<void (float start, float end)> onVisibleRangeRequested;
    std::function<void (float pos, int savedIndex)> onChopHover;
    std::function<void()> onHoverEnded;
    std::function<float()> trackLengthSeconds;

    // What the screen hands over; each repaints only when it changes.
    void setWindow (float start, float end);
    void setPeaks (const std::deque<WaveformPeak>& peaks, int columnCount);
    void setHasAudio (bool hasAudio);
    void setSavedChopBoxes (const std::vector<SavedChopBox>& boxes);
    void setHighlight (int savedIndex, float start, float end);

    int findChopAt (int x, int y) const;
    Zone zoneAt (int x) const noexcept;

    float getWindowStart() const noexcept     { return windowStart; }
    float getWindowEnd() const noexcept       { return windowEnd; }
    int getDragMode() const noexcept          { return dragMode; }
    int getHoveredBox() const noexcept        { return hoveredBox; }
    int getHighlightedSavedChop() const noexcept { return highlight.savedIndex; }
    bool hasAudio() const noexcept            { return enabled; }
    const std::vector<SavedChopBox>& getBoxes() const noexcept { return boxes; }
    WaveformDisplayComponent& getDisplay() noexcept { return *display; }

    static inline const juce::Colour boxColour { 0x14fa3e2d }, hoveredBoxColour { 0xb3fa3e2d },
                                     highlightedBoxColour { 0x6bfa3e2d }, outsideColour { 0xa6100e0c },
                                     outlineColour { 0xffeadfd2 };

private:
    WaveformGeometry geometry() const noexcept;
    float px (float position) const noexcept;
    float positionAt (int x) const noexcept;
    bool laneContains (const SavedChopBox& box, int y) const noexcept;
    float minimumSpan() const;
    void request (float start, float end);
    void zoomAround (int x, float factor);
    void endDrag();
    void updateDisplayAlpha();

    std::unique_ptr<WaveformDisplayComponent> display;
    float windowStart = 0.0f, windowEnd = 1.0f;
    std::vector<SavedChopBox> boxes;
    std::vector<size_t> drawOrder;
    bool enabled = false;
    int pressedBox = -1, hoveredBox = -1;
    // Kept by the pointer's enter and exit: the framework's isMouseOver asks the X server on every
    // paint, and each answer leaves the input that came before it unread until more arrives.
    bool pointerInside = false;
    struct { int savedIndex = -1; float start = 0.0f, end = 0.0f; } highlight;
    juce::Point<int> lastPointer;   // where the pointer was last seen over the minimap
    int dragMode = noDrag;
    float dragSpan = 0.0f, grabOffset = 0.0f, anchor = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformMinimap)
};
