#pragma once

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

private:
    float minimumSpan() const;
    VoicePlayhead playheadOf (const PlayingVoice& voice) const;
    void takeNewPeaks();
    void refreshExportSweep();

    ViewContext context;
    const int track;
    bool interactive = true;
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
