/*
 * Keeps a working copy of the shown track's effects rack and drives the slot row, detail controls,
 * graphs and picker from it. A regular poll replaces the copy when the active page or the rack's
 * revision changes. Edits travel the other way, through the rack commands, either as single
 * commits or as live edits that span a gesture. After its own edits the section records the
 * resulting revision, so the poll does not take them for outside changes. Before the copy is
 * replaced, gestures in progress are closed against the rack they began on.
 */
#include "EffectsRackSection.h"

#include "core/EffectRegistry.h"
#include "ui/widgets/EmbeddedTypefaces.h"
#include "ui/widgets/UiPalette.h"

#include <algorithm>

namespace
{
    // Shared by paint and titleWidth, so the width handed to the detail controls' layout is that
    // of the title as drawn.
    constexpr float titleHeight = 19.0f;
    const juce::String editEffectName { "Edit Effect" };
}

EffectsRackSection::EffectsRackSection (const ViewContext& viewContext)
    : context (viewContext),
      font (EmbeddedTypefaces::options (EmbeddedTypeface::sofiaSansRegular).withHeight (14.0f).toFont())
{
    buildSlots();
    addAndMakeVisible (addTile);
    detailControls = std::make_unique<RackDetailControls> (*this, font, detailCallbacks());
    buildGraphs();
    buildPicker();

    // The first poll can refresh the slots, detail controls, graphs and picker, so it must follow
    // all the build steps. Calling it here also fills the view without waiting for a tick.
    poll();
    ticks = context.tick.subscribe (*this, refreshHz, [this] { poll(); });
}

EffectsRackSection::~EffectsRackSection()
{
    // Stopping the ticks first keeps a poll from running during teardown. A wheel run still
    // waiting for its rest is then closed, so its live edit is not left open.
    ticks.reset();
    endWheelRun();
    pickerViewport.setViewedComponent (nullptr, false);
}

void EffectsRackSection::buildSlots()
{
    for (int type = 0; type < EffectRegistry::numTypes; ++type)
    {
        // Every type gets a slot up front, hidden at first. Later refreshes only change
        // visibility, marks and bounds, so a slot is never created or destroyed while the mouse is
        // on it.
        slots[(size_t) type] = std::make_unique<EffectSlotComponent> (*this, type);
        addChildComponent (*slots[(size_t) type]);
    }
}

void EffectsRackSection::buildPicker()
{
    pickerContent.onTileClicked = [this] (int type) { toggleShown (type); };
    pickerContent.onTileHovered = [this] (int type, bool entered)
    {
        showHint (entered ? EffectRegistry::getName (type) + ": " + EffectRegistry::getDescription (type) + " (click to add or remove)"
                          : juce::String());
    };

    // The false leaves ownership with this section: pickerContent is a member, and the viewport
    // must not delete it.
    pickerViewport.setViewedComponent (&pickerContent, false);
    pickerViewport.setScrollBarsShown (true, false);
    pickerViewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, UiPalette::peach.withAlpha (0.45f));
    addChildComponent (pickerViewport);
}

void EffectsRackSection::buildGraphs()
{
    delayCutGraph = std::make_unique<CutGraph> (CutGraph::delay, graphEdits());
    reverbCutGraph = std::make_unique<CutGraph> (CutGraph::reverb, graphEdits());
    eqCurve = std::make_unique<EqCurveDisplay> (graphEdits(), [this] (int band) { selectEqBand (band); });

    activityGraph = std::make_unique<CompressorActivityGraph> (context.status.compressorMeterRings, context.tick, font,
                                                               [this] (const juce::String& text) { showHint (text); });

    for (auto* graph : graphs())
        addChildComponent (graph);
}

// The pointers are valid only once buildGraphs has created the four graphs held by pointer.
std::array<juce::Component*, 5> EffectsRackSection::graphs() noexcept
{
    return { &filterCurve, delayCutGraph.get(), reverbCutGraph.get(), eqCurve.get(), activityGraph.get() };
}

RackGraphEdits EffectsRackSection::graphEdits()
{
    RackGraphEdits edits;
    // Returned by reference, so a graph reads the working copy as it stands at the time of the
    // call, including live changes.
    edits.rack = [this]() -> const Model::EffectsRack& { return rackCopy; };
    edits.beginDrag = [this]
    {
        // knobDragStarted sets unchangedIsAStep to true, so the override below has to come after
        // it.
        knobDragStarted (false);
        unchangedIsAStep = false;   // a graph's drag that ends where it began records nothing
    };
    edits.dragTo = [this] (const Model::EffectsRack& rack) { graphDragged (rack); };
    edits.endDrag = [this] { knobDragEnded (false); };
    edits.commit = [this] (const Model::EffectsRack& rack) { commitGraphEdit (rack); };
    edits.showHint = [this] (const juce::String& text) { showHint (text); };
    return edits;
}

void EffectsRackSection::refreshGraphs()
{
    // Hidden graphs receive their inputs too, so a graph is already current when its effect is
    // selected.
    const auto sampleRate = (double) context.status.sampleRate.load();
    filterCurve.setInputs ({ rackCopy.FilterMode, rackCopy.FilterCutoffHz, rackCopy.FilterResonance, sampleRate });
    delayCutGraph->setInputs (rackCopy, sampleRate);
    reverbCutGraph->setInputs (rackCopy, sampleRate);
    eqCurve->setInputs (EqCurveDisplay::Inputs::of (rackCopy, selectedEqBand, sampleRate));
    activityGraph->setInputs ({ trackIndex, rackCopy.CompressorThresholdDb, rackCopy.CompressorMakeupDb, rackCopy.CompressorMix,
                                rackCopy.CompressorEnabled });
}

RackDetailControls::Callbacks EffectsRackSection::detailCallbacks()
{
    RackDetailControls::Callbacks callbacks;
    callbacks.knobDragStarted = [this] (bool byWheel) { knobDragStarted (byWheel); };
    callbacks.knobValueChanged = [this] (const RackPages::Knob& page, float value) { knobValueChanged (page, value); };
    callbacks.knobDragEnded = [this] (bool byWheel) { knobDragEnded (byWheel); };
    callbacks.switchClicked = [this] (const RackPages::Switch& page) { switchClicked (page); };
    // The key is read at the click, not when the callback is built, so the button follows the
    // selection.
    callbacks.enableClicked = [this] { toggleEffect (rackCopy.SelectedEffectKey); };
    callbacks.showHint = [this] (const juce::String& text) { showHint (text); };
    return callbacks;
}

//==============================================================================
bool EffectsRackSection::isVisibleType (const Model::EffectsRack& rack, int type) noexcept
{
    // The offerable test guards the index: a selection of -1 must be rejected before ShownKeys is
    // read.
    return EffectRegistry::isOfferable (type) && rack.ShownKeys[(size_t) type];
}

// Returns indices into OrderKeys, not effect types, in chain order. If OrderKeys starts 4, 2, 7
// and type 2 is hidden, the result starts 0, 2: the row's second slot stands for chain position 2.
std::vector<int> EffectsRackSection::visiblePositions (const Model::EffectsRack& rack)
{
    std::vector<int> positions;

    for (int p = 0; p < Model::numEffectTypes; ++p)
        if (isVisibleType (rack, rack.OrderKeys[(size_t) p]))
            positions.push_back (p);

    return positions;
}

int EffectsRackSection::getShownCount() const noexcept
{
    return (int) std::count (rackCopy.ShownKeys.begin(), rackCopy.ShownKeys.end(), true);
}

void EffectsRackSection::showHint (const juce::String& text)
{
    context.hint().set (text);
}

//==============================================================================
void EffectsRackSection::poll()
{
    // A wheel gives no release, so its run ends after wheelRestPolls polls without a new step.
    // This stands before the early return below because a resting wheel changes neither page nor
    // revision.
    if (wheelRun.active && ++wheelRun.idlePolls >= wheelRestPolls)
        endWheelRun();

    const auto page = context.session.activePage.load();

    // The page is compared first because trackIndex still belongs to the last page seen; its
    // revision means something only while the page is unchanged.
    if (page == lastSeenPage && context.session.getTrack (trackIndex).effectsRack.get().revision == lastSeenRevision)
        return;

    // What was under way belongs to the rack it began on.
    endSlotDrag (false);
    // Finishing an edit passes rackCopy to endLiveEdit, so it must happen before the copy and
    // trackIndex are replaced. Closing a wheel run also clears knobDragActive, which leaves the
    // test below to catch a pointer drag only.
    endWheelRun();

    if (knobDragActive)
        finishKnobEdit();

    // finishKnobEdit may have stored a revision for the previous track, so the page, track, copy
    // and revision are all taken afresh here, in that order.
    lastSeenPage = page;
    trackIndex = SessionModel::trackShownOnPage (page);
    rackCopy = context.session.getTrack (trackIndex).effectsRack.get();
    lastSeenRevision = rackCopy.revision;
    updateDetailControls();
}

void EffectsRackSection::repairSelection()
{
    // Only the copy: the model keeps its stored selection until the rack is next edited.
    if (isVisibleType (rackCopy, rackCopy.SelectedEffectKey))
        return;

    // Falls back to the first shown effect in chain order, or to -1 when none is shown.
    const auto positions = visiblePositions (rackCopy);
    rackCopy.SelectedEffectKey = positions.empty() ? -1 : rackCopy.OrderKeys[(size_t) positions.front()];
}

void EffectsRackSection::updateDetailControls()
{
    // Must run first: the selected marks, the detail page and the choice of graph below all read
    // the selected key.
    repairSelection();

    for (int type = 0; type < EffectRegistry::numTypes; ++type)
    {
        auto& slot = *slots[(size_t) type];
        const auto* enabled = rackCopy.getEnabledFlag (type);
        slot.setEnabledMark (enabled != nullptr && *enabled);
        slot.setVisible (isVisibleType (rackCopy, type));
        // While the picker is open no slot is marked, matching shownEffect, which reports -1 then.
        slot.setSelectedMark (! pickerOpen && type == rackCopy.SelectedEffectKey);
    }

    addTile.setOpenMark (pickerOpen);
    layoutSlots();

    const auto shown = shownEffect();
    detailControls->refresh (rackCopy, shown, selectedEqBand);
    filterCurve.setVisible (shown == Model::effectFilter);
    delayCutGraph->setVisible (shown == Model::effectDelay);
    reverbCutGraph->setVisible (shown == Model::effectReverb);
    eqCurve->setVisible (shown == Model::effectEq);
    activityGraph->setVisible (shown == Model::effectCompressor);
    refreshGraphs();
    pickerViewport.setVisible (pickerOpen);

    if (pickerOpen)
        refreshPicker();

    repaint();
}

// The -1 stands for no effect page, so opening the picker hides the graphs without touching the
// stored selection.
int EffectsRackSection::shownEffect() const noexcept
{
    return pickerOpen ? -1 : rackCopy.SelectedEffectKey;
}

void EffectsRackSection::refreshPicker()
{
    pickerContent.setHeadingFont (font);
    // At the limit only tiles of shown effects stay enabled, so one can still be removed to make
    // room. toggleShown applies the same limit to the click itself.
    const auto belowLimit = getShownCount() < shownLimit;

    for (int type = 0; type < EffectRegistry::numTypes; ++type)
    {
        if (auto* tile = pickerContent.getTile (type))
        {
            const auto shown = rackCopy.ShownKeys[(size_t) type];
            RackDetailControls::setLit (*tile, shown);
            tile->setEnabled (shown || belowLimit);
        }
    }

    pickerContent.repaint();
}

//==============================================================================
void EffectsRackSection::adoptCommittedRack (const Model::EffectsRack& rack)
{
    // The commit has already gone to the model, so this reads the revision it left there. Without
    // it the next poll would see a difference and copy the rack again, ending any gesture begun
    // meanwhile.
    lastSeenRevision = context.session.getTrack (trackIndex).effectsRack.get().revision;
    rackCopy = rack;
    updateDetailControls();
}

void EffectsRackSection::selectEffect (int type)
{
    // Closes a wheel run before the rack is touched, so its live edit ends as a step of its own.
    // The other edits here start the same way.
    endWheelRun();
    const auto wasOpen = std::exchange (pickerOpen, false);

    // Selecting the current effect sends no command; it only needs a refresh if that click closed
    // the picker.
    if (type != rackCopy.SelectedEffectKey)
    {
        context.commands.rack.selectEffect (trackIndex, type);
        rackCopy.SelectedEffectKey = type;
        adoptCommittedRack (rackCopy);
    }
    else if (wasOpen)
    {
        updateDetailControls();
    }
}

void EffectsRackSection::toggleEffect (int type)
{
    endWheelRun();
    // The change is made on a local copy, and rackCopy takes it over only after the commit. A type
    // without an enabled flag gives null and changes nothing.
    auto rack = rackCopy;

    if (auto* enabled = rack.getEnabledFlag (type))
    {
        *enabled = ! *enabled;
        context.commands.rack.commit (trackIndex, rack, "Toggle " + EffectRegistry::getName (type));
        adoptCommittedRack (rack);
    }
}

void EffectsRackSection::togglePicker()
{
    // Whether the picker is open is view state: nothing is committed and the rack's revision does
    // not move.
    pickerOpen = ! pickerOpen;
    updateDetailControls();
}

void EffectsRackSection::selectEqBand (int band)
{
    // The band is also view state, kept outside the rack. Knobs, switches and the EQ graph all
    // receive it, so it is clamped here before being passed on.
    selectedEqBand = juce::jlimit (RackPages::lowBand, RackPages::highBand, band);
    updateDetailControls();
}

void EffectsRackSection::toggleShown (int type)
{
    endWheelRun();
    if (! EffectRegistry::isOfferable (type))
        return;

    auto rack = rackCopy;
    // Refers into the local copy, so assigning it changes the rack to be committed, while
    // getShownCount still counts the unedited one. Only this flag changes: a hidden effect keeps
    // its place in OrderKeys and its settings. If it was selected, the refresh after the commit
    // picks another.
    auto& shown = rack.ShownKeys[(size_t) type];
    juce::String name;

    if (shown)
    {
        shown = false;
        name = "Hide ";
    }
    else if (getShownCount() >= shownLimit)
    {
        return;
    }
    else
    {
        shown = true;
        name = "Show ";
    }

    context.commands.rack.commit (trackIndex, rack, name + EffectRegistry::getName (type));
    adoptCommittedRack (rack);
}

void EffectsRackSection::switchClicked (const RackPages::Switch& page)
{
    endWheelRun();
    auto rack = rackCopy;
    RackPages::applySwitch (page, rack, selectedEqBand);
    context.commands.rack.commit (trackIndex, rack, page.undoName);
    adoptCommittedRack (rack);
}

//==============================================================================
void EffectsRackSection::knobDragStarted (bool byWheel)
{
    // Further wheel steps join the open run and only restart its rest count, so a burst of steps
    // becomes one live edit instead of one per step.
    if (byWheel && wheelRun.active)
    {
        wheelRun.idlePolls = 0;
        return;
    }

    // A pointer drag that starts during a wheel run closes the run first, so two live edits never
    // overlap.
    endWheelRun();
    knobDragActive = true;
    // The default for knobs; a graph's beginDrag changes it to false straight after this call.
    unchangedIsAStep = true;
    wheelRun.active = byWheel;
    context.commands.rack.beginLiveEdit (trackIndex);
}

void EffectsRackSection::knobValueChanged (const RackPages::Knob& page, float value)
{
    // A change outside a gesture is a gesture of its own.
    const auto single = ! knobDragActive;

    // Opening and closing a gesture around the single change sends it through the same
    // beginLiveEdit, storeLive and endLiveEdit sequence as a drag.
    if (single)
        knobDragStarted (false);

    RackPages::applyKnob (page, rackCopy, value, selectedEqBand);
    storeLive();

    if (single)
        knobDragEnded (false);
}

void EffectsRackSection::storeLive()
{
    context.commands.rack.storeLive (rackCopy);
    // Taken after each live store; otherwise the next poll would read the drag's own change as an
    // outside one and end the drag.
    lastSeenRevision = context.session.getTrack (trackIndex).effectsRack.get().revision;
    refreshGraphs();
}

void EffectsRackSection::graphDragged (const Model::EffectsRack& rack)
{
    // A drag the poll ended (an undo or a load meanwhile) moves nothing more.
    if (! knobDragActive)
        return;

    // The graph passes a whole rack, so it replaces the working copy before the controls and the
    // store read it.
    rackCopy = rack;
    detailControls->refresh (rackCopy, shownEffect(), selectedEqBand);   // the gain knob follows the handle
    storeLive();
}

void EffectsRackSection::commitGraphEdit (const Model::EffectsRack& rack)
{
    endWheelRun();

    // The view adopts the rack only when commit reports true; otherwise the working copy stays as
    // it was.
    if (context.commands.rack.commit (trackIndex, rack, editEffectName, false))
        adoptCommittedRack (rack);
}

void EffectsRackSection::knobDragEnded (bool byWheel)
{
    // The end of a wheel step does not close the edit; it restarts the rest count, and the poll
    // closes the run later.
    if (byWheel)
        wheelRun.idlePolls = 0;
    else
        finishKnobEdit();
}

void EffectsRackSection::endWheelRun()
{
    // Does nothing without an active run, so callers need no check. The run is cleared before
    // finishing, so it cannot be finished twice.
    if (std::exchange (wheelRun, WheelRun{}).active)
        finishKnobEdit();
}

void EffectsRackSection::finishKnobEdit()
{
    knobDragActive = false;
    // Passes the final rack, and unchangedIsAStep says whether a gesture that changed nothing
    // still counts as a step. The revision is read again afterwards because ending the edit may
    // move it.
    context.commands.rack.endLiveEdit (rackCopy, editEffectName, unchangedIsAStep);
    lastSeenRevision = context.session.getTrack (trackIndex).effectsRack.get().revision;
}

//==============================================================================
int EffectsRackSection::getSlotPitch() const noexcept
{
    // A stored rack may show more than the row's eleven; the row then narrows so "+ Add" stays in it.
    const auto tiles = (int) visiblePositions (rackCopy).size() + 1;
    // The last tile needs no gap after it, so n tiles take n * pitch less one gap; adding the gap
    // to the width before dividing gives the widest pitch that fits. The result stays between 8
    // and slotPitch, and a section without a width yet uses the full pitch.
    return getWidth() <= 0 ? slotPitch : juce::jlimit (8, slotPitch, (getWidth() + slotPitch - slotWidth) / tiles);
}

void EffectsRackSection::layoutSlots()
{
    // The slots stay put while one is dragged; the feedback shows where it would go.
    if (drag.active)
        return;

    const auto pitch = getSlotPitch();
    const auto positions = visiblePositions (rackCopy);
    // Only the slots narrow; the gap between them stays slotPitch - slotWidth.
    const auto width = pitch - (slotPitch - slotWidth);

    // The index i counts shown slots, so hidden effects leave no hole in the row. Their slots keep
    // old bounds, which are set again once they are shown.
    for (size_t i = 0; i < positions.size(); ++i)
        slots[(size_t) rackCopy.OrderKeys[(size_t) positions[i]]]->setBounds ((int) i * pitch, 0, width, rowHeight);

    addTile.setBounds ((int) positions.size() * pitch, 0, width, rowHeight);
}

void EffectsRackSection::beginSlotDrag (int type)
{
    endWheelRun();
    const auto positions = visiblePositions (rackCopy);
    // Two lookups are needed: first the type's place in the whole chain, then that place's index
    // among the shown ones, which is the slot in the row.
    const auto orderIndex = (int) std::distance (rackCopy.OrderKeys.begin(),
                                                 std::find (rackCopy.OrderKeys.begin(), rackCopy.OrderKeys.end(), type));
    const auto slot = (int) std::distance (positions.begin(), std::find (positions.begin(), positions.end(), orderIndex));

    drag = { true, type, orderIndex, slot, (float) (slot * getSlotPitch() + slotWidth / 2) };
    showHint ("Drop to reorder " + EffectRegistry::getName (type) + " in the chain");
    repaint();
}

void EffectsRackSection::moveSlotDrag (float x)
{
    drag.x = x;
    repaint();
}

int EffectsRackSection::getDropTarget() const noexcept
{
    const auto count = (int) visiblePositions (rackCopy).size();
    // The target is the slot cell under the pointer: at 2.5 pitches it is slot 2. A pointer left
    // of the row gives 0, and one over the add tile or beyond gives the last shown slot.
    return juce::jlimit (0, juce::jmax (count - 1, 0), (int) (drag.x / (float) getSlotPitch()));
}

void EffectsRackSection::endSlotDrag (bool commit)
{
    if (! drag.active)
        return;

    // The target depends on drag.x, so it is worked out before the drag is reset. The reset in
    // turn must come before layoutSlots, which returns early while a drag is active.
    const auto target = getDropTarget();
    const auto ended = std::exchange (drag, SlotDrag{});
    showHint ({});

    if (! commit || target == ended.sourceSlot)
    {
        // Layout was held back during the drag, so it is caught up here even though the order
        // stays the same.
        layoutSlots();
        repaint();
        return;
    }

    // Only the shown types change places, among the positions they already hold.
    const auto positions = visiblePositions (rackCopy);
    std::vector<int> types;

    for (auto p : positions)
        types.push_back (rackCopy.OrderKeys[(size_t) p]);

    // Removing first makes target the final slot in both directions. With A B C D, moving slot 0
    // to 2 gives B C A D, and moving slot 3 to 1 gives A D B C.
    types.erase (types.begin() + ended.sourceSlot);
    types.insert (types.begin() + target, ended.type);

    auto rack = rackCopy;

    // Hidden types keep their chain positions. With OrderKeys 4, 2, 7, 5 and type 2 hidden, the
    // positions are 0, 2, 3; moving type 4 to the last slot writes 7, 5, 4 there, giving 7, 2, 5,
    // 4.
    for (size_t k = 0; k < positions.size(); ++k)
        rack.OrderKeys[(size_t) positions[k]] = types[k];

    context.commands.rack.commit (trackIndex, rack, "Reorder Effects");
    adoptCommittedRack (rack);
}

//==============================================================================
int EffectsRackSection::titleWidth (int effectType) const
{
    return juce::roundToInt (font.withHeight (titleHeight).getStringWidthFloat (EffectRegistry::getName (effectType)));
}

juce::String EffectsRackSection::getTitle() const
{
    if (pickerOpen)
        return "Add or Remove Effects (" + juce::String (getShownCount()) + " of " + juce::String (shownLimit) + ")";

    // After the selection repair, a key of -1 means that no effect is shown, and the lookup then
    // falls through to the prompt below.
    if (EffectRegistry::find (rackCopy.SelectedEffectKey) != nullptr)
        return EffectRegistry::getName (rackCopy.SelectedEffectKey);

    return "No effects. Click + Add to start";
}

void EffectsRackSection::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();

    g.setColour (juce::Colour (0xcc1b1916));
    g.fillRoundedRectangle (0.0f, frameTop, w, 196.0f, 8.0f);
    g.setColour (juce::Colour (0xff332f2a));
    // The half-pixel inset keeps the one-pixel outline inside the filled frame instead of
    // straddling its edge.
    g.drawRoundedRectangle (0.5f, frameTop + 0.5f, juce::jmax (w - 1.0f, 0.0f), 195.0f, 8.0f, 1.0f);

    g.setColour (UiPalette::cream);
    g.setFont (font.withHeight (titleHeight));
    g.drawText (getTitle(), juce::Rectangle<float> (16.0f, 52.0f, w - 32.0f, 22.0f), juce::Justification::centredLeft, true);

    if (shownEffect() == Model::effectEq)
    {
        g.setColour (UiPalette::cream.withAlpha ((juce::uint8) 0x99));
        g.setFont (font.withHeight (12.0f));
        g.drawText (getEqBandLabel(), juce::Rectangle<float> (140.0f, 52.0f, 92.0f, 22.0f), juce::Justification::centredRight, false);
    }
}

juce::String EffectsRackSection::getEqBandLabel() const
{
    if (selectedEqBand <= RackPages::lowBand)  return "LOW BAND";
    if (selectedEqBand >= RackPages::highBand) return "HIGH BAND";
    // Inner bands are numbered from one, so index 2 reads "BAND 3".
    return "BAND " + juce::String (selectedEqBand + 1);
}

// The slots are children and would cover anything drawn in paint, so the drag feedback is drawn
// here: the source slot darkened, then the drop mark, then the ghost with the effect's short name.
void EffectsRackSection::paintOverChildren (juce::Graphics& g)
{
    if (! drag.active)
        return;

    const auto pitch = (float) getSlotPitch();
    const auto width = pitch - (float) (slotPitch - slotWidth);

    g.setColour (juce::Colour (0x73000000));
    g.fillRoundedRectangle ((float) drag.sourceSlot * pitch, 0.0f, width, 30.75f, 3.0f);

    g.setColour (UiPalette::gold);
    // The mark is 3 pixels wide and centred 3 pixels left of the target slot's edge.
    g.fillRect ((float) getDropTarget() * pitch - 3.0f - 1.5f, -4.0f, 3.0f, 38.75f);

    // The ghost is centred on the pointer but kept within the section. The inner jmax keeps the
    // upper limit from going below zero when the section is narrower than a slot.
    const auto ghostX = juce::jlimit (0.0f, juce::jmax ((float) getWidth() - width, 0.0f), drag.x - width / 2.0f);
    g.setColour (UiPalette::peach.withAlpha ((juce::uint8) 0xbf));
    g.fillRoundedRectangle (ghostX, 0.0f, width, 30.75f, 3.0f);
    g.setColour (juce::Colour (0xccffffff));
    g.drawRoundedRectangle (ghostX, 0.0f, width, 30.75f, 3.0f, 1.5f);

    g.setColour (UiPalette::controlTrack);
    g.setFont (font.withHeight (14.0f));
    g.drawText (EffectRegistry::getShortName (drag.type), juce::Rectangle<int> (juce::roundToInt (ghostX), 0, (int) width, 31),
                juce::Justification::centred, true);
}

void EffectsRackSection::resized()
{
    layoutSlots();
    detailControls->layOut (getWidth(), rackCopy, [this] (int effectType) { return titleWidth (effectType); });
    // The graphs share one rectangle, placed from the right edge; updateDetailControls makes at
    // most one of them visible.
    for (auto* graph : graphs())
        graph->setBounds (getWidth() - graphInset, graphY, graphWidth, graphHeight);
    layoutPicker();
}

void EffectsRackSection::layoutPicker()
{
    pickerViewport.setBounds (12, 80, getWidth() - 24, 148);
    // Room for the scroll bar is always set aside, so the column count does not depend on whether
    // the bar is showing.
    const auto width = juce::jmax (120, pickerViewport.getWidth() - pickerViewport.getScrollBarThickness());
    // Measures without placing, then sizes the content. A changed size triggers its resized, which
    // places the tiles for that same width. The content is at least as tall as the viewport.
    pickerContent.setSize (width, juce::jmax (pickerViewport.getHeight(), pickerContent.layoutTiles (width, false)));
}
