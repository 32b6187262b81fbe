/*
 * Keeps a saved chop's graph current through three stacked layers: content, playheads and hover
 * readout. A timed refresh reloads the chop when the track's revision changes, then updates peaks
 * and playheads. Subclasses supply the plot, the drawing and the drag, and this class decides when
 * to call them. They must retarget the view before refresh does any work.
 */
#include "ChopGraphView.h"

#include "ChopGraphPlate.h"

ChopGraphView::ChopGraphView (const ViewContext& viewContext, UiClock& uiClock, const juce::String& componentId)
    : context (viewContext), clock (uiClock)
{
    setComponentID (componentId);
    addAndMakeVisible (contentLayer);
    addAndMakeVisible (playheadLayer);
    addAndMakeVisible (hoverLayer);
    ticks = context.tick.subscribe (*this, refreshHz, [this] { refresh(); });
}

ChopGraphView::~ChopGraphView()
{
    // The callback holds this, so the subscription ends before the members it uses are destroyed.
    ticks.reset();
}

void ChopGraphView::retarget (int track, int index)
{
    trackIndex = track;
    savedChopIndex = index;
    // Noted before loading, so that the next refresh does not load the same revision again.
    lastSavedChopsRevision = ChopGraphChop::revision (context, track);
    playheads = noChopGraphPlayheads();
    // Loading comes first, because the peaks depend on the chop's range and direction.
    reload();
    refreshPeaks();
    placePlayheads();
}

void ChopGraphView::loadChop()
{
    chop = ChopGraphChop::load (context, trackIndex, savedChopIndex);
}

void ChopGraphView::refresh()
{
    if (savedChopIndex < 0)
        return;

    if (const auto revision = ChopGraphChop::revision (context, trackIndex); revision != lastSavedChopsRevision)
    {
        lastSavedChopsRevision = revision;

        if (! isDragging())
            reload();
    }

    refreshPeaks();
    playheads = collectChopPlayheads (context, trackIndex, savedChopIndex, chop.startPercent(), chop.endPercent(), chop.reversed());
    placePlayheads();
}

void ChopGraphView::refreshPeaks()
{
    if (updateChopPeaksCache (peaks, context, trackIndex, savedChopIndex, chop.reversed(), (int) plot().getWidth(),
                              chop.startPercent(), chop.endPercent(), isDragging()))
        contentLayer.repaint();
}

void ChopGraphView::placePlayheads()
{
    const auto area = plot();
    playheadLayer.setPlayheads (playheads, area.getPosition(), { area.getWidth(), area.getHeight() });
}

bool ChopGraphView::takeReadoutTurn (bool hoverChanged)
{
    const auto now = clock.nowMilliseconds();

    // At most one readout per 10 ms unless the hovered item changed.
    if (! hoverChanged && now - lastReadoutTime < 10.0)
        return false;

    lastReadoutTime = now;
    return true;
}

void ChopGraphView::paint (juce::Graphics& g)
{
    paintChopGraphPlate (g, getLocalBounds());
}

void ChopGraphView::resized()
{
    for (auto* layer : { static_cast<juce::Component*> (&contentLayer), static_cast<juce::Component*> (&playheadLayer),
                         static_cast<juce::Component*> (&hoverLayer) })
        layer->setBounds (getLocalBounds());

    // The peaks depend on the plot's width, and the playheads and readout on its geometry, so all
    // three follow a resize.
    refreshPeaks();
    placePlayheads();
    updateReadout();
}

void ChopGraphView::mouseUp (const juce::MouseEvent& e)
{
    if (! isDragging())
        return;

    // Must come before the hint and readout, which use the hover state it leaves behind.
    finishDrag (e.position);

    if (mouseInside)
        updateHintText();
    else
        context.hint().set ({});

    contentLayer.repaint();
    updateReadout();
}
