#pragma once

#include "WaveformHitTest.h"
#include "WaveformRenderStack.h"

#include "core/PolyVoiceCount.h"
#include "ui/context/ViewContext.h"

#include <array>
#include <functional>
#include <memory>

// The waveform of one track page. It draws nothing itself: its one child, the render stack, draws
// the peaks, chop markers, saved chops, frames, cursors and highlights. The component keeps the
// visible range (the zoom window), fetches the peaks for it, turns the playing voices into
// playheads and reports gestures through its callbacks, which the screen fills. It never changes
// the model itself. It refreshes from the editor's tick at 60 Hz while it shows.
//
// Threads: the message thread.
class WaveformComponent : public juce::Component
{
public:
    static constexpr int refreshHz = 60;

    // What one voice plays, as the screen writes it.
    struct PlayingVoice
    {
        float start = -1.0f, end = -1.0f;
        int index = -1;   // chop or saved-chop index
        bool isFramePlay = false, isGapPlay = false, active = false;

        bool operator== (const PlayingVoice& o) const noexcept
        {
            return juce::approximatelyEqual (start, o.start) && juce::approximatelyEqual (end, o.end) && index == o.index
                && isFramePlay == o.isFramePlay && isGapPlay == o.isGapPlay && active == o.active;
        }
        bool operator!= (const PlayingVoice& o) const noexcept { return ! operator== (o); }
    };

    WaveformComponent (const ViewContext& context, int trackIndex);
    ~WaveformComponent() override;

    void resized() override;

    // Pointer input: hover, the press/drag/release machine with its four drags (marker, frame,
    // saved-chop move, edge resize), click-play, wheel and pinch zoom, the cursor.
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify (const juce::MouseEvent& e, float scale) override;
    juce::MouseCursor getMouseCursor() override;

    // What lies under the pointer, over the lists as they are now.
    WaveformHitTest hits() const noexcept;
    float xToPosition (int x) const noexcept { return hits().positionAt (x); }
    static float wheelZoomFactor (const juce::MouseWheelDetails& wheel) noexcept;

    // The modes the screen sets from the modifier keys and the pool strip's save tile.
    void setPoolSaveMode (bool on);
    bool isPoolSaveMode() const noexcept { return poolSaveMode; }
    void setModifierModes (bool shift, bool ctrlOrAlt, bool alt);

    // Recomputes what the pointer hovers; notify reports it through onHoverChanged.
    void updateHoverState (bool notify);

    // The box of that saved chop over that span, or of any chop over it when savedChop < 0.
    int findSavedChopBox (int savedChop, float start, float end) const noexcept;

    // Which drag runs, for the cursor and the tests.
    enum class Drag { none, marker, frame, savedChopMove, edgeResize };
    Drag activeDrag() const noexcept;

    // The chop edge a drag holds now, for the magnifier: a chop marker, a saved chop's start or end
    // edge, or the edge of a fixed frame nearest where it was grabbed. Drag::none when it holds none
    // (no drag, a saved chop moved whole, or a drag that has not moved yet).
    struct HandledEdge
    {
        Drag drag = Drag::none;
        int index = -1;            // the marker, box or frame
        bool startEdge = true;     // of the box or frame
        float position = 0.0f;     // where the edge is now
        float frameStart = 0.0f;   // where a slid frame starts now
    };
    HandledEdge handledEdge() const noexcept;

    // The visible range (0..1 of the track), widened to the smallest span that keeps a quarter of
    // a second in view and moved inside the track; start and end may come in either order.
    void setVisibleRange (float start, float end);
    float getVisibleStart() const noexcept { return visibleStart; }
    float getVisibleEnd() const noexcept   { return visibleEnd; }

    // Installs the peaks of a range: the display peaks for the whole track, else width - 5 columns
    // through peaksForRange. False when none could be had (the refresh then stays pending).
    bool refreshDisplayRange (float start, float end);
    bool isDisplayRefreshPending() const noexcept { return displayRefreshPending; }

    // What the screen hands over; each is compared with what the component holds first.
    void setMarkers (const std::vector<ChopMarker>& newMarkers);
    void setSavedChopBoxes (const std::vector<SavedChopBox>& newBoxes);
    void setFrames (const std::vector<FrameBox>& newFrames);
    void setPlayingRanges (const std::array<PlayingRange, numPolyVoices>& ranges);
    void rebuildVoicePlayheads();
    void syncPlayThroughCursor (float position, bool active);

    // The tick's part: new peaks, a pending range refresh and the export sweep.
    void refresh();

    std::array<PlayingVoice, numPolyVoices> voices {};
    PlayingVoice pendingVoice { 0.0f, 0.0f, -1, false, false, false };

    WaveformRenderStack& getRenderStack() noexcept                    { return *renderStack; }
    const std::vector<ChopMarker>& getMarkers() const noexcept        { return markers; }
    const std::vector<SavedChopBox>& getBoxes() const noexcept        { return boxes; }
    const std::vector<FrameBox>& getFrames() const noexcept           { return frames; }
    const std::array<VoicePlayhead, numPolyVoices>& getVoicePlayheads() const noexcept { return voicePlayheads; }
    bool isInteractive() const noexcept                                { return interactive; }
    int getTrack() const noexcept                                      { return track; }

    // Gestures and queries, filled by the screen; a callback left empty is not called.
    std::function<void (float start, float end)> onVisibleRangeChanged;
    std::function<void (const std::deque<WaveformPeak>& peaks, int columnCount)> onPeaksChanged;
    std::function<void (int markerIndex, float pos, int targetSavedIndex)> onChopMarkerDropped;
    std::function<void (int playHandle)> onPlayReleased;
    std::function<void (int savedIndex, bool startEdge, float pos)> onSavedChopResized;
    std::function<void (int savedIndex, bool startEdge, float previousPos, float newPos)> onSavedChopResizing;
    std::function<void()> onDragFinished;
    std::function<void (int markerIndex, float pos, int targetSavedIndex)> onChopMarkerDragging;
    std::function<void (int savedIndex)> onSavedChopDragStarted;
    std::function<void (int savedIndex, float newStart, float newEnd)> onSavedChopMoving;
    std::function<void (int savedIndex, float newStart)> onSavedChopMoved;
    std::function<void (float gapStart, float gapEnd, int savedIndex)> onGapContextClick;
    std::function<void (int savedIndex, float pos, bool canSplit)> onSavedChopContextClick;
    std::function<void (float pos, int savedIndex)> onPlaceLockedChop;
    std::function<void (int markerIndex)> onToggleChopLock;
    std::function<void (int markerIndex)> onRemoveLockedChop;
    std::function<void (float boundaryPos)> onMergeSavedChopsAt;
    std::function<void (float pos)> onMarkerStripClick;
    std::function<void (float gapStart, float gapEnd, int savedIndex)> onPoolSaveClick;
    std::function<void (float pos, int hoveredSavedIndex, int hoveredFrameIndex, int splitTargetSavedIndex, float poolGapStart, float poolGapEnd)> onHoverChanged;
    std::function<void()> onPointerLeft;
    std::function<std::vector<WaveformPeak> (float startPercent, float endPercent, int columns)> peaksForRange;
    std::function<float()> trackLengthSeconds;
    std::function<void (int frameIndex)> onSaveFrameToPool;
    std::function<void (int frameIndex, float newStart)> onFrameDragging;
    std::function<void (int frameIndex)> onFrameDragStarted;
    std::function<void()> onFrameDragEnded;
    std::function<void (int frameIndex)> onFrameCloseClick;
    std::function<void (int frameIndex)> onFramePlayPressed;
    std::function<void()> onFramePlayReleased;
    std::function<int (float pos, int savedIndex, float gapStart, float gapEnd)> onPlayPressed;
    // While a drag holds a chop edge (see handledEdge), at each of its steps; and when it lets go:
    // the release, the pointer leaving, the waveform turning away from gestures.
    std::function<void (WaveformComponent& view, float position)> onShowMagnifier;
    std::function<void()> onHideMagnifier;

private:
    float minimumSpan() const;
    bool press (const juce::MouseEvent& e);
    bool pressWithShift (int x, int y, float pos, int marker);
    bool pressToMove (int x, int y, float pos, const juce::ModifierKeys& mods);
    void pressToPlay (int x, int y, float pos);
    void beginFrameDrag (int frame, int x, bool handGrab);
    void beginSavedChopMove (int box, int x);
    void beginEdgeResize (const WaveformHitTest::Edge& edge, float pos);
    void beginMarkerDrag (int marker, float pos);
    void setResizeLimits (int box, bool startEdge);
    void dragFrame (int x);
    void dragSavedChop (int x, bool firstStep);
    void dragEdge (int x, bool firstStep);
    void dragMarker (int x, int y);
    bool releaseDrag();
    void clearHoverVisuals();
    void showMagnifier();
    void hideMagnifier();
    void zoomAround (float anchor, float factor);
    juce::String timeLabel (float position) const;
    void updateDraggedFrameLabel();
    juce::MouseCursor::StandardCursorType idleCursorAt (juce::Point<int> at) const;
    float positionUnder (int x) const noexcept { return xToPosition (x); }
    VoicePlayhead playheadOf (const PlayingVoice& voice) const;
    void takeNewPeaks();
    void refreshExportSweep();

    ViewContext context;
    const int track;
    bool interactive = true;
    bool poolSaveMode = false, shiftHeld = false, ctrlOrAltHeld = false, altHeld = false;
    juce::Point<int> lastPointer;
    bool pointerInside = false;
    int playHandle = -1, playSavedIndex = -1;
    bool releasePending = false;
    int poolHoverFrame = -1;
    struct { int index = -1; bool moved = false; float pos = 0.0f, grabOffset = 0.0f; int targetSavedIndex = -1; } markerDrag;
    struct { int index = -1; bool moved = false; float grabOffset = 0.0f; bool handGrab = false, startEdge = true; float start = 0.0f; } frameDrag;
    struct { int box = -1, savedIndex = -1; bool moved = false; float length = 0.0f, start = 0.0f, grabOffset = 0.0f; } moveDrag;
    struct { int box = -1; bool startEdge = true, moved = false; float previousPos = 0.0f, newPos = 0.0f, grabOffset = 0.0f, minPos = 0.0f, maxPos = 1.0f; } edgeDrag;
    std::unique_ptr<WaveformRenderStack> renderStack;
    float visibleStart = 0.0f, visibleEnd = 1.0f;
    bool displayRefreshPending = false;
    int peaksRevisionSeen = -1;
    int framePlayIndex = -1;
    struct { float start = -1.0f, end = -1.0f; int lane = 0, laneCount = 1; } lastGap;
    std::vector<ChopMarker> markers;
    std::vector<SavedChopBox> boxes;
    std::vector<FrameBox> frames;
    std::array<VoicePlayhead, numPolyVoices> voicePlayheads {};
    struct { bool animating = false; double startMs = 0.0; } exportSweep;
    ViewTick::Subscription ticks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformComponent)
};
