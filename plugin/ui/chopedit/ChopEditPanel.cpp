/*
 * Edits one saved chop of one track. User actions become calls on the explore and savedChopEdits
 * commands, and the panel then reads the outcome back from the model, either straight after the
 * command or in poll, which compares revision counters on a timer. refreshKnobValues loads values
 * into the controls; updateControlVisibility then derives what is shown from the page flags,
 * playback mode, rename flag and explore state. State therefore has to change before these two
 * run, in that order. A negative savedChopIndex means that nothing is being edited.
 */
#include "ChopEditPanel.h"

#include "ChopEditLayout.h"
#include "ChopEditTexts.h"
#include "ChopFlagTiles.h"

#include "commands/ChopOffsets.h"
#include "commands/SavedChopNames.h"
#include "commands/TypedNumber.h"
#include "ui/chopgraph/ChopAutomationCurve.h"
#include "ui/widgets/EmbeddedTypefaces.h"
#include "ui/widgets/UiPalette.h"

#include "BinaryData.h"

#include <cmath>

namespace
{
    constexpr int simple = 0, advance = 1, automation = 2;

    // Writes an on, unavailable or selected flag only when it changes, and repaints its control.
    void setFlag (bool& flag, bool value, juce::Component& control)
    {
        if (flag == value)
            return;

        flag = value;
        control.repaint();
    }

    // Slider listeners are not told, so a refresh is not mistaken for a drag by the user. An
    // unchanged value skips the repaint, as refreshes go through every knob.
    void setKnobQuietly (TavikRotaryKnob& knob, double value)
    {
        if (juce::approximatelyEqual (knob.slider->getValue(), value))
            return;

        knob.slider->setValue (value, juce::dontSendNotification);
        knob.repaint();
    }

    // Writes lastReportedText along with the text so that the two agree, and sends no label
    // notification.
    void setTextQuietly (TextInput& input, const juce::String& text)
    {
        input.lastReportedText = text;
        input.setText (text, juce::dontSendNotification);
    }
}

// The controls are built with this panel, the font and the context, so font and context must
// already exist at that point. Members are initialised in the order of their declaration, whatever
// the order of this list.
ChopEditPanel::ChopEditPanel (const ViewContext& viewContext)
    : context (viewContext),
      labelFont (EmbeddedTypefaces::options (EmbeddedTypeface::sofiaSansRegular).withHeight (14.0f).toFont()),
      emptyLogo (juce::Drawable::createFromImageData (BinaryData::plugin_logo_svg, (size_t) BinaryData::plugin_logo_svgSize)),
      controls (*this, labelFont, context)
{
    setComponentID ("chopEditPanel");
    connectControls();
    updateControlVisibility();
    // Subscribing comes last, since poll uses the controls and the seen values. The callback holds
    // a bare this, so the subscription must not outlive the panel.
    ticks = context.tick.subscribe (*this, refreshHz, [this] { poll(); });
}

ChopEditPanel::~ChopEditPanel()
{
    // Dropped first, so that poll cannot run during the rest of the teardown.
    ticks.reset();

    // Nothing keeps auditioning a chop once its editor is gone.
    if (context.status.explore.active.load())
        context.commands.explore.end();

    // A panel destroyed in the middle of a drag gets no drag end, which would otherwise clear the
    // preview.
    context.commands.explore.clearDragPreview();
}

//==============================================================================
// What is edited

TrackRecord& ChopEditPanel::track() const
{
    // The clamp makes any trackIndex give a track, so callers have only the chop index to check.
    return context.session.getTrack (SessionModel::clampTrack (trackIndex));
}

// The count is cut to the array's capacity before the comparison, so an index that passes is
// inside the array. A negative index fails as well.
bool ChopEditPanel::chopExists() const
{
    const auto& pool = track().savedChops.get();
    return juce::isPositiveAndBelow (savedChopIndex, std::min (pool.count, Model::SavedChops::capacity));
}

// Returns a copy, so changing it does not touch the model. If the chop does not exist, the result
// is a default chop with an empty name, which lets the refresh code run without a special case.
SavedChop ChopEditPanel::editedChop() const
{
    if (chopExists())
        return track().savedChops.get().chops[(size_t) savedChopIndex];

    SavedChop empty;
    empty.setName ("");
    return empty;
}

// Callers take a negative result to mean that this chop is not being explored. It is asked for
// anew each time, whereas shownExploreParameter holds what was last laid out.
int ChopEditPanel::exploredParameter() const noexcept
{
    return context.commands.explore.exploredParameter (trackIndex, savedChopIndex);
}

// The live explored value stands in for the stored one in its own row only; the other rows keep
// showing the chop.
float ChopEditPanel::shownOffset (int parameter) const
{
    if (parameter == exploredParameter())
        return context.status.explore.value.load();

    return ChopOffsets::read (editedChop(), parameter);
}

// Box and knob are both set quietly, so showing a value never leads to another edit.
void ChopEditPanel::showOffset (int parameter, float value)
{
    setTextQuietly (*controls.offsetInputs[(size_t) parameter], ChopEditTexts::offsetText (value));
    setKnobQuietly (*controls.offsetKnobs[(size_t) parameter], value);
}

void ChopEditPanel::showHint (const juce::String& text)
{
    context.hint().set (text);
}

//==============================================================================
// Retargeting and refreshing

void ChopEditPanel::showSavedChop (int track, int index)
{
    auto& explore = context.commands.explore;
    // Called with the new target while the members still name the old one, so an explore that
    // already belongs to the chop about to be shown can continue.
    explore.endUnlessExploring (track, index);
    explore.clearDragPreview();

    // A drag still under way stops publishing previews, which would otherwise carry the new chop's
    // index.
    dragParameter = -1;
    // Cleared before the editor closes: should closing lead to a commit, commitRename finds the
    // flag false and writes nothing to the new target.
    isRenaming = false;
    controls.nameInput->hideEditor (true);
    trackIndex = track;
    savedChopIndex = index;

    // Both counters are noted before the values are read. A change that arrives in between is then
    // still seen as new by the next poll.
    seenSavedChopsRevision = this->track().savedChops.get().revision;
    seenExploreRevision = context.status.explore.changeCounter.load();

    // The graphs keep their own target and must be moved along with the panel. The selected lane
    // and the open page are not reset, so they stay as they were from chop to chop.
    controls.automationGraph->showSavedChop (track, index);
    controls.envelopeGraph->showSavedChop (track, index);
    // Loads playbackMode and the name, on which the layout in the next call depends.
    refreshKnobValues();
    updateControlVisibility();
}

// Looks for changes made elsewhere as well as by this panel: first the saved chops, then the
// explored value, then which parameter is explored, and last the track settings that the tiles
// depend on.
void ChopEditPanel::poll()
{
    if (savedChopIndex < 0)
        return;

    const auto revision = track().savedChops.get().revision;

    // Every change of the track's saved chops, the panel's own edits included, ends an explore,
    // a knob preview and a rename.
    if (revision != seenSavedChopsRevision)
    {
        seenSavedChopsRevision = revision;

        if (context.status.explore.active.load())
            context.commands.explore.end();

        context.commands.explore.clearDragPreview();
        isRenaming = false;
        controls.nameInput->hideEditor (true);
        refreshKnobValues();
        updateControlVisibility();
    }

    const auto exploreRevision = context.status.explore.changeCounter.load();

    // The explored value can change without any action in this panel, so its knob and box follow
    // the counter. The row is updated alone; the stored offsets have not changed.
    if (exploreRevision != seenExploreRevision)
    {
        seenExploreRevision = exploreRevision;

        if (const auto p = exploredParameter(); p >= 0)
            showOffset (p, context.status.explore.value.load());
    }

    // Catches an explore that started or ended elsewhere, by comparing with the parameter for
    // which SAVE and CANCEL were last placed.
    if (exploredParameter() != shownExploreParameter)
        updateControlVisibility();

    // Trigger mode and polyphony belong to the track and are watched apart from the chop revision.
    // They influence which tiles are available.
    if (track().triggerMode.mode.load() != seenTriggerMode || (int) track().polyphony.isPolyphonic.load() != seenPolyphonic)
        updateControlVisibility();
}

// Loads the whole chop into the controls, not just the knobs: name, offsets, flags, mode and page
// buttons. It leaves visibility alone, so a caller that changed the mode, page or rename state
// must call updateControlVisibility next.
void ChopEditPanel::refreshKnobValues()
{
    const auto chop = editedChop();
    chopName = savedChopName (chop);

    // Going through shownOffset keeps a running explore on display instead of overwriting it with
    // the stored value.
    for (int p = 0; p < ChopOffsets::count; ++p)
        showOffset (p, shownOffset (p));

    chopHolds = chop.holdToSustain;
    refreshFlagTiles();

    setFlag (controls.fullRangeButton->filled, chop.fullRangeAutomation, *controls.fullRangeButton);
    refreshClearLaneButton();
    setFlag (controls.envelopeToggle->isOn, envelopePageShown, *controls.envelopeToggle);
    setFlag (controls.settingsToggle->isOn, togglesPageShown, *controls.settingsToggle);

    playbackMode = chop.playbackMode;

    // At most one mode button is filled. An unknown mode fills none, although the rows then lay
    // out as SIMPLE.
    for (int m = simple; m <= automation; ++m)
        setFlag (controls.modeButton (m).filled, playbackMode == m, controls.modeButton (m));

    // The pencil sits behind the name, so it has to move when the name changes.
    layoutNameRow();
    repaint();
}

void ChopEditPanel::refreshFlagTiles()
{
    const auto chop = editedChop();
    const auto mode = track().triggerMode.mode.load();
    // Null is passed only when no chop is selected. An index beyond the saved chops still passes
    // the default chop from editedChop.
    const auto tiles = ChopFlagTiles::of (savedChopIndex >= 0 ? &chop : nullptr, mode, track().polyphony.isPolyphonic.load());

    setFlag (controls.reverseTile->isOn, tiles.reverseOn, *controls.reverseTile);
    setFlag (controls.loopTile->isOn, tiles.loopOn, *controls.loopTile);
    setFlag (controls.overlapTile->isOn, tiles.overlapOn, *controls.overlapTile);
    setFlag (controls.holdTile->isOn, tiles.holdOn, *controls.holdTile);

    // Changes the cursor together with the flag, so an unavailable tile does not look clickable.
    // Reverse is not among the tiles handled here.
    const auto availability = [] (ChopEditSettingTile& tile, bool unavailable)
    {
        if (tile.isUnavailable == unavailable)
            return;

        tile.isUnavailable = unavailable;
        tile.setMouseCursor (unavailable ? juce::MouseCursor::NormalCursor : juce::MouseCursor::PointingHandCursor);
        tile.repaint();
    };
    availability (*controls.loopTile, tiles.loopUnavailable);
    availability (*controls.overlapTile, tiles.overlapUnavailable);
    availability (*controls.holdTile, tiles.holdUnavailable);
}

// Toggles would win if both flags were set; togglePage keeps them from being set together.
ChopEditPanel::Page ChopEditPanel::shownPage() const noexcept
{
    if (savedChopIndex < 0)
        return Page::none;

    return togglesPageShown ? Page::toggles : (envelopePageShown ? Page::envelope : Page::main);
}

// Brings position and visibility in line with the current state and can be called repeatedly. The
// order matters: shownExploreParameter is set before the offset rows and the explore pair are
// shown, because both read it.
void ChopEditPanel::updateControlVisibility()
{
    const auto page = shownPage();
    // The columns move when the mode changes between ADVANCE and the others, so a mode change
    // needs new bounds too.
    layoutOffsetRows();
    // SAVE and CANCEL have a place only on the main page in ADVANCE; elsewhere -1 keeps them
    // hidden.
    shownExploreParameter = page == Page::main && playbackMode == advance ? exploredParameter() : -1;

    showOffsetRows (page == Page::main);
    showExplorePair();

    for (auto* tile : { controls.reverseTile.get(), controls.loopTile.get(), controls.holdTile.get(), controls.overlapTile.get() })
        tile->setVisible (page == Page::toggles);

    refreshFlagTiles();
    // Records the settings the tiles now reflect, so the next poll does not repeat this work.
    seenTriggerMode = track().triggerMode.mode.load();
    seenPolyphonic = (int) track().polyphony.isPolyphonic.load();

    showHeader (page);
    showAutomationControls (page == Page::main && playbackMode == automation);
    controls.envelopeGraph->setVisible (page == Page::envelope);
    repaint();
}

void ChopEditPanel::showOffsetRows (bool mainPage)
{
    const auto advanceMode = playbackMode == advance, automationMode = playbackMode == automation;
    const auto simpleMode = ! advanceMode && ! automationMode;   // an unknown mode lays out as SIMPLE

    for (int p = 0; p < ChopOffsets::count; ++p)
    {
        const auto i = (size_t) p;
        const auto pitchOrTempo = p == ChopOffsets::pitch || p == ChopOffsets::tempo;
        // Pitch and tempo show in SIMPLE and ADVANCE, speed and volume in ADVANCE only, and no row
        // shows in AUTOMATION. Outside ADVANCE, speed and volume have the same bounds as pitch and
        // would cover it if left visible.
        const auto rowShown = mainPage && (pitchOrTempo ? ! automationMode : advanceMode);

        // The list mixes several control types, so they are cast to their common base.
        for (juce::Component* control : { static_cast<juce::Component*> (controls.offsetKnobs[i].get()),
                                          static_cast<juce::Component*> (controls.offsetInputs[i].get()),
                                          static_cast<juce::Component*> (controls.incrementButtons[i].get()),
                                          static_cast<juce::Component*> (controls.decrementButtons[i].get()) })
            control->setVisible (rowShown);

        const auto explorable = advanceMode && ChopOffsets::isExplorable (p) && p != shownExploreParameter;
        // SIMPLE offers RESET for pitch and tempo, ADVANCE for volume alone.
        const auto resettable = (simpleMode && pitchOrTempo) || (advanceMode && p == ChopOffsets::volume);
        controls.exploreButtons[i]->setVisible (mainPage && explorable);
        controls.resetButtons[i]->setVisible (mainPage && resettable);
    }
}

// SAVE and CANCEL take the place of the explored column's EXPLORE.
void ChopEditPanel::showExplorePair()
{
    const auto explored = shownExploreParameter;
    controls.exploreSaveButton->setVisible (explored >= 0);
    controls.exploreCancelButton->setVisible (explored >= 0);

    if (explored < 0)
        return;

    // The ADVANCE columns can be taken for granted, as a parameter of 0 or more is set only in
    // that mode.
    const auto x0 = ChopEditLayout::columnX (explored, true, getWidth());
    controls.exploreSaveButton->setBounds (ChopEditLayout::exploreSave (x0));
    controls.exploreCancelButton->setBounds (ChopEditLayout::exploreCancel (x0));
}

void ChopEditPanel::showHeader (Page page)
{
    const auto hasChop = page != Page::none;
    // An open page keeps its own toggle, which is the way back, and hides the other one. Both go
    // during a rename because the name field extends across them.
    controls.envelopeToggle->setVisible (hasChop && ! isRenaming && page != Page::toggles);
    controls.settingsToggle->setVisible (hasChop && ! isRenaming && page != Page::envelope);
    controls.settingsToggle->setBounds (ChopEditLayout::settingsToggle (getWidth()));
    controls.envelopeToggle->setBounds (ChopEditLayout::envelopeToggle (getWidth()));
    layoutNameRow();

    controls.renameButton->setVisible (page == Page::main && ! isRenaming);
    controls.nameInput->setVisible (hasChop && isRenaming);
    controls.renameConfirmButton->setVisible (hasChop && isRenaming);
    controls.renameCancelButton->setVisible (hasChop && isRenaming);

    for (int m = simple; m <= automation; ++m)
        controls.modeButton (m).setVisible (page == Page::main);
}

void ChopEditPanel::showAutomationControls (bool shown)
{
    for (int lane = 0; lane < 4; ++lane)
    {
        auto& button = *controls.laneButtons[(size_t) lane];
        button.setVisible (shown);
        // The selected lane is a setting of the panel and not of the chop, so it is filled from
        // the member without reading the model.
        setFlag (button.filled, selectedLane == lane, button);
    }

    controls.fullRangeButton->setVisible (shown);
    controls.clearLaneButton->setVisible (shown);
    controls.automationGraph->setVisible (shown);
}

void ChopEditPanel::refreshClearLaneButton()
{
    auto chop = editedChop();
    const auto lane = juce::jlimit (0, 3, selectedLane);
    // The order follows the parameter numbers: 0 speed, 1 pitch, 2 tempo, 3 volume.
    const AutomationLane* lanes[] { &chop.speedLane, &chop.pitchLane, &chop.tempoLane, &chop.volumeLane };
    const auto edited = chopExists() && ! lanes[lane]->isDefault();
    // An untouched lane only dims the button; it still takes clicks.
    controls.clearLaneButton->setAlpha (edited ? 1.0f : 0.6f);
}

//==============================================================================
// Layout and painting

void ChopEditPanel::resized()
{
    const auto w = getWidth(), h = getHeight();
    layoutOffsetRows();
    controls.settingsToggle->setBounds (ChopEditLayout::settingsToggle (w));
    controls.envelopeToggle->setBounds (ChopEditLayout::envelopeToggle (w));

    // In slot order from left to right, which is not the order in which the tiles were created.
    ChopEditSettingTile* tiles[] { controls.reverseTile.get(), controls.loopTile.get(), controls.holdTile.get(), controls.overlapTile.get() };

    for (int slot = 0; slot < 4; ++slot)
        tiles[slot]->setBounds (ChopEditLayout::tile (slot, w, h));

    layoutNameRow();

    for (int m = simple; m <= automation; ++m)
        controls.modeButton (m).setBounds (ChopEditLayout::modeButton (m));

    for (int lane = 0; lane < 4; ++lane)
        controls.laneButtons[(size_t) lane]->setBounds (ChopEditLayout::laneButton (lane));

    controls.fullRangeButton->setBounds (ChopEditLayout::fullRangeButton (w));
    controls.clearLaneButton->setBounds (ChopEditLayout::clearLaneButton (w));
    controls.automationGraph->setBounds (ChopEditLayout::automationGraph (w, h));
    controls.envelopeGraph->setBounds (ChopEditLayout::envelopeGraph (w, h));
    // Also needed for the layout: SAVE and CANCEL get their bounds only in showExplorePair, which
    // this call reaches.
    updateControlVisibility();
}

void ChopEditPanel::layoutOffsetRows()
{
    for (int p = 0; p < ChopOffsets::count; ++p)
    {
        const auto row = ChopEditLayout::offsetRow (p, playbackMode == advance, getWidth());
        controls.offsetKnobs[(size_t) p]->setBounds (row.knob);
        controls.decrementButtons[(size_t) p]->setBounds (row.decrement);
        controls.offsetInputs[(size_t) p]->setBounds (row.valueBox);
        controls.incrementButtons[(size_t) p]->setBounds (row.increment);
        // EXPLORE and RESET share one place in the column; showOffsetRows chooses between them.
        controls.exploreButtons[(size_t) p]->setBounds (row.button);
        controls.resetButtons[(size_t) p]->setBounds (row.button);
    }
}

void ChopEditPanel::layoutNameRow()
{
    const auto w = getWidth();
    // Measured at the same height as paint draws it. If the two differed, the pencil would drift
    // away from the end of the name.
    const auto nameWidth = (int) labelFont.withHeight (14.0f).getStringWidthFloat (chopName);
    controls.renameButton->setBounds (ChopEditLayout::renameButton (w, nameWidth));
    controls.nameInput->setBounds (ChopEditLayout::nameInput (w));
    controls.renameConfirmButton->setBounds (ChopEditLayout::renameConfirm (w));
    controls.renameCancelButton->setBounds (ChopEditLayout::renameCancel (w));
}

void ChopEditPanel::paint (juce::Graphics& g)
{
    const auto body = juce::Rectangle<float> (1.0f, 1.0f, (float) std::max (getWidth() - 2, 0), (float) std::max (getHeight() - 2, 0));
    g.setColour (juce::Colour (0xcc1b1916));
    g.fillRoundedRectangle (body, 6.0f);
    g.setColour (juce::Colour (0xff332f2a));
    g.drawRoundedRectangle (body, 6.0f, 1.0f);

    if (savedChopIndex < 0)
    {
        if (emptyLogo != nullptr)
            emptyLogo->drawWithin (g, ChopEditLayout::emptyLogo (getWidth(), getHeight()), juce::RectanglePlacement::centred, 1.0f);

        return;
    }

    // During a rename the input field takes the name's place, and the other two pages do not show
    // the name.
    if (isRenaming || envelopePageShown || togglesPageShown)
        return;

    g.setColour (UiPalette::peach);
    g.setFont (labelFont.withHeight (14.0f));
    // The final true shortens a name that is too long with an ellipsis. Its room has the same
    // width limit that stops the pencil.
    g.drawText (chopName, ChopEditLayout::nameText (getWidth()), juce::Justification::centredLeft, true);
}

//==============================================================================
// Callbacks: each holds a weak reference to the panel and does nothing once it is gone.

void ChopEditPanel::connectControls()
{
    for (int p = 0; p < ChopOffsets::count; ++p)
        connectOffsetRow (p);

    juce::Component::SafePointer<ChopEditPanel> self (this);
    // The text is a function, so it is worked out when the pointer arrives and can depend on the
    // current state. It runs only after the null check, which is why hint functions may use self
    // without testing it again.
    const auto hover = [self] (std::function<juce::String()> text)
    {
        return [self, text] (bool over) { if (self != nullptr) self->showHint (over ? text() : juce::String()); };
    };

    controls.exploreSaveButton->onClick = [self] { if (self != nullptr) self->saveExplore(); };
    controls.exploreSaveButton->onHighlightChanged = hover ([] { return "Save the explored value onto this chop"; });
    controls.exploreCancelButton->onClick = [self] { if (self != nullptr) self->cancelExplore(); };
    controls.exploreCancelButton->onHighlightChanged = hover ([] { return "Discard the explored value and keep the chop's saved setting"; });

    connectFlagTiles();
    connectNameRow();
    connectModesAndPages();
}

void ChopEditPanel::connectOffsetRow (int p)
{
    // The row number and self are captured by value, since the callbacks outlive this call.
    juce::Component::SafePointer<ChopEditPanel> self (this);
    const auto i = (size_t) p;
    connectKnob (p);

    controls.offsetInputs[i]->onCommit = [self, p] { if (self != nullptr) self->commitTypedValue (p); };
    controls.incrementButtons[i]->onClick = [self, p] { if (self != nullptr) self->stepOffset (p, 1.0f); };
    controls.decrementButtons[i]->onClick = [self, p] { if (self != nullptr) self->stepOffset (p, -1.0f); };

    // A stepper under the pointer lights its knob as if the pointer were on it.
    const auto lightKnob = [self, i] (bool over)
    {
        if (self == nullptr)
            return;

        auto& knob = *self->controls.offsetKnobs[i];
        knob.knobLookAndFeel.hovered = over;
        knob.repaint();
    };
    controls.incrementButtons[i]->onHoverChange = lightKnob;
    controls.decrementButtons[i]->onHoverChange = lightKnob;

    // Zero takes the same path as a typed value, so resetting a parameter being explored changes
    // the explored value and not the chop.
    controls.resetButtons[i]->onClick = [self, p] { if (self != nullptr) self->applyOffsetValue (p, 0.0f); };
    controls.resetButtons[i]->onHighlightChanged = [self, p] (bool over)
    {
        if (self != nullptr)
            self->showHint (over ? ChopEditTexts::resetHint (p) : juce::String());
    };
    controls.exploreButtons[i]->onClick = [self, p] { if (self != nullptr) self->startExplore (p); };
    controls.exploreButtons[i]->onHighlightChanged = [self, p] (bool over)
    {
        if (self != nullptr)
            self->showHint (over ? ChopEditTexts::exploreHint (p) : juce::String());
    };
}

void ChopEditPanel::connectKnob (int p)
{
    juce::Component::SafePointer<ChopEditPanel> self (this);
    auto& knob = *controls.offsetKnobs[(size_t) p];

    // The value box under the knob shows the value.
    knob.valueToText = [] (double) { return juce::String(); };
    // A gesture arrives as start, any number of value changes, then end. The changes only preview
    // the value or feed the explore; the end commits it.
    knob.onDragStart = [self, p] { if (self != nullptr) self->knobDragStarted (p); };
    knob.onValueChange = [self, p] (double value) { if (self != nullptr) self->knobValueChanged (p, value); };
    knob.onDragEnd = [self, p] { if (self != nullptr) self->knobDragEnded (p); };
    knob.onMouseEnter = [self, p] { if (self != nullptr) self->showHint (ChopEditTexts::knobHint (p)); };
    knob.onMouseExit = [self] { if (self != nullptr) self->showHint ({}); };
}

void ChopEditPanel::connectFlagTiles()
{
    juce::Component::SafePointer<ChopEditPanel> self (this);
    auto& edits = context.commands.savedChopEdits;

    using Toggle = void (SavedChopEdits::*) (int, int);
    // The tile belongs to the panel, so its reference is valid whenever self is. The commands
    // belong to the context, which has to outlive the panel.
    const auto connect = [self, &edits] (ChopEditSettingTile& tile, Toggle toggle, std::function<juce::String()> hint)
    {
        // An unavailable tile still reports its clicks; they change nothing.
        tile.onClick = [self, &tile, &edits, toggle]
        {
            // The member pointer lets one lambda serve all four toggles. Nothing is refreshed
            // here: the tile changes when poll sees the new revision of the saved chops.
            if (self != nullptr && ! tile.isUnavailable)
                (edits.*toggle) (self->trackIndex, self->savedChopIndex);
        };
        tile.onHoverChange = [self, hint] (bool over) { if (self != nullptr) self->showHint (over ? hint() : juce::String()); };
    };

    connect (*controls.reverseTile, &SavedChopEdits::toggleSavedChopReverse, [] { return ChopFlagHints::reverse(); });
    connect (*controls.loopTile, &SavedChopEdits::toggleSavedChopLoop, [self]
    {
        return ChopFlagHints::loop (self->controls.loopTile->isUnavailable);
    });
    connect (*controls.overlapTile, &SavedChopEdits::toggleSavedChopOverlap, [self]
    {
        // Read fresh: the saved flags decide which text applies.
        const auto chop = self->editedChop();
        return ChopFlagHints::overlap (self->controls.overlapTile->isUnavailable, chop.shouldLoop || chop.holdToSustain);
    });
    connect (*controls.holdTile, &SavedChopEdits::toggleSavedChopHold, [self]
    {
        return ChopFlagHints::hold (self->controls.holdTile->isUnavailable, self->track().triggerMode.mode.load());
    });
}

void ChopEditPanel::connectNameRow()
{
    juce::Component::SafePointer<ChopEditPanel> self (this);
    // Keeping the bare pointer works because the hints passed in are string literals, which last
    // as long as the program.
    const auto hint = [self] (const char* text)
    {
        return [self, text] (bool over) { if (self != nullptr) self->showHint (over ? juce::String (text) : juce::String()); };
    };

    controls.renameButton->onClick = [self] { if (self != nullptr) self->startRename(); };
    controls.renameButton->onHighlightChanged = hint ("Rename this chop");
    // The field and the confirm button both end in commitRename. Whichever comes first clears
    // isRenaming, so a second call does nothing.
    controls.nameInput->onCommit = [self] { if (self != nullptr) self->commitRename(); };
    controls.renameConfirmButton->onClick = [self] { if (self != nullptr) self->commitRename(); };
    controls.renameConfirmButton->onHighlightChanged = hint ("Save the new name for this chop");
    controls.renameCancelButton->onClick = [self] { if (self != nullptr) self->cancelRename(); };
    controls.renameCancelButton->onHighlightChanged = hint ("Discard the typed name and keep the chop's current name");
}

void ChopEditPanel::connectModesAndPages()
{
    juce::Component::SafePointer<ChopEditPanel> self (this);
    // Indexed by mode number, so the order must match simple, advance, automation.
    const char* modeHints[] {
        "Play this chop with fixed pitch and tempo offsets only; its speed offset is parked and does not play",
        "Play this chop with fixed speed, pitch, and tempo offsets, and explore values with MIDI",
        "Play this chop with drawn speed, pitch, tempo, and volume automation curves",
    };

    for (int m = simple; m <= automation; ++m)
    {
        const juce::String text (modeHints[m]);
        controls.modeButton (m).onClick = [self, m] { if (self != nullptr) self->choosePlaybackMode (m); };
        controls.modeButton (m).onHighlightChanged = [self, text] (bool over) { if (self != nullptr) self->showHint (over ? text : juce::String()); };
    }

    connectAutomationButtons();

    controls.envelopeToggle->onClick = [self] { if (self != nullptr) self->togglePage (true); };
    // The flag is read when the pointer arrives, so the hint names what a click would do at that
    // moment.
    controls.envelopeToggle->onHoverChange = [self] (bool over)
    {
        if (self != nullptr)
            self->showHint (! over ? juce::String()
                                   : self->envelopePageShown ? "Hide the envelope and return to this chop's playback controls"
                                                             : "Show this chop's ADSR envelope and fade out drawn over its own waveform");
    };
    controls.settingsToggle->onClick = [self] { if (self != nullptr) self->togglePage (false); };
    controls.settingsToggle->onHoverChange = [self] (bool over)
    {
        if (self != nullptr)
            self->showHint (! over ? juce::String()
                                   : self->togglesPageShown ? "Hide the toggles and return to this chop's playback controls"
                                                            : "Show this chop's reverse, loop, hold, and overlap toggles");
    };
}

//==============================================================================
// Offsets

void ChopEditPanel::applyOffsetValue (int p, float value)
{
    // Typed values, steppers, RESET and the end of a knob drag all come through here, so the
    // choice between explore and chop is made in one place.
    if (savedChopIndex < 0)
        return;

    if (p == exploredParameter())
    {
        // While the parameter is explored the chop stays untouched. The value is read back
        // afterwards, so the controls show what the explore holds and not merely what was asked
        // for.
        context.commands.explore.setExploredValue (value);
        showOffset (p, context.status.explore.value.load());
        return;
    }

    context.commands.savedChopEdits.setSavedChopOffset (trackIndex, savedChopIndex, p, value);

    // A commit that changed nothing leaves the revision alone, so show the stored value here.
    showOffset (p, shownOffset (p));
}

// Outside ADVANCE 1.4 gives 1, 2.5 gives 2 and 3.5 gives 4. This applies to knob movements; typed
// and stepped values are passed on without it.
float ChopEditPanel::snapToMode (double value) const noexcept
{
    // Outside ADVANCE the offsets move in whole steps (halves to the even neighbour).
    return playbackMode == advance ? (float) value : std::nearbyint ((float) value);
}

// An explored parameter needs no preview, as its changes go straight to the explore.
void ChopEditPanel::knobDragStarted (int p)
{
    if (savedChopIndex >= 0 && p != exploredParameter())
        dragParameter = p;
}

void ChopEditPanel::knobValueChanged (int p, double value)
{
    const auto v = snapToMode (value);
    auto& knob = *controls.offsetKnobs[(size_t) p];

    // Pulls the knob back onto the whole step. Setting it quietly keeps this handler from being
    // triggered again by its own correction.
    if ((double) v != value)
        setKnobQuietly (knob, v);

    setTextQuietly (*controls.offsetInputs[(size_t) p], ChopEditTexts::offsetText (v));

    // A change outside a drag matches neither branch when nothing is explored: it alters the
    // display but publishes nothing.
    if (p == exploredParameter())
        context.commands.explore.setExploredValue (v);
    else if (p == dragParameter)
        context.commands.explore.publishDragPreview (trackIndex, savedChopIndex, p, v);
}

void ChopEditPanel::knobDragEnded (int p)
{
    // The one commit of the gesture; the preview ends after it, so that the sound never falls
    // back to the old value in between.
    if (p != exploredParameter())
        applyOffsetValue (p, snapToMode (controls.offsetKnobs[(size_t) p]->slider->getValue()));

    context.commands.explore.clearDragPreview();
    dragParameter = -1;
}

void ChopEditPanel::commitTypedValue (int p)
{
    // The result is empty when the text cannot be read as a number.
    const auto typed = parseTypedNumber (controls.offsetInputs[(size_t) p]->getText());

    if (! typed.has_value())
    {
        // Text that is not a number keeps the value the box had.
        const auto kept = shownOffset (p);
        showOffset (p, kept);
        context.hint().setStatus (ChopEditTexts::notANumberHint (p, kept));
        return;
    }

    applyOffsetValue (p, (float) *typed);
}

// Steps from the value on display, so repeated clicks also walk an explored value. The fraction is
// kept: 2.3 becomes 3.3, not 3.
void ChopEditPanel::stepOffset (int p, float step)
{
    if (savedChopIndex >= 0)
        applyOffsetValue (p, shownOffset (p) + step);
}

//==============================================================================
// Explore

void ChopEditPanel::startExplore (int p)
{
    context.commands.explore.start (trackIndex, savedChopIndex, p);
    // Swaps EXPLORE for SAVE and CANCEL at once, without waiting for the next poll.
    updateControlVisibility();
}

void ChopEditPanel::saveExplore()
{
    // The knob already shows the explored value, so only the buttons need updating here.
    context.commands.explore.save();
    updateControlVisibility();
}

void ChopEditPanel::cancelExplore()
{
    context.commands.explore.end();
    // With the explore over, shownOffset falls back to the stored value, and this puts it back on
    // the knob and in the box.
    refreshKnobValues();
    updateControlVisibility();
}

//==============================================================================
// Mode, rename, pages, lanes

void ChopEditPanel::choosePlaybackMode (int mode)
{
    // SIMPLE and AUTOMATION play no explored value, so their explore ends; ADVANCE keeps it.
    if (mode != advance)
        context.commands.explore.endIfExploring (trackIndex, savedChopIndex);

    context.commands.savedChopEdits.setSavedChopPlaybackMode (trackIndex, savedChopIndex, mode);
    // The mode is read back from the chop and not taken from the argument, so the buttons show
    // what was stored.
    refreshKnobValues();
    updateControlVisibility();
}

void ChopEditPanel::startRename()
{
    if (savedChopIndex < 0)
        return;

    // The field gets the current name before its editor opens, so typing starts from it.
    setTextQuietly (*controls.nameInput, chopName);
    isRenaming = true;
    // Must come before showEditor: a component that is not visible cannot take the keyboard focus.
    updateControlVisibility();
    controls.nameInput->toFront (true);
    controls.nameInput->showEditor();
}

void ChopEditPanel::commitRename()
{
    if (savedChopIndex < 0 || ! isRenaming)
        return;

    // The argument asks for the text still in the open editor. It has to be read before
    // hideEditor, which is told to discard that text.
    const auto typed = controls.nameInput->getText (true);
    isRenaming = false;
    controls.nameInput->hideEditor (true);
    context.commands.savedChopEdits.renameSavedChop (trackIndex, savedChopIndex, typed);
    // Fetches the name as stored, which also moves the pencil to its new end.
    refreshKnobValues();
    updateControlVisibility();
}

// Nothing is sent to the model; the discarded text is simply replaced by the stored name on
// display.
void ChopEditPanel::cancelRename()
{
    isRenaming = false;
    controls.nameInput->hideEditor (true);
    refreshKnobValues();
    updateControlVisibility();
}

void ChopEditPanel::togglePage (bool envelopePage)
{
    // The other pages have no SAVE or CANCEL, so an explore of this chop ends before the page
    // changes, in either direction.
    context.commands.explore.endIfExploring (trackIndex, savedChopIndex);

    auto& flag = envelopePage ? envelopePageShown : togglesPageShown;
    auto& other = envelopePage ? togglesPageShown : envelopePageShown;
    // Pressing the toggle of an open page returns to the main page; opening a page closes the
    // other one.
    flag = ! flag;

    if (flag)
        other = false;

    refreshKnobValues();
    updateControlVisibility();
}

void ChopEditPanel::connectAutomationButtons()
{
    juce::Component::SafePointer<ChopEditPanel> self (this);
    // These buttons report enter and exit through two callbacks, so the hover helper of the other
    // buttons does not fit them.
    const auto hover = [self] (BasicControlButton& button, std::function<juce::String()> text)
    {
        button.onMouseEnter = [self, text] { if (self != nullptr) self->showHint (text()); };
        button.onMouseExit = [self] { if (self != nullptr) self->showHint ({}); };
    };

    for (int lane = 0; lane < 4; ++lane)
    {
        auto& button = *controls.laneButtons[(size_t) lane];
        button.onClick = [self, lane] { if (self != nullptr) self->selectLane (lane); };
        hover (button, [lane] { return ChopAutomationCurve::laneButtonHint (lane); });
    }

    controls.clearLaneButton->onClick = [self] { if (self != nullptr) self->clearSelectedLane(); };
    hover (*controls.clearLaneButton, [self] { return ChopAutomationCurve::clearHint (self->selectedLane); });
    controls.fullRangeButton->onClick = [self] { if (self != nullptr) self->toggleFullRange(); };
    hover (*controls.fullRangeButton, [] { return ChopAutomationCurve::fullRangeHint(); });
}

// The panel and the graph each hold the lane number, so both are set here. CLEAR is refreshed
// because its dimming depends on the lane.
void ChopEditPanel::selectLane (int lane)
{
    selectedLane = lane;
    controls.automationGraph->setLane (lane);
    refreshClearLaneButton();
    updateControlVisibility();
}

void ChopEditPanel::clearSelectedLane()
{
    context.commands.savedChopEdits.clearSavedChopAutomationLane (trackIndex, savedChopIndex, selectedLane);
    // Makes the graph take up the emptied lane at once, without waiting for the revision check.
    controls.automationGraph->reloadFromModel();
    refreshClearLaneButton();
}

void ChopEditPanel::toggleFullRange()
{
    context.commands.savedChopEdits.toggleSavedChopFullRange (trackIndex, savedChopIndex);
    // Updates the FULL button from the stored flag; the graph is reloaded after it because it
    // draws from the same chop.
    refreshKnobValues();
    controls.automationGraph->reloadFromModel();
}
