/*
 * Turns what a track page's waveform should show, given in track fractions, into peak columns and
 * pixel rows for three stacked layers. The setters keep the values in fractions, and update
 * methods turn them into columns and lane bands through a geometry built from the present range,
 * size and column count. Those results go stale when one of the three changes, so refreshLayers
 * derives them again from the stored state. Painting runs in a fixed order: paint readies the clip
 * runs and hands the backgrounds to the display, the layers draw, and paintOverChildren drops the
 * runs.
 */
#include "WaveformRenderStack.h"

std::unique_ptr<WaveformRenderStack> createWaveformRenderStack (std::deque<WaveformPeak>&& peaks, int columnCount, int trackIndex)
{
    return std::make_unique<WaveformRenderStack> (std::move (peaks), columnCount, trackIndex);
}

WaveformRenderStack::WaveformRenderStack (std::deque<WaveformPeak>&& peaks, int count, int trackIndex)
    : columnCount (count)
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);

    // The highlight layer reads the peaks first because the next line moves them into the display;
    // swapping the two would leave it a moved-from deque.
    highlight = std::make_unique<HighlightOverlayComponent> (peaks, count, trackIndex);
    display = std::make_unique<WaveformDisplayComponent> (std::move (peaks), count);
    overlay = std::make_unique<ChopOverlayComponent>();

    // A later child lies in front of an earlier one, so this order puts the peaks at the bottom
    // and the chop overlay on top. The casts give the list one element type.
    for (WaveformLayer* layer : { (WaveformLayer*) display.get(), (WaveformLayer*) highlight.get(), (WaveformLayer*) overlay.get() })
    {
        layer->setInterceptsMouseClicks (false, false);
        // The layers get a pointer to a member of the stack, so they must not outlive it.
        layer->setSharedClipRuns (&clipRuns);
        addAndMakeVisible (*layer);
    }
}

WaveformRenderStack::~WaveformRenderStack()
{
    // The display holds the pointer to the backdrop, so the stack takes itself off the backdrop's
    // covers while the display still exists.
    if (auto* backdrop = display->getBackdrop())
        backdrop->removeCover (*this);

    // clipRuns is declared after the layers and would be destroyed before them; resetting them
    // here ends them while the runs they point to are still alive.
    overlay.reset();
    highlight.reset();
    display.reset();
}

WaveformGeometry WaveformRenderStack::geometry() const noexcept
{
    return WaveformGeometry::of (*this, visibleStart, visibleEnd, columnCount);
}

void WaveformRenderStack::resized()
{
    // All layers fill the stack, so a column or strip computed here has the same coordinates in
    // each of them. The refresh that follows is needed because lane rows depend on the height.
    for (juce::Component* layer : { (juce::Component*) display.get(), (juce::Component*) highlight.get(), (juce::Component*) overlay.get() })
        layer->setBounds (getLocalBounds());

    refreshLayers();
}

// Covers the backdrop it now lies in front of, if any.
void WaveformRenderStack::parentHierarchyChanged()
{
    auto* backdrop = OpaqueBackdrop::behind (*this);
    // The display's pointer is the one record of which backdrop is covered, so it is read before
    // the change and replaced after the old backdrop has been released.
    auto* old = display->getBackdrop();

    if (backdrop == old)
        return;

    if (old != nullptr)
        old->removeCover (*this);

    if (backdrop != nullptr)
        backdrop->addCover (*this);

    display->setBackdrop (backdrop);
    setOpaque (backdrop != nullptr);
}

//==============================================================================
void WaveformRenderStack::setVisibleRange (float start, float end)
{
    // Written as a negated comparison so that a NaN is refused along with an empty or reversed
    // range.
    if (! (end - start > 0.0f))
        return;

    if (juce::approximatelyEqual (start, visibleStart) && juce::approximatelyEqual (end, visibleEnd))
        return;

    visibleStart = start;
    visibleEnd = end;
    // The overlay gets the range itself; the values sent on by refreshLayers are already converted
    // to columns and bands.
    overlay->setVisibleRange (start, end);
    refreshLayers();
    repaint();
}

void WaveformRenderStack::setPeaks (const std::deque<WaveformPeak>& peaks, int count)
{
    // Set before the refresh because columns scale with the count: over the full range, position
    // 0.5 is column 50 of 101 but column 100 of 201.
    columnCount = count;
    display->setPeaks (peaks, count);
    highlight->setPeaks (peaks, count);
    refreshLayers();
}

void WaveformRenderStack::setSavedChopBoxes (const std::vector<SavedChopBox>& newBoxes)
{
    // Previews end here even when the boxes turn out equal, so a drag that changed nothing still
    // loses its preview, and the early return below repaints for it.
    const auto overlayPreviewCleared = overlay->clearPreviews();
    overlay->setBoxes (newBoxes, overlayPreviewCleared);

    const auto previewCleared = movePreview.active || resizePreview.active;
    movePreview = {};
    resizePreview = {};

    if (newBoxes == boxes)
    {
        if (previewCleared)
            repaint();

        return;
    }

    boxes = newBoxes;
    // The order holds indices into boxes that are used without a range check when painting, so the
    // two must change together.
    drawOrder = drawOrderByLane (boxes);

    if (splitTarget.boxIndex >= (int) boxes.size())
        splitTarget = {};

    // Hovered and playing boxes take their lane band from the box list, so both are worked out
    // again from the new lanes.
    updateSelectionBand();
    updateVoiceSpans();
    repaint();
}

void WaveformRenderStack::setChopFrames (const std::vector<FrameBox>& newFrames)
{
    if (newFrames == overlay->getFrames())
        return;

    // The strips of the old frames are marked before the overlay loses them and those of the new
    // frames after, so frames that vanish and frames that appear are both redrawn.
    for (const auto& frame : overlay->getFrames())
        overlay->repaint (overlay->frameStrip (frame));

    frames = newFrames;
    overlay->setFrames (newFrames);

    for (const auto& frame : newFrames)
        overlay->repaint (overlay->frameStrip (frame));

    // A gap band tied to a frame takes its lane from the frame list, so new frames can move it
    // although the band itself is unchanged.
    if (gapBand.active && gapBand.frameIndex >= 0)
        repaint();
}

void WaveformRenderStack::setChopMarkers (const std::vector<ChopMarker>& markers)
{
    overlay->setMarkers (markers);
}

void WaveformRenderStack::setHoverState (bool active, int hoveredBox, bool isFrame, int frameIndex, bool laneGiven,
                                         float start, float end, int lane, int laneCount)
{
    hover = { start, end, active, isFrame, frameIndex, laneGiven, lane, laneCount };
    const auto boxChanged = hoveredBox != highlightedBox;
    highlightedBox = hoveredBox;
    // Runs after both hover and highlightedBox are stored, because the band may come from the lane
    // of the highlighted box.
    updateSelectionBand();
    overlay->setHoveredBox (hoveredBox);

    // The lit background belongs to the box, so a full repaint is due when the box changes; a
    // moved range has its own strips repainted by updateSelectionBand.
    if (boxChanged)
        repaint();
}

void WaveformRenderStack::setGapHighlight (bool active, int frameIndex, int lane, int laneCount, float start, float end)
{
    const ChopOverlayComponent::GapBand band { active, start, end, frameIndex, lane, laneCount };
    overlay->setGapBand (band);

    if (band.sameAs (gapBand))
        return;

    gapBand = band;
    repaint();
}

void WaveformRenderStack::setTargetSavedChop (bool active, int boxIndex, float position)
{
    const ChopOverlayComponent::SplitTarget target { active, boxIndex, position };
    overlay->setSplitTarget (target);

    if (target.sameAs (splitTarget))
        return;

    splitTarget = target;
    repaint();
}

void WaveformRenderStack::setSavedChopMovePreview (int boxIndex, float start, float end)
{
    // The preview changes the drawn span and leaves boxes untouched; it stays until
    // setSavedChopBoxes clears it.
    movePreview = { true, boxIndex, start, end };
    overlay->setPreviews (movePreview, resizePreview);
    repaint();
}

void WaveformRenderStack::setSavedChopResizePreview (int boxIndex, bool startEdge, float position)
{
    resizePreview = { true, boxIndex, startEdge, position };
    overlay->setPreviews (movePreview, resizePreview);
    repaint();
}

void WaveformRenderStack::setPlayThroughPosition (float position, bool active)
{
    playThrough.position = position;
    playThrough.active = active;
    updatePlayThroughCursor();
}

void WaveformRenderStack::setPlayThroughBounds (bool bounded, float lo, float hi)
{
    playThrough.bounded = bounded;
    playThrough.lo = lo;
    playThrough.hi = hi;
    updatePlayThroughCursor();
}

void WaveformRenderStack::setPlayingRanges (const std::array<PlayingRange, numPolyVoices>& ranges)
{
    playing = ranges;
    updatePlayingSpans();
}

void WaveformRenderStack::setVoicePlayheads (const std::array<VoicePlayhead, numPolyVoices>& newVoices)
{
    bool boxesChanged = false;

    // Compared with the old voices before they are overwritten. A box index counts only while the
    // voice is active, so a silent voice that changes its index causes no full repaint.
    for (size_t i = 0; i < newVoices.size(); ++i)
        boxesChanged = boxesChanged || newVoices[i].active != voices[i].active
                    || (newVoices[i].active && newVoices[i].boxIndex != voices[i].boxIndex);

    voices = newVoices;
    updateVoiceSpans();

    // The box backgrounds show which boxes play.
    if (boxesChanged)
        repaint();
}

void WaveformRenderStack::setMarkedRange (bool active, float start, float end)
{
    marked = { start, end, active };
    updateMarkedRangeColumns();
}

//==============================================================================
void WaveformRenderStack::refreshLayers()
{
    updatePlayThroughCursor();
    updatePlayingSpans();
    updateVoiceSpans();
    updateSelectionBand();
    updateMarkedRangeColumns();
}

// Picks the lane by priority: the frame's, then one given outright, then the box's. An empty band
// means the whole height. At height 105, lane 1 of 2 has 100 usable rows, is 49 tall and runs from
// 53 to 102.
LaneBand WaveformRenderStack::bandOf (bool isFrame, int frameIndex, bool laneGiven, int lane, int laneCount, int boxIndex) const noexcept
{
    const auto geo = geometry();

    if (isFrame)
    {
        if (frameIndex < 0 || frameIndex >= (int) frames.size())
            return {};

        const auto& frame = frames[(size_t) frameIndex];
        // A frame alone in its layout still gets rows, 2 to 102 at height 105, whereas a given
        // lane or a box without neighbours yields the empty band.
        return geo.laneRows (frame.lane, frame.laneCount);
    }

    if (laneGiven)
        return laneCount >= 2 ? geo.laneRows (lane, laneCount) : LaneBand {};

    if (boxIndex >= 0 && boxIndex < (int) boxes.size() && boxes[(size_t) boxIndex].laneCount > 1)
        return geo.laneRows (boxes[(size_t) boxIndex].lane, boxes[(size_t) boxIndex].laneCount);

    return {};
}

void WaveformRenderStack::updateSelectionBand()
{
    const auto geo = geometry();
    ColumnSpan columns;
    LaneBand band;

    if (hover.active && columnCount >= 1)
    {
        columns = geo.columnsOf (hover.start, hover.end);

        if (columns.isValid())
            band = bandOf (hover.isFrame, hover.frameIndex, hover.laneGiven, hover.lane, hover.laneCount, highlightedBox);
    }

    // The display keeps the last selection, so it is copied before setSelection replaces it; the
    // old strip is needed to erase it.
    const auto oldColumns = display->getSelectedColumns();

    if (columns != oldColumns || band != display->getSelectedBand())
    {
        display->setSelection (columns, band);

        // A selection that appears or vanishes repaints the whole layer, while one that moves
        // repaints its old and new strips. Columns 10 to 20 with the margin of 2 give x 13 to 28.
        if (columns.isValid() != oldColumns.isValid())
        {
            display->repaint();
        }
        else if (columns.isValid())
        {
            display->repaint (geo.columnStrip (oldColumns.first, oldColumns.last, 2));
            display->repaint (geo.columnStrip (columns.first, columns.last, 2));
        }
    }

    highlight->setFocus (columns);
}

void WaveformRenderStack::updateVoiceSpans()
{
    const auto geo = geometry();
    // These two lists leave out voices that are silent or off-screen, while bands keeps one slot
    // per voice, empty for those left out.
    std::vector<VoiceSpan> spans;
    std::vector<ColumnSpan> columns;
    std::array<LaneBand, numPolyVoices> bands {};

    for (size_t i = 0; i < voices.size(); ++i)
    {
        const auto& voice = voices[i];

        if (! voice.active || columnCount <= 0)
            continue;

        const auto span = geo.columnsOf (voice.start, voice.end);

        if (! span.isValid())
            continue;

        bands[i] = bandOf (voice.isFrame, voice.frameIndex, voice.laneGiven, voice.lane, voice.laneCount, voice.boxIndex);
        spans.push_back ({ span.first, span.last, bands[i] });
        columns.push_back (span);
    }

    const auto& old = display->getVoiceSpans();

    // Only spans found in one list but not the other are repainted. The display takes the new list
    // last, since both loops compare against the one it holds.
    if (spans != old)
    {
        const auto contains = [] (const std::vector<VoiceSpan>& list, const VoiceSpan& s) { return std::find (list.begin(), list.end(), s) != list.end(); };

        for (const auto& s : old)
            if (! contains (spans, s))
                display->repaint (geo.columnStrip (s.first, s.last, 2));

        for (const auto& s : spans)
            if (! contains (old, s))
                display->repaint (geo.columnStrip (s.first, s.last, 2));

        display->setVoiceSpans (spans);
    }

    highlight->setVoiceColumns (columns);
    highlight->setBands (bands);
}

void WaveformRenderStack::updatePlayingSpans()
{
    const auto geo = geometry();
    std::array<ColumnSpan, numPolyVoices> spans {};

    for (size_t i = 0; i < playing.size(); ++i)
        if (playing[i].active)
            spans[i] = geo.columnsOf (playing[i].from, playing[i].to);

    highlight->setPlayingSpans (spans);
}

void WaveformRenderStack::updatePlayThroughCursor()
{
    ColumnSpan shown;

    if (playThrough.active && columnCount > 0)
    {
        // Without bounds the cursor covers the track from its start to the position.
        auto lo = std::min (playThrough.position, 0.0f), hi = std::max (playThrough.position, 0.0f);

        if (playThrough.bounded)
        {
            // The bounds may come reversed, so they are sorted for the clamp, but the covered part
            // still begins at lo. With lo 0.6, hi 0.2 and position 0.1, the position clamps to 0.2
            // and the range is 0.2 to 0.6.
            const auto clamped = juce::jlimit (std::min (playThrough.lo, playThrough.hi), std::max (playThrough.lo, playThrough.hi), playThrough.position);
            lo = std::min (playThrough.lo, clamped);
            hi = std::max (playThrough.lo, clamped);
        }

        shown = geometry().columnsOf (lo, hi);
    }

    highlight->setCursorColumns (shown.first, shown.last);
}

void WaveformRenderStack::updateMarkedRangeColumns()
{
    highlight->setMarkedColumns (marked.active && columnCount >= 1 ? geometry().columnsOf (marked.start, marked.end) : ColumnSpan {});
}

//==============================================================================
std::pair<float, float> WaveformRenderStack::previewedSpan (size_t k) const noexcept
{
    return ChopOverlayComponent::spanWithPreview (boxes[k], k, movePreview, resizePreview);
}

bool WaveformRenderStack::boxIsPlaying (size_t k) const noexcept
{
    return std::any_of (voices.begin(), voices.end(), [k] (const VoicePlayhead& v) { return v.active && v.boxIndex == (int) k; });
}

void WaveformRenderStack::paint (juce::Graphics& g)
{
    // Nothing is drawn here: a component paints before its children, so the runs and backgrounds
    // are ready when the layers draw.
    clipRuns.findFor (g, getLocalBounds());
    collectBackgroundParts();
    display->setUnderlay (backgroundParts);
}

void WaveformRenderStack::paintOverChildren (juce::Graphics&)
{
    clipRuns.drop();
}

// The saved chops' backgrounds in drawing order (a box with a split target in two parts, 2 px
// either side of the target), then the gap band.
void WaveformRenderStack::collectBackgroundParts()
{
    using Look = BoxBackground::Look;
    const auto geo = geometry();
    backgroundParts.clear();

    for (auto k : drawOrder)
    {
        // Uses the span as previewed, so a background follows its box during a move or resize; a
        // span dragged to no width or past its other edge is skipped below.
        const auto [start, end] = previewedSpan (k);
        const auto x0 = geo.xOf (start), w = geo.xOf (end) - x0;

        if (w <= 0.0f)
            continue;

        const auto rows = geo.laneRows (boxes[k].lane, boxes[k].laneCount);
        const auto look = (int) k == highlightedBox || boxIsPlaying (k) ? Look::lit : Look::plain;

        if (splitTarget.active && splitTarget.boxIndex == (int) k)
        {
            const auto xT = geo.xOf (splitTarget.position);
            // The clamps keep a target near an edge from giving a negative width. For a box from x
            // 100 to 200, a target at 150 leaves 100 to 148 and 152 to 200; one at 101 leaves an
            // empty left part and 103 to 200.
            const auto leftEnd = std::max (xT - 2.0f, x0), rightStart = std::min (xT + 2.0f, x0 + w);
            backgroundParts.push_back ({ { x0, rows.yTop, leftEnd - x0, rows.yBottom - rows.yTop }, look });
            backgroundParts.push_back ({ { rightStart, rows.yTop, x0 + w - rightStart, rows.yBottom - rows.yTop }, look });
            continue;
        }

        backgroundParts.push_back ({ { x0, rows.yTop, w, rows.yBottom - rows.yTop }, look });
    }

    if (! gapBand.active)
        return;

    const auto x0 = geo.xOf (gapBand.start), x1 = geo.xOf (gapBand.end);

    if (x1 - x0 <= 0.0f)
        return;

    // Whole height is the fallback: it stays for a single lane and for a frame index past the end
    // of the list.
    LaneBand rows { 0.0f, geo.height };

    if (gapBand.frameIndex >= 0 && gapBand.frameIndex < (int) frames.size() && frames[(size_t) gapBand.frameIndex].laneCount > 1)
        rows = geo.laneRows (frames[(size_t) gapBand.frameIndex].lane, frames[(size_t) gapBand.frameIndex].laneCount);
    else if (gapBand.frameIndex < 0 && gapBand.laneCount > 1)
        rows = geo.laneRows (gapBand.lane, gapBand.laneCount);

    backgroundParts.push_back ({ { x0, rows.yTop, x1 - x0, rows.yBottom - rows.yTop }, Look::gapBand });
}
