/*
 * Draws chosen peak columns in the track's gradient, driven by setters that store new state and
 * request the repaint it calls for: a strip where the change is local, otherwise the whole layer.
 * Painting goes run by run: the clip becomes a column range, the cursor, voice and marked spans
 * are cut to that range, and the columns left are drawn one at a time. The last step rejects
 * columns without a peak or outside the component and picks full or dimmed colours. Spans arrive
 * independently of the peaks, so they may reach past the peak data.
 */
#include "HighlightOverlayComponent.h"

HighlightOverlayComponent::HighlightOverlayComponent (const std::deque<WaveformPeak>& initialPeaks, int initialColumnCount, int trackIndex)
    : peaks (initialPeaks), columnCount (initialColumnCount),
      scheme (UiPalette::trackColourSchemes[(size_t) juce::jlimit (0, numTracks - 1, trackIndex)])
{
    // Not opaque, because only the highlighted bars are filled and whatever lies behind must show
    // between them.
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
}

WaveformGeometry HighlightOverlayComponent::geometry() const noexcept
{
    return WaveformGeometry::of (*this, 0.0f, 1.0f, columnCount);
}

void HighlightOverlayComponent::setPeaks (const std::deque<WaveformPeak>& newPeaks, int newColumnCount)
{
    // Copied and repainted without comparing, since any bar's height may have changed along with
    // the count.
    peaks = newPeaks;
    columnCount = newColumnCount;
    repaint();
}

void HighlightOverlayComponent::repaintColumns (int a, int b)
{
    const auto strip = geometry().columnStrip (a, b, 2);

    if (! strip.isEmpty())
        repaint (strip);
}

// Both valid: the columns between the old and new first and between the old and new last; only one
// valid: that span; neither: nothing.
void HighlightOverlayComponent::repaintSpanChange (ColumnSpan before, ColumnSpan after)
{
    // Going from 10..20 to 10..23 repaints only 20..23. Spans that do not touch are covered too:
    // 0..5 to 10..15 repaints 0..10 and 5..15.
    if (before.isValid() && after.isValid())
    {
        if (before.first != after.first)
            repaintColumns (before.first, after.first);
        if (before.last != after.last)
            repaintColumns (before.last, after.last);
    }
    else if (before.isValid())
    {
        repaintColumns (before.first, before.last);
    }
    else if (after.isValid())
    {
        repaintColumns (after.first, after.last);
    }
}

void HighlightOverlayComponent::setPlayingSpans (const std::array<ColumnSpan, numPolyVoices>& spans)
{
    const auto anyValid = std::any_of (spans.begin(), spans.end(), [] (const ColumnSpan& s) { return s.isValid(); });

    // The cursor is painted only while no voice span is valid, so this flip can hide or reveal it
    // as well as the spans. The whole layer is repainted to cover both.
    if (anyValid != spansActive)
    {
        playingSpans = spans;
        spansActive = anyValid;
        repaint();
        return;
    }

    for (size_t i = 0; i < spans.size(); ++i)
    {
        if (spans[i] == playingSpans[i])
            continue;

        // The old span must still be in place here, so it is overwritten only on the next line.
        repaintSpanChange (playingSpans[i], spans[i]);
        playingSpans[i] = spans[i];
    }
}

// Stores the cursor even while voice spans hide it, so the right columns show once those spans
// end.
void HighlightOverlayComponent::setCursorColumns (int start, int end)
{
    const ColumnSpan before { cursorStart, cursorEnd }, after { start, end };

    if (before == after)
        return;

    // A negative end means there is no cursor.
    const auto wasOn = cursorEnd >= 0, isOn = end >= 0;
    cursorStart = start;
    cursorEnd = end;

    if (wasOn != isOn)
    {
        const auto& on = isOn ? after : before;
        // The cursor appears or vanishes as a whole. Its first column is clamped to 0 the same way
        // paintRun does it, where a start of -1 paints from column 0.
        repaintColumns (std::max (on.first, 0), on.last);
        return;
    }

    // Only the edges that moved are repainted: 5..40 becoming 5..42 touches columns 40..42.
    if (before.first != after.first)
        repaintColumns (before.first, after.first);
    if (before.last != after.last)
        repaintColumns (before.last, after.last);
}

void HighlightOverlayComponent::setFocus (ColumnSpan columns)
{
    if (columns == focus)
        return;

    focus = columns;
    // A new focus changes the brightness of highlighted columns anywhere outside it, so no single
    // strip would do.
    repaint();
}

void HighlightOverlayComponent::setVoiceColumns (const std::vector<ColumnSpan>& columns)
{
    if (columns == voiceColumns)
        return;

    // Only the focus dims by voice columns: without it their change shows nowhere here.
    if (focus.isValid())
    {
        const auto contains = [] (const std::vector<ColumnSpan>& list, ColumnSpan s) { return std::find (list.begin(), list.end(), s) != list.end(); };

        // Spans that are gone: their highlighted columns outside the focus may now dim. A span
        // found in both lists is left alone, whatever its position in them.
        for (const auto& s : voiceColumns)
            if (! contains (columns, s))
                repaintColumns (s.first, s.last);

        // Spans that are new: their columns return to full strength.
        for (const auto& s : columns)
            if (voiceColumns.empty() || ! contains (voiceColumns, s))
                repaintColumns (s.first, s.last);
    }

    // Stored even without a focus, so that a focus set later dims by the current voice columns.
    voiceColumns = columns;
}

void HighlightOverlayComponent::setBands (const std::array<LaneBand, numPolyVoices>& newBands)
{
    if (newBands == bands)
        return;

    // Bands clip the voice spans, the first one also clips the cursor, and equal bands decide
    // which voices share a lane, so a change can alter any painted column.
    bands = newBands;
    repaint();
}

void HighlightOverlayComponent::setMarkedColumns (ColumnSpan columns)
{
    if (columns == markedColumns)
        return;

    repaintSpanChange (markedColumns, columns);
    markedColumns = columns;
}

// The columns whose bars reach into the area being repainted (with the 2 px a strip's repaint adds
// either side): a moving playhead repaints a few columns, and the spans it lies in are walked only there.
ColumnSpan HighlightOverlayComponent::columnsIn (juce::Rectangle<int> clip) noexcept
{
    using Geometry = WaveformGeometry;

    if (clip.isEmpty())
        return {};

    // The left side also backs off by one column width, so a bar that begins before the clip but
    // reaches into it is included. Rounding goes outward; surplus columns are dropped by the clip
    // test in paintColumn.
    const auto first = (int) std::floor (((float) clip.getX() - 3.0f - Geometry::leftInset - Geometry::columnWidth) / Geometry::columnStep);
    const auto last = (int) std::ceil (((float) clip.getRight() + 3.0f - Geometry::leftInset) / Geometry::columnStep);
    // Negative results become 0. There is no upper limit here, as paintColumn rejects columns past
    // the peaks.
    return { std::max (first, 0), std::max (last, 0) };
}

void HighlightOverlayComponent::paint (juce::Graphics& g)
{
    paintInRuns (g, [this] (juce::Graphics& run) { paintRun (run); });
}

void HighlightOverlayComponent::paintRun (juce::Graphics& g)
{
    const auto shown = columnsIn (g.getClipBounds());

    if (! shown.isValid())
        return;

    // Only the part of a span inside the repainted columns is painted.
    const auto within = [shown] (int first, int last) { return ColumnSpan { std::max (first, shown.first), std::min (last, shown.last) }; };

    const auto clipToBand = [&g, this] (LaneBand band)
    {
        // Rows are rounded outward: a band from 10.4 to 20.2 clips from y 10 to y 21. An invalid
        // band leaves the clip at full height.
        if (band.isValid())
            g.reduceClipRegion (0, (int) std::floor (band.yTop), getWidth(), (int) std::ceil (band.yBottom) - (int) std::floor (band.yTop));
    };

    if (cursorEnd >= 0 && ! spansActive)
    {
        const juce::Graphics::ScopedSaveState state (g);
        clipToBand (bands[0]);
        const auto start = std::max (cursorStart, 0);
        // The cursor may run either way: a start of 8 with an end of 3 paints 3..8.
        paintColumns (g, within (std::min (cursorEnd, start), std::max (cursorEnd, start)));
    }

    if (spansActive)
    {
        for (size_t i = 0; i < playingSpans.size(); ++i)
        {
            if (! playingSpans[i].isValid())
                continue;

            const auto span = within (playingSpans[i].first, playingSpans[i].last);

            // reduceClipRegion can only shrink the clip, so each voice needs its own saved state;
            // otherwise a second lane would be cut by the first and vanish.
            const juce::Graphics::ScopedSaveState state (g);
            clipToBand (bands[i]);

            // A span outside the repainted columns comes back with first greater than last, and
            // the loop does not run.
            for (auto column = span.first; column <= span.last; ++column)
            {
                // A column an earlier voice in the same lane painted is not painted twice.
                bool covered = false;

                // Dimmed colours are translucent, so a second fill would show stronger. Voices
                // with different bands may each paint the same column, in their own rows.
                for (size_t k = 0; k < i && ! covered; ++k)
                    covered = playingSpans[k].isValid() && bands[k] == bands[i]
                           && playingSpans[k].first <= column && column <= playingSpans[k].last;

                if (! covered)
                    paintColumn (g, column);
            }
        }
    }

    // Painted last, over cursor and voices, and at full height because the band clips have been
    // restored by now.
    if (markedColumns.first >= 0)
        paintColumns (g, within (markedColumns.first, markedColumns.last));
}

// A column's colours from its top (0) to its bottom (1), at full strength or dimmed; built once, as
// the scheme never changes.
const juce::ColourGradient& HighlightOverlayComponent::columnGradient (bool dimmed)
{
    auto& built = dimmed ? dimmedGradient : fullGradient;

    // A default-constructed gradient holds no colours, which marks it as not built yet.
    if (built.getNumColours() == 0)
    {
        const auto alpha = dimmed ? dimmedAlpha : 1.0f;
        // Laid out from y 0 to y 1 as a template; paintColumn moves the ends to each bar's top and
        // bottom.
        built = juce::ColourGradient (withAlphaFactor (scheme.background, alpha), 0.0f, 0.0f, withAlphaFactor (scheme.background, alpha), 0.0f, 1.0f, false);
        built.addColour (0.1, withAlphaFactor (scheme.darkTint, alpha));
        built.addColour (0.265, withAlphaFactor (scheme.main, alpha));
        built.addColour (0.5, withAlphaFactor (scheme.light, alpha));
        built.addColour (0.755, withAlphaFactor (scheme.main, alpha));
        built.addColour (0.905, withAlphaFactor (scheme.midTint, alpha));
    }

    return built;
}

void HighlightOverlayComponent::paintColumns (juce::Graphics& g, ColumnSpan columns)
{
    for (auto column = columns.first; column <= columns.last; ++column)
        paintColumn (g, column);
}

void HighlightOverlayComponent::paintColumn (juce::Graphics& g, int i)
{
    const auto width = (float) getWidth(), height = (float) getHeight();
    // Counts whole column steps to the right of the inset: room for 10.7 steps gives 10 columns.
    const auto visibleColumns = width <= WaveformGeometry::leftInset ? 0 : (int) std::trunc ((width - WaveformGeometry::leftInset) / WaveformGeometry::columnStep);

    // The column count and the peak list are separate inputs, so the index must stay below both.
    if (i < 0 || i >= columnCount || i >= visibleColumns || i >= (int) peaks.size() || height <= 0.0f)
        return;

    const auto x = WaveformGeometry::columnX (i);
    const auto [top, bottom] = peakBarRows (peaks[(size_t) i], height);

    // The area is painted run by run (paintInRuns), each run a rectangle or two: a column outside
    // the run is not filled at all.
    const auto reach = juce::Rectangle<float> (x, top, WaveformGeometry::columnWidth, bottom - top).getSmallestIntegerContainer();

    if (! g.getClipBounds().intersects (reach))
        return;

    auto dimmed = false;

    // Without a valid focus nothing dims. With one, a column outside it keeps full strength if a
    // voice column span contains it.
    if (focus.isValid() && (i < focus.first || i > focus.last))
        dimmed = std::none_of (voiceColumns.begin(), voiceColumns.end(), [i] (const ColumnSpan& s) { return s.first <= i && i <= s.last; });

    // This is a copy, so moving its end points leaves the cached template intact. The colour stops
    // are proportions and stretch with the bar.
    auto gradient = columnGradient (dimmed);
    gradient.point1 = { 0.0f, top };
    gradient.point2 = { 0.0f, bottom };
    g.setGradientFill (std::move (gradient));
    g.fillRect (x, top, WaveformGeometry::columnWidth, bottom - top);
}
