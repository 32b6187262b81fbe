/*
 * Shows one automation lane and turns pointer gestures into edits of a local copy, curve. A press
 * picks or inserts a point, dragging moves it in the copy, and finishDrag commits the whole lane
 * if it differs from the copy taken at the press. Deleting a point commits at once. The hover
 * index, drag index and last mouse position together decide the cursor, readout and hint. A reload
 * replaces the curve, so the hover index is then worked out again.
 */
#include "ChopAutomationMiniGraph.h"

#include "ChopAutomationCurve.h"
#include "ChopWaveformColumns.h"

#include "ui/widgets/EmbeddedTypefaces.h"
#include "ui/widgets/UiPalette.h"

#include <cmath>

namespace
{
    // Values rounded to whole numbers, halves away from zero (as the labels are written).
    juce::String gridLabel (float value)
    {
        // Zero gets no sign here, unlike in the readout, which writes +0.0.
        return (value > 0.0f ? "+" : "") + juce::String ((int) std::round (value));
    }
}

ChopAutomationMiniGraph::ChopAutomationMiniGraph (const ViewContext& viewContext, UiClock& uiClock)
    : ChopGraphView (viewContext, uiClock, "chopAutomationGraph"),
      font (EmbeddedTypefaces::options (EmbeddedTypeface::sofiaSansRegular).withHeight (14.0f).toFont())
{
}

//==============================================================================
// Geometry

juce::Rectangle<float> ChopAutomationMiniGraph::plot() const noexcept
{
    // The sizes stop at zero when the component is smaller than its two insets; the conversions
    // below test for that before dividing.
    return { inset, inset, std::max ((float) getWidth() - 2.0f * inset, 0.0f), std::max ((float) getHeight() - 2.0f * inset, 0.0f) };
}

LaneRange ChopAutomationMiniGraph::range() const noexcept
{
    // Drawing, hit testing and dragging all take their scale from here, so they change together
    // with the chop's full-range flag.
    return automationLaneRange (lane, chop.entry.fullRangeAutomation);
}

juce::Point<float> ChopAutomationMiniGraph::pointPosition (float position, float value) const noexcept
{
    const auto r = range();
    const auto span = r.maxValue - r.minValue;
    const auto norm = span > 0.0f ? (value - r.minValue) / span : 0.5f;
    // Y runs downwards, so the value's share of the range is subtracted from the bottom edge. In a
    // 200 by 100 plot with range -12 to 12, position 50 and value 6 give a share of 0.75 and the
    // point (107, 32). Nothing is clamped, so a value outside the range lies outside the plot.
    return { position / 100.0f * plot().getWidth() + inset, inset + plot().getHeight() - norm * plot().getHeight() };
}

float ChopAutomationMiniGraph::positionAtX (float x) const noexcept
{
    const auto w = plot().getWidth();
    // The clamp holds a pointer dragged past the edges at 0 or 100 percent.
    return w > 0.0f ? juce::jlimit (0.0f, 100.0f, (x - inset) / w * 100.0f) : 0.0f;
}

float ChopAutomationMiniGraph::valueAtY (float y) const noexcept
{
    const auto h = plot().getHeight();

    if (h <= 0.0f)
        return 0.0f;

    const auto r = range();
    const auto norm = juce::jlimit (0.0f, 1.0f, (inset + h - y) / h);
    return r.minValue + norm * (r.maxValue - r.minValue);
}

// Clicks, drags and the preview readout take their value from here, so the preview shows the same
// snapped value that a click would set.
float ChopAutomationMiniGraph::valueAt (float y) const noexcept
{
    const auto value = valueAtY (y);
    return chop.entry.snapAutomationPoints ? ChopAutomationCurve::snapValue (value, range()) : value;
}

int ChopAutomationMiniGraph::findPointAt (juce::Point<float> p) const noexcept
{
    for (int i = 0; i < std::min (curve.count, AutomationLane::capacity); ++i)
    {
        const auto& point = curve.points[(size_t) i];

        // The grab radius is twice the 3.5 px radius of the drawn dot. Where points overlap, the
        // one with the lower index is taken.
        if (pointPosition (point.positionNormalized, point.value).getDistanceFrom (p) <= 7.0f)
            return i;
    }

    return -1;
}

//==============================================================================
// Loading and refreshing

void ChopAutomationMiniGraph::loadCurveFromModel()
{
    loadChop();
    curve = chop.exists ? savedChopLane (chop.entry, lane) : AutomationLane {};
}

void ChopAutomationMiniGraph::showSavedChop (int track, int index)
{
    // Drops a running drag before the target changes; mouseDrag then ignores further movement of
    // that gesture.
    dragIndex = -1;
    retarget (track, index);
}

void ChopAutomationMiniGraph::setLane (int newLane)
{
    if (newLane == lane)
        return;

    // The drag has to end before the lane changes, because movePoint and commit work on whatever
    // curve and lane are current.
    dragIndex = -1;
    lane = newLane;
    loadCurveFromModel();
    contentLayer.repaint();
    // No mouse event comes with a lane change, so the hover is tested again at the last known
    // position.
    refreshHover (lastMousePosition);
    updateReadout();
}

void ChopAutomationMiniGraph::reloadFromModel()
{
    loadCurveFromModel();
    contentLayer.repaint();
    // The hover index referred to the old curve and may now name another point or none.
    refreshHover (lastMousePosition);
    updateReadout();
}

void ChopAutomationMiniGraph::reload()
{
    reloadFromModel();
}

//==============================================================================
// Hover, readout and hints

void ChopAutomationMiniGraph::refreshHover (juce::Point<float> p)
{
    // Without a saved chop or with the pointer outside, nothing counts as hovered, even if the
    // last position lies over a point.
    const auto h = savedChopIndex < 0 || ! mouseInside ? -1 : findPointAt (p);

    if (h == hoverIndex)
        return;

    hoverIndex = h;
    setMouseCursor (h >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void ChopAutomationMiniGraph::updateReadout()
{
    ChopGraphReadout readout;
    readout.colour = ChopAutomationCurve::laneColour (lane);
    // The dragged point takes precedence, so the readout stays with it even when the pointer is
    // over another.
    const auto k = dragIndex >= 0 ? dragIndex : hoverIndex;

    if (savedChopIndex < 0)
    {
        // hidden
    }
    else if (juce::isPositiveAndBelow (k, std::min (curve.count, AutomationLane::capacity)))
    {
        const auto& point = curve.points[(size_t) k];
        const auto at = pointPosition (point.positionNormalized, point.value);
        // The second flag tells an existing point (true) from the point a click would add (false,
        // below).
        readout = { true, true, at.x, at.y, readout.colour, ChopAutomationCurve::formatPointReadout (lane, point.positionNormalized, point.value) };
    }
    else if (mouseInside && curve.count < AutomationLane::capacity)
    {
        // The point a click would add.
        const auto position = positionAtX (lastMousePosition.x);
        const auto value = valueAt (lastMousePosition.y);
        const auto at = pointPosition (position, value);
        readout = { true, false, at.x, at.y, readout.colour, ChopAutomationCurve::formatPointReadout (lane, position, value) };
    }

    hoverLayer.setReadout (readout);
}

void ChopAutomationMiniGraph::updateHintText()
{
    // A hover index of -1 also ends up here, as does one beyond the current count.
    if (! juce::isPositiveAndBelow (hoverIndex, std::min (curve.count, AutomationLane::capacity)))
    {
        context.hint().set (ChopAutomationCurve::emptySpaceHint (lane, chop.entry.snapAutomationPoints));
        return;
    }

    const auto& point = curve.points[(size_t) hoverIndex];
    context.hint().set (ChopAutomationCurve::pointHint (lane, point.positionNormalized, point.value));
}

void ChopAutomationMiniGraph::updateDragHintText()
{
    if (! juce::isPositiveAndBelow (dragIndex, std::min (curve.count, AutomationLane::capacity)))
        return;

    const auto& point = curve.points[(size_t) dragIndex];
    context.hint().set (ChopAutomationCurve::pointHint (lane, point.positionNormalized, point.value));
}

//==============================================================================
// Pointer

void ChopAutomationMiniGraph::mouseMove (const juce::MouseEvent& e)
{
    mouseInside = true;
    lastMousePosition = e.position;
    const auto before = hoverIndex;
    refreshHover (e.position);

    // The hint depends on the hovered point alone, while the readout also follows the pointer over
    // empty space, so it is considered on every move.
    if (hoverIndex != before)
        updateHintText();

    if (takeReadoutTurn (hoverIndex != before))
        updateReadout();
}

void ChopAutomationMiniGraph::mouseEnter (const juce::MouseEvent& e)
{
    mouseInside = true;
    lastMousePosition = e.position;
    refreshHover (e.position);
    updateHintText();
    updateReadout();
}

void ChopAutomationMiniGraph::mouseExit (const juce::MouseEvent&)
{
    mouseInside = false;
    hoverIndex = -1;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    updateReadout();

    // During a drag the hint describes the dragged point, so it stays when the pointer leaves the
    // graph.
    if (dragIndex < 0)
        context.hint().set ({});
}

void ChopAutomationMiniGraph::mouseDown (const juce::MouseEvent& e)
{
    if (savedChopIndex < 0)
        return;

    const auto i = findPointAt (e.position);

    // This branch returns whether or not a point went, so a right-click or Ctrl-click on empty
    // space or an end point never adds one or starts a drag.
    if (e.mods.isPopupMenu() || e.mods.isCtrlDown())
    {
        if (ChopAutomationCurve::removeInnerPoint (curve, i))
        {
            commit();
            contentLayer.repaint();
            // The points after the removed one have moved down an index, so the hover must be
            // found again.
            refreshHover (e.position);
            updateReadout();
        }

        return;
    }

    // Copied before insertPoint runs, so a point added by a plain click counts as a change when
    // the gesture ends. Pressing an existing point and releasing it unmoved leaves the two equal.
    dragStartCurve = curve;
    dragIndex = i >= 0 ? i : ChopAutomationCurve::insertPoint (curve, positionAtX (e.position.x), valueAt (e.position.y));

    // The insertion was refused, so the curve is unchanged and no drag begins.
    if (dragIndex < 0)
        return;

    updateDragHintText();
    contentLayer.repaint();
    updateReadout();
}

void ChopAutomationMiniGraph::mouseDrag (const juce::MouseEvent& e)
{
    if (dragIndex < 0)
        return;

    // Kept current because finishDrag tests the hover at this position and not at the one it is
    // given.
    lastMousePosition = e.position;
    ChopAutomationCurve::movePoint (curve, dragIndex, positionAtX (e.position.x), valueAt (e.position.y));
    updateDragHintText();
    contentLayer.repaint();
    updateReadout();
}

void ChopAutomationMiniGraph::finishDrag (juce::Point<float>)
{
    // Cleared first, so isDragging() is already false when the commit runs.
    dragIndex = -1;

    if (! automationLanesEqual (curve, dragStartCurve))
        commit();

    refreshHover (lastMousePosition);
}

void ChopAutomationMiniGraph::commit()
{
    // Writes the whole lane, not the single point that changed.
    context.commands.savedChopEdits.setSavedChopAutomationLane (trackIndex, savedChopIndex, lane, curve);
}

//==============================================================================
// Drawing

void ChopAutomationMiniGraph::paintContent (juce::Graphics& g)
{
    if (savedChopIndex < 0)
        return;

    const auto w = plot().getWidth();
    // Drawn first, so the grid, zero line and curve lie on top of the waveform.
    drawChopWaveformColumns (g, peaks.peaks, chop.envelope, UiPalette::peach, { inset, inset }, { w, plot().getHeight() }, chop.seconds,
                             chop.defaultFadeOutSeconds, 0.08f, 0.22f);

    if (chop.entry.snapAutomationPoints)
        paintGrid (g);

    if (w > 0.0f)
    {
        g.setColour (juce::Colour (0x26ffffff));
        // Truncating y to a whole pixel keeps the 1 px line sharp instead of spreading it over two
        // rows.
        g.fillRect (inset, (float) (int) pointPosition (0.0f, 0.0f).y, w, 1.0f);
    }

    const auto colour = ChopAutomationCurve::laneColour (lane);
    const auto count = std::min (curve.count, AutomationLane::capacity);

    // A line needs two points; the dots below are drawn for a single one as well.
    if (count > 1)
    {
        juce::Path path;

        for (int i = 0; i < count; ++i)
        {
            const auto at = pointPosition (curve.points[(size_t) i].positionNormalized, curve.points[(size_t) i].value);
            i == 0 ? path.startNewSubPath (at) : path.lineTo (at);
        }

        g.setColour (colour.withAlpha ((juce::uint8) 0xe6));
        g.strokePath (path, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    for (int i = 0; i < count; ++i)
    {
        const auto at = pointPosition (curve.points[(size_t) i].positionNormalized, curve.points[(size_t) i].value);
        g.setColour (i == dragIndex ? juce::Colours::white : colour);
        g.fillEllipse (at.x - 3.5f, at.y - 3.5f, 7.0f, 7.0f);
    }
}

// Lines at a step that keeps them at least 8 px apart; labels on every other one, zero among them.
void ChopAutomationMiniGraph::paintGrid (juce::Graphics& g)
{
    const auto r = range();
    const auto w = plot().getWidth();
    const auto step = ChopAutomationCurve::gridStep (r, plot().getHeight());

    g.setFont (font.withHeight (9.0f));

    // Counts lines in multiples of the step, so zero is on the grid whenever it is in the range.
    // For -12 to 12 over 60 px the step is 5 and i runs from -2 to 2, giving lines at -10, -5, 0,
    // 5 and 10.
    for (auto i = (int) std::ceil (r.minValue / step); i <= (int) std::floor (r.maxValue / step); ++i)
    {
        const auto value = (float) i * step;
        const auto y = pointPosition (0.0f, value).y;

        // paintContent draws the zero line itself, brighter, so only its label is written here.
        if (i != 0 && w > 0.0f)
        {
            g.setColour (juce::Colour (0x12ffffff));
            g.fillRect (inset, (float) (int) y, w, 1.0f);
        }

        // Labels are 11 px high and lines may be only 8 px apart, so only even multiples get one:
        // -10, 0 and +10 in the example above.
        if (i % 2 != 0)
            continue;

        g.setColour (juce::Colour (0x73ffffff));
        g.drawText (gridLabel (value), juce::Rectangle<float> (inset, y - 5.5f, 24.0f, 11.0f), juce::Justification::centredLeft, false);
    }
}
