/*
 * Shows a saved chop's envelope over its waveform and lets the pointer reshape it through four
 * handles. Hit testing, drawing and readouts all read one working copy of the envelope, so a drag
 * shows at once while the stored chop stays as it was. A press records the envelope and the
 * handle's value, and a move computes the new envelope from that record, not from the previous
 * move. The base class's mouseUp then calls finishDrag, which hands a changed envelope to the edit
 * commands. Loading a chop replaces the working copy.
 */
#include "ChopEnvelopeGraph.h"

#include "ChopEnvelopeGain.h"
#include "ChopEnvelopeHandles.h"
#include "ChopWaveformColumns.h"

#include "ui/widgets/UiPalette.h"

#include <cmath>

namespace
{
    // Reach of a handle in pixels, wider than the 4 pixel radius it is drawn with.
    constexpr float handleRadius = 9.0f;
}

ChopEnvelopeGraph::ChopEnvelopeGraph (const ViewContext& viewContext, UiClock& uiClock)
    : ChopGraphView (viewContext, uiClock, "chopEnvelopeGraph")
{
}

//==============================================================================
// Geometry

juce::Rectangle<float> ChopEnvelopeGraph::plot() const noexcept
{
    // Both sizes stop at 0, so a tiny component gives an empty plot, not a negative one. At 200 by
    // 100 the plot is 188 wide and 100 - 14 - 12 = 74 high.
    return { inset, inset, std::max ((float) getWidth() - 2.0f * inset, 0.0f),
             std::max (std::max ((float) getHeight() - fadeStripHeight, 0.0f) - 2.0f * inset, 0.0f) };
}

float ChopEnvelopeGraph::xOf (float seconds) const noexcept
{
    // A chop without length would divide by zero, so its times all fall on the left edge. In a 2 s
    // chop on a 188 pixel plot, 0.5 s lies at 0.25 * 188 + 6 = 53.
    return chop.seconds > 0.0f ? juce::jlimit (0.0f, 1.0f, seconds / chop.seconds) * plot().getWidth() + inset : inset;
}

float ChopEnvelopeGraph::yOf (float level) const noexcept
{
    // Levels use only the upper half: 0 is the centre line, 1 the top. With a plot 74 high, 0.5
    // lies at 6 + 37 - 18.5 = 24.5.
    return inset + plot().getHeight() / 2.0f - juce::jlimit (0.0f, 1.0f, level) * plot().getHeight() / 2.0f;
}

juce::Point<float> ChopEnvelopeGraph::getHandlePosition (int handle) const noexcept
{
    using namespace ChopEnvelopeHandles;

    switch (handle)
    {
        case attack:       return { xOf (envelope.attackSeconds), inset };
        case decaySustain: return { xOf (envelope.attackSeconds + decayHandleSeconds (envelope, chop.seconds)), yOf (envelope.sustainLevel) };
        case release:      return { xOf (chop.seconds - envelope.releaseSeconds), yOf (envelope.sustainLevel) };
        // Takes any other number too, -1 included, so callers check for a handle first.
        default:           return { xOf (chop.seconds - effectiveChopFadeOut (envelope, chop.seconds, chop.defaultFadeOutSeconds)),
                                    (float) getHeight() - 7.0f };
    }
}

int ChopEnvelopeGraph::findHandleAt (juce::Point<float> p) const noexcept
{
    if (savedChopIndex < 0 || chop.seconds <= 0.0f)
        return -1;

    const auto h = (float) getHeight();

    // The strip is tested first and counts as a whole, so a press there grabs the fade out however
    // far its dot is.
    if (p.x >= inset && p.x < plot().getWidth() + inset && p.y >= h - fadeStripHeight && p.y < h)
        return ChopEnvelopeHandles::fadeOut;

    // The nearest within reach; on a tie the later handle (release over decay over attack).
    auto best = -1;
    auto bestDistance = handleRadius;

    for (int handle = ChopEnvelopeHandles::attack; handle <= ChopEnvelopeHandles::release; ++handle)
    {
        const auto distance = getHandlePosition (handle).getDistanceFrom (p);

        if (distance <= bestDistance)
        {
            best = handle;
            bestDistance = distance;
        }
    }

    return best;
}

//==============================================================================
// Loading and refreshing

void ChopEnvelopeGraph::load()
{
    loadChop();
    envelope = chop.envelope;
}

void ChopEnvelopeGraph::showSavedChop (int track, int index)
{
    // The drag and hover end before retarget, whose reload rebuilds the readout from them. An
    // unfinished drag is dropped without an edit, and its mouseUp then finds nothing to finish.
    dragHandle = -1;
    hoverHandle = -1;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    retarget (track, index);
}

void ChopEnvelopeGraph::reload()
{
    // Overwrites the working envelope, so it must not run in the middle of a drag; refresh checks
    // isDragging for this.
    load();
    contentLayer.repaint();
    updateReadout();
}

//==============================================================================
// Hover, readout and hints

juce::String ChopEnvelopeGraph::readoutText (int handle) const
{
    return ChopEnvelopeHandles::formatHandleReadout (handle, envelope, chop.seconds, chop.defaultFadeOutSeconds);
}

void ChopEnvelopeGraph::setHover (int handle)
{
    hoverHandle = handle;
    setMouseCursor (handle >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    contentLayer.repaint();   // the hovered handle is drawn white
}

void ChopEnvelopeGraph::updateHintText()
{
    context.hint().set (hoverHandle >= 0 ? readoutText (hoverHandle) : ChopEnvelopeHandles::idleHint());
}

void ChopEnvelopeGraph::updateReadout()
{
    // The dragged handle wins, because hoverHandle keeps its value from before the press until
    // finishDrag.
    const auto k = dragHandle >= 0 ? dragHandle : hoverHandle;
    ChopGraphReadout readout;

    if (savedChopIndex >= 0 && k >= 0)
    {
        const auto at = getHandlePosition (k);
        readout = { true, true, at.x, at.y, UiPalette::peach, readoutText (k) };
    }

    hoverLayer.setReadout (readout);
}

//==============================================================================
// Pointer

void ChopEnvelopeGraph::mouseMove (const juce::MouseEvent& e)
{
    mouseInside = true;
    const auto h = findHandleAt (e.position);
    const auto changed = h != hoverHandle;

    if (changed)
    {
        setHover (h);
        updateHintText();
    }

    // A change of handle gets its readout at once; other moves are limited by the clock.
    if (takeReadoutTurn (changed))
        updateReadout();
}

void ChopEnvelopeGraph::mouseEnter (const juce::MouseEvent& e)
{
    mouseInside = true;

    if (const auto h = findHandleAt (e.position); h != hoverHandle)
        setHover (h);

    // Set even when the handle is unchanged, since entering over empty plot must still bring up
    // the idle hint.
    updateHintText();
    updateReadout();
}

void ChopEnvelopeGraph::mouseExit (const juce::MouseEvent&)
{
    mouseInside = false;

    if (hoverHandle >= 0)
        setHover (-1);

    updateReadout();

    // A drag keeps its hint outside the graph; mouseUp clears it later because mouseInside is
    // false.
    if (dragHandle < 0)
        context.hint().set ({});
}

void ChopEnvelopeGraph::mouseDown (const juce::MouseEvent& e)
{
    const auto handle = savedChopIndex < 0 ? -1 : findHandleAt (e.position);

    if (handle < 0)
        return;

    dragStartEnvelope = envelope;
    dragHandle = handle;
    dragStartPosition = e.position;
    dragStartValue = ChopEnvelopeHandles::startValue (handle, envelope, chop.seconds, chop.defaultFadeOutSeconds);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    context.hint().set (readoutText (handle));
    contentLayer.repaint();
    updateReadout();
}

void ChopEnvelopeGraph::mouseDrag (const juce::MouseEvent& e)
{
    if (dragHandle < 0)
        return;

    if (chop.seconds > 0.0f)
    {
        const auto h = plot().getHeight();
        // Pixels to seconds: 47 pixels right on a 188 pixel plot of a 2 s chop is 47 * 2 / 188 =
        // 0.5 s. The lower bound of 1 avoids dividing by an empty plot.
        const auto dt = (e.position.x - dragStartPosition.x) * chop.seconds / std::max (plot().getWidth(), 1.0f);
        // Level 0 to 1 covers half the plot's height, hence the factor 2, and y grows downwards,
        // hence the minus. On a height of 74, 18.5 pixels up adds 0.5.
        const auto dLevel = h > 0.0f ? -(e.position.y - dragStartPosition.y) * 2.0f / h : 0.0f;
        // Starting from the press keeps clamping from adding up: a pointer that overshoots a limit
        // and comes back finds the same values again.
        envelope = ChopEnvelopeHandles::drag (dragHandle, dragStartEnvelope, dragStartValue, dt, dLevel, chop.seconds);
    }

    context.hint().set (readoutText (dragHandle));
    contentLayer.repaint();
    updateReadout();
}

void ChopEnvelopeGraph::finishDrag (juce::Point<float> position)
{
    dragHandle = -1;
    // Moves during the drag left the hover alone, so it is found afresh where the button was
    // released.
    hoverHandle = findHandleAt (position);
    setMouseCursor (hoverHandle >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);

    // The command records nothing when the sanitised envelope equals the stored one.
    if (envelope != dragStartEnvelope)
        context.commands.savedChopEdits.setSavedChopEnvelope (trackIndex, savedChopIndex, envelope);
}

//==============================================================================
// Drawing

void ChopEnvelopeGraph::paintContent (juce::Graphics& g)
{
    if (savedChopIndex < 0)
        return;

    const auto ink = UiPalette::peach;
    drawChopWaveformColumns (g, peaks.peaks, envelope, ink, { inset, inset }, { plot().getWidth(), plot().getHeight() }, chop.seconds,
                             chop.defaultFadeOutSeconds, 0.16f, 0.75f);
    paintOutline (g, ink);

    const auto handle = [&] (int h, juce::Point<float> at)
    {
        g.setColour (h == dragHandle || h == hoverHandle ? juce::Colours::white : ink);
        g.fillEllipse (at.x - 4.0f, at.y - 4.0f, 8.0f, 8.0f);
    };

    for (int h = ChopEnvelopeHandles::attack; h <= ChopEnvelopeHandles::release; ++h)
        handle (h, getHandlePosition (h));

    paintFadeStrip (g, ink);

    // The fade handle stays inside the strip.
    const auto xf = getHandlePosition (ChopEnvelopeHandles::fadeOut).x;
    // Only the dot is shifted, not the ramp or the readout. With its radius of 4, centres from 10
    // to width + 2 keep it between the strip's ends at 6 and width + 6.
    handle (ChopEnvelopeHandles::fadeOut, { xf < 10.0f ? 10.0f : std::min (plot().getWidth() + 2.0f, xf), (float) getHeight() - 7.0f });
}

void ChopEnvelopeGraph::paintOutline (juce::Graphics& g, juce::Colour ink)
{
    const auto w = plot().getWidth();

    // The width check also keeps n at 2 or more, so the division by n below holds.
    if (chop.seconds <= 0.0f || w < 2.0f)
        return;

    const auto n = (int) w;
    const auto centre = inset + plot().getHeight() / 2.0f;
    juce::Path upper, lower;

    // One point per pixel with both ends included: a width of 188 gives 189 points, the last at
    // exactly the chop's length.
    for (int i = 0; i <= n; ++i)
    {
        const auto gain = chopEnvelopeGainAt (envelope, chop.seconds, chop.defaultFadeOutSeconds, chop.seconds * (float) i / (float) n);
        const juce::Point<float> top { inset + (float) i, yOf (gain) };
        // Mirrors about the centre: with the centre at 43, a top of 24.5 gives 86 - 24.5 = 61.5.
        const juce::Point<float> bottom { top.x, 2.0f * centre - top.y };
        i == 0 ? upper.startNewSubPath (top) : upper.lineTo (top);
        i == 0 ? lower.startNewSubPath (bottom) : lower.lineTo (bottom);
    }

    const juce::PathStrokeType stroke (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    g.setColour (ink.withAlpha ((juce::uint8) 0xe6));
    g.strokePath (upper, stroke);
    g.setColour (ink.withAlpha ((juce::uint8) 0x73));
    g.strokePath (lower, stroke);
}

void ChopEnvelopeGraph::paintFadeStrip (juce::Graphics& g, juce::Colour ink)
{
    const auto w = plot().getWidth(), h = (float) getHeight();
    g.setColour (juce::Colour (0x14ffffff));
    g.fillRect (inset, h - fadeStripHeight, w, fadeStripHeight);

    if (effectiveChopFadeOut (envelope, chop.seconds, chop.defaultFadeOutSeconds) <= 0.0f)
        return;

    const auto xf = getHandlePosition (ChopEnvelopeHandles::fadeOut).x;
    juce::Path ramp;
    // Full strip height where the fade begins, falling to nothing at the chop's end.
    ramp.addTriangle (xf, h - fadeStripHeight, w + inset, h, xf, h);
    g.setColour (ink.withAlpha ((juce::uint8) 0x59));
    g.fillPath (ramp);
}
