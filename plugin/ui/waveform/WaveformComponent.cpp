/*
 * Keeps the picture of one track in step with its peaks, its lists and the voices that play.
 * Zooming stores the new range and marks its peaks as pending; the next tick's refresh() fetches
 * them and tries again on later ticks until it gets some. Markers, boxes and frames are stored
 * here before they go to the render stack, because the hit tests and playheadOf() read the stored
 * lists. The export sweep clears the interactive flag, which the press, drag and wheel handlers
 * test before they act.
 */
#include "WaveformComponent.h"

#include "WaveformZoom.h"

#include "ui/widgets/UiClock.h"

namespace
{
    bool near (float a, float b) noexcept { return juce::approximatelyEqual (a, b); }
}

WaveformComponent::WaveformComponent (const ViewContext& viewContext, int trackIndex)
    : context (viewContext), track (juce::jlimit (0, 8, trackIndex))
{
    setComponentID ("waveform" + juce::String (track));

    const auto peaks = context.peaks.copyPeaks (track);
    renderStack = createWaveformRenderStack (std::deque<WaveformPeak> (peaks.begin(), peaks.end()), (int) peaks.size(), track);
    renderStack->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*renderStack);
    peaksRevisionSeen = context.peaks.peaksRevision (track);

    ticks = context.tick.subscribe (*this, refreshHz, [this] { refresh(); });
}

WaveformComponent::~WaveformComponent()
{
    // The tick callback captures this, so the subscription ends while the members that refresh()
    // uses still exist.
    ticks.reset();
}

void WaveformComponent::resized()
{
    renderStack->setBounds (getLocalBounds());

    // A zoomed view asks for one peak per pixel column, so a new width needs a new fetch. The
    // whole-track peaks do not depend on the width.
    if (visibleStart > 0.0f || visibleEnd < 1.0f)
        refreshDisplayRange (visibleStart, visibleEnd);
}

//==============================================================================
float WaveformComponent::minimumSpan() const
{
    return WaveformZoom::minimumSpan (trackLengthSeconds != nullptr ? trackLengthSeconds() : 0.0f);
}

void WaveformComponent::setVisibleRange (float start, float end)
{
    const auto lo = std::min (start, end), hi = std::max (start, end);
    const auto span = juce::jlimit (minimumSpan(), 1.0f, hi - lo);
    // The window is moved, not cut, at the track's ends. With a minimum span of 0.1, a request for
    // 0.98..1.0 gets the span 0.1 and, as 0.98 lies above 0.9, becomes 0.9..1.0.
    const auto newStart = lo < 0.0f ? 0.0f : lo > 1.0f - span ? 1.0f - span : lo;
    const auto newEnd = newStart + span;

    // A listener that hands the same range back from onVisibleRangeChanged ends here, so the two
    // cannot call each other endlessly.
    if (near (newStart, visibleStart) && near (newEnd, visibleEnd))
        return;

    visibleStart = newStart;
    visibleEnd = newEnd;
    renderStack->setVisibleRange (newStart, newEnd);
    displayRefreshPending = true;   // the next tick fetches the range's peaks

    if (onVisibleRangeChanged != nullptr)
        onVisibleRangeChanged (newStart, newEnd);
}

bool WaveformComponent::refreshDisplayRange (float start, float end)
{
    if (start <= 0.0f && end >= 1.0f)
    {
        const auto peaks = context.peaks.copyPeaks (track);
        renderStack->setPeaks (std::deque<WaveformPeak> (peaks.begin(), peaks.end()), (int) peaks.size());
        return true;
    }

    const auto columns = (int) ((float) getWidth() - WaveformGeometry::leftInset);

    if (peaksForRange == nullptr || columns <= 0)
        return false;

    const auto peaks = peaksForRange (start * 100.0f, end * 100.0f, columns);

    if (peaks.empty())
        return false;

    renderStack->setPeaks (std::deque<WaveformPeak> (peaks.begin(), peaks.end()), (int) peaks.size());
    return true;
}

//==============================================================================
void WaveformComponent::refresh()
{
    refreshExportSweep();
    takeNewPeaks();
}

void WaveformComponent::takeNewPeaks()
{
    const auto revision = context.peaks.peaksRevision (track);

    if (revision != peaksRevisionSeen)
    {
        peaksRevisionSeen = revision;

        if (onPeaksChanged != nullptr)
        {
            const auto peaks = context.peaks.copyPeaks (track);
            onPeaksChanged (std::deque<WaveformPeak> (peaks.begin(), peaks.end()), (int) peaks.size());
        }

        displayRefreshPending = true;
    }

    // The flag falls only after a successful fetch. A range without peaks, or a component without
    // width, is tried again on the next tick while the old peaks stay up.
    if (displayRefreshPending && refreshDisplayRange (visibleStart, visibleEnd))
        displayRefreshPending = false;
}

// While an export runs the waveform takes no gestures and sweeps a band across itself: it grows
// from the left edge to the right during the first second and shrinks from the left during the
// second.
void WaveformComponent::refreshExportSweep()
{
    const auto exporting = context.frame.exportRunning;

    if (exporting && ! exportSweep.animating)
    {
        exportSweep = { true, UiClock::system().nowMilliseconds() };

        // The pointer's hover goes with the gestures; the insert cursor stays where it was.
        if (interactive)
        {
            hideMagnifier();
            interactive = false;
            updateMouseCursor();
            clearHoverVisuals();
        }

        pointerInside = false;
    }
    else if (! exporting && exportSweep.animating)
    {
        exportSweep.animating = false;
        renderStack->setMarkedRange (false, 0.0f, 0.0f);
        interactive = true;
        updateMouseCursor();
    }

    if (! exportSweep.animating || renderStack->getColumnCount() < 1)
        return;

    // One cycle lasts 2000 ms. At 500 ms the phase is 0.25 and the band covers 0..0.5; at 1500 ms
    // it is 0.75 and the band covers 0.5..1.
    const auto phase = (float) std::fmod (UiClock::system().nowMilliseconds() - exportSweep.startMs, 2000.0) / 2000.0f;
    renderStack->setPlayThroughPosition (0.0f, false);
    renderStack->setMarkedRange (true, phase < 0.5f ? 0.0f : (phase - 0.5f) * 2.0f, phase < 0.5f ? phase * 2.0f : 1.0f);
}

//==============================================================================
void WaveformComponent::setMarkers (const std::vector<ChopMarker>& newMarkers)
{
    if (newMarkers == markers)
        return;

    markers = newMarkers;
    renderStack->setChopMarkers (markers);
}

void WaveformComponent::setSavedChopBoxes (const std::vector<SavedChopBox>& newBoxes)
{
    boxes = newBoxes;
    renderStack->setSavedChopBoxes (boxes);
}

void WaveformComponent::setFrames (const std::vector<FrameBox>& newFrames)
{
    if (newFrames == frames)
        return;

    frames = newFrames;

    // A frame that went away ends its drag.
    if (frameDrag.index >= (int) frames.size())
    {
        frameDrag = {};
        hideMagnifier();

        if (onFrameDragEnded != nullptr)
            onFrameDragEnded();
    }

    updateDraggedFrameLabel();

    if (framePlayIndex >= (int) frames.size())
        framePlayIndex = -1;

    renderStack->setChopFrames (frames);

    // updateHoverState() returns at once during a drag, so the band of the dragged frame has to
    // follow the new list here.
    if (frameDrag.index >= 0)
    {
        const auto& dragged = frames[(size_t) frameDrag.index];
        renderStack->setHoverState (true, -1, true, frameDrag.index, false, dragged.start, dragged.end, 0, 1);
    }

    updateHoverState (false);
    updateMouseCursor();
}

void WaveformComponent::setPlayingRanges (const std::array<PlayingRange, numPolyVoices>& ranges)
{
    renderStack->setPlayingRanges (ranges);
}

void WaveformComponent::syncPlayThroughCursor (float position, bool active)
{
    renderStack->setPlayThroughPosition (active ? juce::jlimit (0.0f, 1.0f, position) : 0.0f, active);
}

//==============================================================================
void WaveformComponent::rebuildVoicePlayheads()
{
    std::array<VoicePlayhead, numPolyVoices> built {};
    const auto anyActive = std::any_of (voices.begin(), voices.end(), [] (const PlayingVoice& v) { return v.active; });

    if (anyActive)
    {
        // Voice k keeps slot k, so the slots of silent voices stay empty between the active ones.
        for (size_t k = 0; k < voices.size(); ++k)
            if (voices[k].active)
                built[k] = playheadOf (voices[k]);
    }
    else if (pendingVoice.active)
    {
        built[0] = playheadOf (pendingVoice);
    }

    if (built == voicePlayheads)
        return;

    voicePlayheads = built;
    renderStack->setVoicePlayheads (voicePlayheads);
}

VoicePlayhead WaveformComponent::playheadOf (const PlayingVoice& voice) const
{
    const auto lo = std::min (voice.start, voice.end), hi = std::max (voice.start, voice.end);
    VoicePlayhead head;
    head.active = true;
    head.start = lo;
    head.end = hi;

    if (voice.isFramePlay)
    {
        // The span comes from the frame list, not from the voice, so the playhead follows a frame
        // that is moved while it plays.
        if (framePlayIndex >= 0 && framePlayIndex < (int) frames.size())
        {
            head.start = frames[(size_t) framePlayIndex].start;
            head.end = frames[(size_t) framePlayIndex].end;
            head.isFrame = true;
            head.frameIndex = framePlayIndex;
        }

        return head;
    }

    if (voice.isGapPlay)
    {
        // The voice carries no lane. It takes the one pressToPlay() noted, provided its span is
        // still that of the last pressed gap.
        if (near (lo, lastGap.start) && near (hi, lastGap.end))
        {
            head.lane = lastGap.lane;
            head.laneCount = lastGap.laneCount;
            head.laneGiven = lastGap.laneCount > 1;
        }

        return head;
    }

    // A box of this saved chop over exactly this span first, then any box over it.
    const auto spans = [lo, hi] (const SavedChopBox& b) { return near (b.start, lo) && near (b.end, hi); };

    // If chops 3 and 5 both cover 0.2..0.4 and the voice has index 5, the first pass finds the box
    // of chop 5. The second pass takes the first box over that span, whatever its index.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t b = 0; b < boxes.size(); ++b)
            if (spans (boxes[b]) && (pass == 1 || boxes[b].savedIndex == voice.index))
            {
                head.boxIndex = (int) b;
                return head;
            }

    // A plain chop: the segment between the markers around its middle.
    if (renderStack->getColumnCount() <= 0)
        return {};

    // The middle lies clear of both edges, so rounding there cannot pick the neighbouring segment.
    // With markers at 0, 0.25 and 0.5, a voice over 0.25..0.5 has its middle at 0.375 and gets
    // 0.25..0.5. The loop stops at the first marker beyond the middle, so the markers must be in
    // ascending order.
    const auto middle = juce::jlimit (0.0f, 1.0f, (lo + hi) * 0.5f);
    head.start = 0.0f;
    head.end = 1.0f;

    for (const auto& marker : markers)
    {
        if (marker.position <= middle)
            head.start = marker.position;
        else
        {
            head.end = marker.position;
            break;
        }
    }

    return head;
}
