/*
 * Draws the metronome and drum strip and turns mouse and keyboard input into drum commands. A
 * timed refresh copies the session's state into fields, and painting and hit testing work mostly
 * from those copies. Input goes the other way: areaAt names the part under the pointer, a command
 * changes the session, and syncFromModel often follows at once so that the next paint shows the
 * result. The machine's revision number tells refresh when the copies are stale. Tempo is typed in
 * a child text entry, laid over the BPM number while it is open.
 */
#include "MetronomeWidget.h"

#include "ui/widgets/UiPalette.h"

#include "commands/DrumMachineEdits.h"

#include <cmath>

namespace
{
    constexpr juce::uint32 amberRgb = 0xe8c069, creamRgb = 0xf2e9d8;
    const juce::Colour amber { 0xffe8c069 };

    juce::Colour withAlpha (juce::uint32 rgb, float alpha)
    {
        // The alpha is or-ed into the top byte, so rgb must leave that byte zero. An alpha of 0.5
        // gives 127.5, which rounds to the even 128.
        const auto byte = (juce::uint32) std::nearbyint (255.0f * juce::jlimit (0.0f, 1.0f, alpha));
        return juce::Colour ((byte << 24) | rgb);
    }

    juce::Colour cream (float alpha) { return withAlpha (creamRgb, alpha); }

    int nearestInt (double value) noexcept { return (int) std::nearbyint (value); }

    // A triangle 7.7 wide and 11 high about the centre of its area, pointing left or right.
    void fillArrow (juce::Graphics& g, juce::Rectangle<int> area, bool pointsLeft)
    {
        const auto cx = (float) area.getX() + (float) area.getWidth() / 2.0f;
        const auto cy = (float) area.getY() + (float) area.getHeight() / 2.0f;
        // The flat side lies this far from the centre and the tip equally far on the other side,
        // so changing the sign mirrors the triangle.
        const auto back = pointsLeft ? 3.85f : -3.85f;
        juce::Path arrow;
        arrow.addTriangle (cx + back, cy - 5.5f, cx + back, cy + 5.5f, cx - back, cy);
        g.fillPath (arrow);
    }

    void drawButtonOutline (juce::Graphics& g, juce::Rectangle<int> button, juce::Colour colour)
    {
        g.setColour (colour);
        g.drawRoundedRectangle (button.toFloat().withTrimmedLeft (1.0f).withTrimmedRight (1.0f), 4.0f, 1.0f);
    }

    // The row indexes the name table directly, so it must be 0 to 3; in metronome mode every row
    // but the first reads BEAT.
    juce::String rowLabel (int row, bool metronome, bool clap)
    {
        if (metronome)
            return row == 0 ? "ACC" : "BEAT";

        static const char* names[] = { "CYMB", "SNR", "KICK", "BASS" };
        return row == 1 && clap ? "CLAP" : names[row];
    }
}

MetronomeWidget::MetronomeWidget (const ViewContext& viewContext, const juce::Font& stripFont, const juce::Font& boldFont, UiClock& uiClock)
    : context (viewContext), clock (uiClock), font (stripFont), secondFont (boldFont)
{
    setComponentID ("metronomeStrip");

    bpmEntry = std::make_unique<TextInput> ("120", font, nullptr, 40.0f, 20.0f, 15.0f);
    bpmEntry->setComponentID ("drumBpmValue");
    bpmEntry->maxTextLength = 3;
    bpmEntry->backgroundColour = juce::Colour (0xff20242b);
    bpmEntry->outlineColour = amber;
    bpmEntry->hoverOutlineColour = amber;
    bpmEntry->textColour = juce::Colour (0xfff2e9d8);
    bpmEntry->setColour (juce::Label::textColourId, bpmEntry->textColour);
    bpmEntry->setColour (juce::TextEditor::textColourId, bpmEntry->textColour);
    bpmEntry->setJustificationType (juce::Justification::centred);
    bpmEntry->onCommit = [this] { commitBpmEntry(); };
    bpmEntry->addListener (this);
    // Added hidden: the entry appears when beginBpmEntry opens it.
    addChildComponent (*bpmEntry);

    setWantsKeyboardFocus (true);
    // Both counts start equal, so the first refresh does not report a layout change unless the
    // pattern length has moved since. A pattern of 12 steps counts as 16, one of 20 as 32.
    shownStepCount = previousStepCount = context.session.drumMachine.get().stepCount <= 16 ? 16 : 32;
    ticks = context.tick.subscribe (*this, refreshHz, [this] { refresh(); });
}

// The tick subscription goes first so that no refresh runs on a half-destroyed strip. An editor
// may still be open, and it must not keep a pointer to this key listener.
MetronomeWidget::~MetronomeWidget()
{
    ticks.reset();

    if (auto* editor = bpmEntry->getCurrentTextEditor())
        editor->removeKeyListener (this);

    bpmEntry->removeListener (this);
}

//==============================================================================
void MetronomeWidget::resized()
{
    layout = MetronomeLayout::forSize (getWidth(), getHeight());
    placeBpmEntry();
}

// Copies what the strip shows from the drum machine, and records its revision so that refresh does
// not copy the same state again. It leaves previousStepCount alone: if a click on a preset arrow
// brings in a pattern of another length, the difference remains for applyStepCountChange to act on
// in the next refresh.
void MetronomeWidget::syncFromModel()
{
    const auto& machine = context.session.drumMachine.get();
    machineRevision = machine.revision;
    swing = machine.swing;
    snareIsClap = machine.snareIsClap;
    syncToDaw = machine.syncToDaw;
    isMetronomePreset = machine.isMetronome;
    pattern = machine.pattern;
    shownStepCount = machine.stepCount <= 16 ? 16 : 32;

    presetNames.clear();

    for (const auto& entry : machine.entries)
        presetNames.push_back (drumPresetDisplayName (entry));

    const auto count = (int) presetNames.size();
    // The index is clamped because it subscripts presetNames just below; with no presets the name
    // is empty and the index 0.
    selectedPreset = count > 0 ? juce::jlimit (0, count - 1, machine.activeIndex) : 0;
    presetName = count > 0 ? presetNames[(size_t) selectedPreset] : juce::String();
}

// Reacts once to a switch between 16 and 32 steps. The old hover is dropped first, since its cell
// may lie elsewhere or be gone in the new grid. The owner is told next, as its callback may resize
// the strip; hover and hint are then worked out from the pointer's place in the resulting layout,
// without waiting for the mouse to move.
void MetronomeWidget::applyStepCountChange()
{
    if (shownStepCount == previousStepCount)
        return;

    previousStepCount = shownStepCount;
    hoverRow = hoverStep = -1;
    tapHovered = lengthHovered = syncHovered = false;

    if (onLayoutChanged != nullptr)
        onLayoutChanged();

    if (isMouseOver())
    {
        const auto p = getMouseXYRelative();
        updateHover (p, true);
        updateHint (p);
    }

    repaint();
}

// The host sets the tempo when sync is on, the strip runs in a plugin and the host's transport
// data is valid. If any one of these fails, the strip shows and edits its own click tempo.
bool MetronomeWidget::computeTempoLockedToHost() const
{
    return syncToDaw && ! context.status.isStandalone.load() && context.status.hostTransportValid.load();
}

// Runs on every tick: brings the fields up to date and repaints as little as it can. A change to
// anything shown repaints the whole strip, a moved playing step just two columns, and otherwise
// nothing is drawn.
void MetronomeWidget::refresh()
{
    const auto enabled = context.session.clickTrack.enabled.load();
    const auto volume = context.session.clickTrack.volume.load();

    // Taken before syncFromModel overwrites the fields, so that the comparison below sees what the
    // model changed. Mouse handlers that sync the fields themselves must also repaint, since
    // refresh then finds no difference in them.
    const auto before = std::make_tuple (presetName, selectedPreset, pattern, swing, snareIsClap, isMetronomePreset, shownStepCount, syncToDaw);

    if (context.session.drumMachine.get().revision != machineRevision)
        syncFromModel();

    applyStepCountChange();

    const auto locked = computeTempoLockedToHost();
    const auto bpm = locked ? context.status.hostBpm.load() : clickBpm();
    const auto step = (int) context.frame.drumStep;

    // The metronome preset's cells cannot be edited, so a highlight left from a drum preset is
    // removed.
    if (isMetronomePreset)
        hoverRow = hoverStep = -1;

    const auto changed = before != std::make_tuple (presetName, selectedPreset, pattern, swing, snareIsClap, isMetronomePreset, shownStepCount, syncToDaw)
                      || enabled != clickEnabled || bpm != shownBpm || volume != clickVolume || locked != tempoLockedToHost;

    clickEnabled = enabled;
    shownBpm = bpm;
    clickVolume = volume;
    tempoLockedToHost = locked;

    const auto oldStep = playingStep;
    playingStep = step;

    // While a tap's flash fades, each tick repaints the strip even if no value changed, because
    // the brightness depends on the time since the tap.
    if (changed || clock.nowMilliseconds() - lastTapMs < tapFlashMs)
        repaint();
    else if (step != oldStep)
    {
        // The marker leaves one column and enters another; both need drawing, or the old highlight
        // would stay behind.
        repaint (getStepColumnBounds (oldStep));
        repaint (getStepColumnBounds (step));
    }
}

//==============================================================================
MetronomeHints::Area MetronomeWidget::areaAt (juce::Point<int> p) const
{
    // The first match wins, so the order decides what a click does. The metronome test comes
    // before the snare label and grid, which makes both read-only for that preset. The host tempo
    // test comes before the arrows and TAP: in a strip 384 wide, x = 220 in the BPM box is bpmDown
    // normally but hostTempo while the host leads. The lock is the one found by the last refresh.
    const auto& l = layout;

    if (l.toggleArea.contains (p))                                                 return Area::toggle;
    if (isMetronomePreset && (l.gridArea.contains (p) || l.rowLabelArea.contains (p))) return Area::fixedMetronomeGrid;
    if (l.snareLabelArea.contains (p))                                             return Area::snareLabel;
    if (l.rowLabelArea.contains (p))                                               return Area::rowLabels;
    if (l.gridArea.contains (p))                                                   return Area::grid;
    if (tempoLockedToHost && (l.bpmArea.contains (p) || l.tapButton.contains (p)))  return Area::hostTempo;
    if (l.bpmDownArrow.contains (p))                                               return Area::bpmDown;
    if (l.bpmUpArrow.contains (p))                                                 return Area::bpmUp;
    if (l.bpmArea.contains (p))                                                    return Area::bpm;
    if (l.presetPrevArrow.contains (p))                                            return Area::presetPrevious;
    if (l.presetNextArrow.contains (p))                                            return Area::presetNext;
    if (l.presetArea.contains (p))                                                 return Area::preset;
    if (l.tapButton.contains (p))                                                  return Area::tap;
    if (l.lengthButton.contains (p))                                               return Area::length;
    if (l.syncButton.contains (p))                                                 return Area::sync;
    return Area::none;
}

void MetronomeWidget::updateHover (juce::Point<int> p, bool inside)
{
    const auto standalone = context.status.isStandalone.load();
    const auto in = [&] (juce::Rectangle<int> area) { return inside && area.contains (p); };

    // An arrow's hover is 0 for the left one, 1 for the right one and -1 for neither. While the
    // host leads, the tempo arrows do not light up at all.
    const auto newBpmHover = tempoLockedToHost ? -1 : in (layout.bpmDownArrow) ? 0 : in (layout.bpmUpArrow) ? 1 : -1;
    const auto newPresetHover = in (layout.presetPrevArrow) ? 0 : in (layout.presetNextArrow) ? 1 : -1;
    const auto cell = in (layout.gridArea) && ! isMetronomePreset ? getGrid().hitCell (p) : std::nullopt;
    const auto newRow = cell ? cell->first : -1, newStep = cell ? cell->second : -1;

    // Compared with the old fields before they are overwritten below; pointer moves within one
    // part then cause no repaint.
    const auto changed = newBpmHover != bpmArrowHover || newPresetHover != presetArrowHover || in (layout.toggleArea) != toggleHovered
                      || in (layout.tapButton) != tapHovered || in (layout.lengthButton) != lengthHovered
                      || (in (layout.syncButton) && ! syncToDaw && ! standalone) != syncHovered || newRow != hoverRow || newStep != hoverStep;

    bpmArrowHover = newBpmHover;
    presetArrowHover = newPresetHover;
    toggleHovered = in (layout.toggleArea);
    tapHovered = in (layout.tapButton);
    lengthHovered = in (layout.lengthButton);
    // SYNC lights up just where a click could turn it on: in a plugin, with sync still off.
    syncHovered = in (layout.syncButton) && ! syncToDaw && ! standalone;
    hoverRow = newRow;
    hoverStep = newStep;

    if (changed)
        repaint();
}

// Gathers the facts afresh from the session where it can, so that a hint asked for right after a
// click describes the new state. The tempo is clickBpm() rather than shownBpm, which stays old
// until the next refresh.
void MetronomeWidget::updateHint (juce::Point<int> p)
{
    MetronomeHints::Facts facts;
    facts.isMetronomePreset = isMetronomePreset;
    facts.clickEnabled = context.session.clickTrack.enabled.load();
    facts.snareIsClap = snareIsClap;
    facts.standalone = context.status.isStandalone.load();
    facts.syncToDaw = syncToDaw;
    facts.shownStepCount = shownStepCount;
    facts.bpm = clickBpm();
    facts.hostBpm = context.status.hostBpm.load();
    facts.presetNames = presetNames;
    facts.selectedPreset = selectedPreset;

    if (const auto text = MetronomeHints::textFor (areaAt (p), facts))
        context.hint().set (*text);
}

void MetronomeWidget::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    const auto area = areaAt (p);
    const auto standalone = context.status.isStandalone.load();
    // The hand cursor marks the parts that respond to a click. Row labels, the fixed metronome
    // grid, a host-led tempo and SYNC in the standalone application keep the normal cursor.
    const auto points = area == Area::toggle || area == Area::preset || area == Area::presetPrevious || area == Area::presetNext
                     || area == Area::length || area == Area::bpm || area == Area::bpmDown || area == Area::bpmUp || area == Area::tap
                     || area == Area::grid || area == Area::snareLabel || (area == Area::sync && ! standalone);

    setMouseCursor (points ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    updateHover (p, true);
    updateHint (p);
}

void MetronomeWidget::mouseExit (const juce::MouseEvent&)
{
    // With inside false every hover test fails, so the position passed does not matter.
    updateHover ({}, false);
    context.hint().set ({});
}

// Carries out the click for the part under the pointer. Cases that break go on to update the hint,
// because the action may have changed its text; cases that return have nothing to update or, like
// the length button, have it done elsewhere.
void MetronomeWidget::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    const auto p = e.getPosition();
    auto& drums = context.commands.drums;

    switch (areaAt (p))
    {
        case Area::toggle:
            drums.toggleClickTrack();
            // Read back from the session at once, so the glyph changes with the click and not at
            // the next tick.
            clickEnabled = context.session.clickTrack.enabled.load();
            repaint();
            break;

        case Area::grid:
            // A metronome preset does not get here, as areaAt reports its grid as
            // fixedMetronomeGrid.
            if (const auto cell = getGrid().hitCell (p))
            {
                drums.toggleDrumStep (cell->first, cell->second);
                syncFromModel();
                repaint();
            }
            break;

        case Area::snareLabel:
            drums.toggleSnareClap();
            // Flips the local copy so the label changes immediately; when the revision moves, the
            // next refresh replaces it with the model's value.
            snareIsClap = ! snareIsClap;
            repaint();
            break;

        case Area::presetPrevious:
        case Area::presetNext:
            drums.stepDrumPreset (areaAt (p) == Area::presetNext ? 1 : -1);
            syncFromModel();
            repaint();
            break;

        case Area::bpmDown:
        case Area::bpmUp:
            stepBpm (areaAt (p) == Area::bpmUp ? 1 : -1, e.mods.isShiftDown());
            repaint();
            break;

        case Area::bpm:
            beginBpmEntry();
            return;

        case Area::tap:
            tap();
            break;

        case Area::length:
            drums.toggleDrumPatternLength();
            syncFromModel();
            // The new length changes the layout, so this runs now rather than on the next tick; it
            // also repaints and renews the hover and hint.
            applyStepCountChange();
            return;

        case Area::sync:
            drums.toggleDrumSync();
            syncFromModel();
            syncHovered = false;   // sync is on now, or the standalone application has none
            repaint();
            break;

        case Area::fixedMetronomeGrid:
        case Area::hostTempo:
            break;

        case Area::rowLabels:
        case Area::preset:
        case Area::none:
            return;
    }

    updateHint (p);
}

void MetronomeWidget::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A purely sideways scroll has no direction to step in. Otherwise just the sign of deltaY
    // counts, so a fast scroll event moves one step like a slow one.
    if (wheel.deltaY == 0.0f)
        return;

    const auto p = e.getPosition();
    const auto direction = wheel.deltaY > 0.0f ? 1 : -1;
    auto& drums = context.commands.drums;

    // Tests the rectangles directly instead of calling areaAt, because the wheel works on larger
    // zones: the grid, even with the metronome preset, changes the tempo, and the preset arrows
    // act like the rest of their box.
    if (layout.toggleArea.contains (p))
    {
        drums.setClickTrackVolume (context.session.clickTrack.volume.load() + 0.05f * (float) direction);
    }
    else if (layout.presetArea.contains (p))
    {
        drums.stepDrumPreset (direction);
        syncFromModel();
        repaint();
    }
    else if (layout.bpmArea.contains (p) || layout.gridArea.contains (p) || layout.tapButton.contains (p))
    {
        // With the host leading, the wheel leaves the tempo alone but the hint is still renewed
        // below.
        if (! tempoLockedToHost)
            stepBpm (direction, e.mods.isShiftDown());
    }
    else
    {
        return;
    }

    updateHint (p);
}

void MetronomeWidget::stepBpm (int direction, bool shift)
{
    context.commands.drums.setClickTrackBpm (clickBpm() + (float) (direction * (shift ? 5 : 1)));
}

void MetronomeWidget::tap()
{
    const auto now = clock.nowMilliseconds();

    // A tap that yields no tempo changes nothing in the session, but still starts the flash below.
    if (const auto bpm = tapSeries.tapTempo ((juce::int64) now))
        context.commands.drums.setTappedClickTrackBpm ((float) *bpm);

    lastTapMs = now;
    repaint();
}

//==============================================================================
juce::Rectangle<float> MetronomeWidget::bpmNumberArea() const
{
    const auto number = juce::String (nearestInt (shownBpm));
    const auto numberWidth = font.withHeight (14.0f).getStringWidthFloat (number);
    const auto wordWidth = font.withHeight (9.0f).getStringWidthFloat ("BPM");
    // The box is 106 wide with a 22 px arrow at each end, which leaves 62 for the text. A number
    // 24 wide and a word 17 wide take 44 with the gap of 3, so the number starts 9 px after the
    // left arrow.
    const auto free = (float) (std::max (0, 106 - 22) - 22);
    const auto x0 = (float) layout.bpmArea.getX() + 22.0f + (free - (numberWidth + 3.0f + wordWidth)) / 2.0f;
    return { x0, (float) layout.bpmArea.getY(), numberWidth, (float) layout.bpmArea.getHeight() };
}

juce::Rectangle<float> MetronomeWidget::bpmWordArea() const
{
    const auto number = bpmNumberArea();
    const auto wordWidth = font.withHeight (9.0f).getStringWidthFloat ("BPM");
    return { number.getRight() + 3.0f, number.getY(), wordWidth, number.getHeight() };
}

// Centres the entry on the drawn number and keeps it between the arrows. A number 24 wide gets an
// entry 40 wide starting 8 px to its left; in a box 27 high the entry is 22 high and starts 2 px
// down. The limits hold x within the 62 px between the arrows, and a number wider than that gets
// an entry of exactly 62.
void MetronomeWidget::placeBpmEntry()
{
    const auto number = bpmNumberArea();
    const auto nx = nearestInt (number.getX()), ny = nearestInt (number.getY());
    const auto nw = nearestInt (number.getWidth()), nh = nearestInt (number.getHeight());
    const auto wide = std::max (40, nw);
    const auto ew = std::min (wide, 62);
    const auto eh = std::min (22, layout.bpmArea.getHeight());
    const auto left = layout.bpmArea.getX() + 22;
    const auto x = juce::jlimit (left, left + std::max (0, 62 - wide), nx + (nw - wide) / 2);
    const auto y = juce::jlimit (layout.bpmArea.getY(), layout.bpmArea.getY() + std::max (0, layout.bpmArea.getHeight() - eh), ny + (nh - eh) / 2);
    bpmEntry->setBounds (x, y, ew, eh);
}

// Opens the tempo entry over the number. The order matters: the entry must be visible before its
// editor can take the keyboard focus, and the editor exists only once showEditor has run. This
// strip then listens to the editor's keys, so that the up and down arrows reach keyPressed.
void MetronomeWidget::beginBpmEntry()
{
    bpmEntry->setText (juce::String (nearestInt (clickBpm())), juce::dontSendNotification);
    placeBpmEntry();
    bpmEntry->setVisible (true);
    bpmEntry->toFront (false);
    bpmEntry->showEditor();

    if (auto* editor = bpmEntry->getCurrentTextEditor())
    {
        editor->grabKeyboardFocus();
        editor->selectAll();
        editor->addKeyListener (this);
    }

    repaint();
}

void MetronomeWidget::commitBpmEntry()
{
    // Text without a number reads as 0, so an emptied entry closes and leaves the tempo as it was.
    if (const auto bpm = bpmEntry->getText().getFloatValue(); bpm > 0.0f)
        context.commands.drums.setClickTrackBpm (bpm);

    bpmEntry->setVisible (false);
    repaint();
}

void MetronomeWidget::editorHidden (juce::Label*, juce::TextEditor& editor)
{
    // Return and a click elsewhere commit through onCommit; Escape only closes the entry.
    editor.removeKeyListener (this);
    bpmEntry->setVisible (false);
    repaint();
}

// Lets the up and down arrows change the number being typed. Returning false passes other keys on
// to the editor; returning true keeps the arrows from moving the caret as well. The tempo itself
// does not change until the entry is committed.
bool MetronomeWidget::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    auto* editor = bpmEntry->getCurrentTextEditor();

    if (editor == nullptr || origin != editor)
        return false;

    const auto up = key.getKeyCode() == juce::KeyPress::upKey;

    if (! up && key.getKeyCode() != juce::KeyPress::downKey)
        return false;

    const auto text = editor->getText();
    // An empty entry counts from the tempo on show. The result is held to 20 to 300: up from 300
    // stays at 300, and up from 5 gives 20.
    const auto base = text.isNotEmpty() ? text.getIntValue() : nearestInt (shownBpm);
    editor->setText (juce::String (juce::jlimit (20, 300, base + (up ? 1 : -1))), false);
    editor->moveCaretToEnd();
    return true;
}

//==============================================================================
void MetronomeWidget::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0x38f2e9d8));
    const auto frame = getLocalBounds().toFloat();
    // The inset is capped at half the size, so a strip less than 1.5 px wide or high does not get
    // a negative frame.
    g.drawRoundedRectangle (frame.reduced (std::min (0.75f, frame.getWidth() / 2.0f), std::min (0.75f, frame.getHeight() / 2.0f)), 6.0f, 1.0f);

    // Labels and dots are drawn from the same grid, which keeps each label level with its row.
    const auto grid = getGrid();
    paintGlyph (g);
    paintRowLabels (g, grid);
    paintGrid (g, grid);
    paintBpmBox (g);
    paintPresetBox (g);
    paintColumnButtons (g);
}

void MetronomeWidget::paintGlyph (juce::Graphics& g) const
{
    const auto area = layout.toggleArea.toFloat();
    const auto w = area.getWidth(), h = area.getHeight();

    // The metronome preset gets a tapering body with a rod and a weight, in two colours that
    // depend on the click alone. It returns early, so hovering does not brighten it as it does the
    // drum below.
    if (isMetronomePreset)
    {
        const auto box = juce::Rectangle<float> (area.getX() + 0.14f * w, area.getY() + 0.2f * h, 0.72f * w, 0.6f * h);
        const auto cx = area.getCentreX(), iw = box.getWidth(), ih = box.getHeight();
        juce::Path body;
        body.startNewSubPath (cx - 0.42f * iw, box.getBottom());
        body.lineTo (cx + 0.42f * iw, box.getBottom());
        body.lineTo (cx + 0.17f * iw, box.getY());
        body.lineTo (cx - 0.17f * iw, box.getY());
        body.closeSubPath();
        g.setColour (clickEnabled ? amber : juce::Colour (0x61f2e9d8));
        g.fillPath (body);

        const auto from = juce::Point<float> (cx - 0.14f * iw, box.getBottom() - 0.02f * ih);
        const auto to = juce::Point<float> (cx + 0.16f * iw, box.getY() + 0.18f * ih);
        // Sits 45% of the way up the rod, and follows if either end is moved.
        const auto weight = from + (to - from) * 0.45f;
        const auto diameter = 0.16f * iw;
        g.setColour (clickEnabled ? juce::Colour (0x8c000000) : juce::Colour (0x38f2e9d8));
        g.drawLine ({ from, to }, 1.6f);
        g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (weight));
        return;
    }

    const auto box = juce::Rectangle<float> (area.getX() + 0.16f * w, area.getY() + 0.24f * h, 0.68f * w, 0.52f * h);
    const auto iw = box.getWidth(), ih = box.getHeight();
    const auto colour = clickEnabled ? (toggleHovered ? juce::Colour (0xffeccc87) : amber)
                                     : (toggleHovered ? juce::Colour (0xa6f2e9d8) : juce::Colour (0x61f2e9d8));
    g.setColour (colour);
    // Two ellipses, each 0.34 of the height, form the drum's rims. The side lines start and end
    // 0.17 in, at the rims' middles, where the ellipses are widest. The small filled ellipse is
    // centred on the top rim: 0.102 plus half of 0.136 is 0.17.
    g.drawEllipse (box.withHeight (0.34f * ih), 1.4f);
    g.drawEllipse (box.withTop (box.getBottom() - 0.34f * ih), 1.4f);
    g.drawLine (box.getX(), box.getY() + 0.17f * ih, box.getX(), box.getBottom() - 0.17f * ih, 1.4f);
    g.drawLine (box.getRight(), box.getY() + 0.17f * ih, box.getRight(), box.getBottom() - 0.17f * ih, 1.4f);
    g.fillEllipse (box.getX() + 0.34f * iw, box.getY() + 0.102f * ih, 0.32f * iw, 0.136f * ih);
}

void MetronomeWidget::paintRowLabels (juce::Graphics& g, const MetronomeLayout::Grid& grid) const
{
    if (layout.rowLabelArea.isEmpty())
        return;

    g.setFont (font.withHeight (9.0f));
    // The factors multiply: a metronome preset with the click on gets 0.9 * 0.65 = 0.585.
    g.setColour (cream ((clickEnabled ? 0.9f : 0.5f) * (isMetronomePreset ? 0.65f : 1.0f)));

    for (int row = 0; row < grid.numRows; ++row)
        g.drawText (rowLabel (row, isMetronomePreset, snareIsClap),
                    juce::Rectangle<float> ((float) layout.rowLabelArea.getX(), grid.y0 + (float) row * grid.rowPitch,
                                            (float) layout.rowLabelArea.getWidth() - 4.0f, grid.rowPitch),
                    juce::Justification::centredRight, false);
}

void MetronomeWidget::paintGrid (juce::Graphics& g, const MetronomeLayout::Grid& grid) const
{
    if (layout.gridArea.isEmpty())
        return;

    const auto n = grid.numSteps;
    const auto d = grid.dotDiameter;
    // Also checks the step against this grid's length, so a playing step beyond the shown columns
    // draws no marker.
    const auto playing = clickEnabled && playingStep >= 0 && playingStep < n;

    if (playing)
    {
        g.setColour (juce::Colour (0x1fe8c069));
        g.fillRoundedRectangle (juce::Rectangle<float>::leftTopRightBottom (grid.x0 + (float) playingStep * grid.stepPitch, (float) layout.gridArea.getY() + 2.0f,
                                                                            grid.x0 + (float) (playingStep + 1) * grid.stepPitch, (float) layout.gridArea.getBottom() - 2.0f),
                                2.0f);
    }

    for (int row = 0; row < grid.numRows; ++row)
    {
        for (int step = 0; step < n; ++step)
        {
            const auto on = pattern[(size_t) row][(size_t) step];
            const auto sounding = on && playing && step == playingStep;
            // Unlit dots on every fourth step are brighter, which marks the beats. The factors on
            // the next line dim this further: with the click off, a beat dot of a drum preset has
            // 0.26 * 0.5 = 0.13.
            auto alpha = sounding ? 1.0f : on ? 0.85f : (step % 4 == 0 ? 0.26f : 0.15f);
            alpha *= (clickEnabled ? 1.0f : 0.5f) * (isMetronomePreset ? 0.65f : 1.0f);
            // For 16 steps d is 7.5, so a sounding dot is 8.5 wide, a lit one 7.5 and an unlit one
            // 6.375.
            const auto diameter = sounding ? d + 1.0f : on ? d : 0.85f * d;
            g.setColour (withAlpha (on ? amberRgb : creamRgb, alpha));
            g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (grid.cellCentre (row, step)));
        }
    }

    // The hovered cell is checked against the grid before it indexes the pattern. A lit cell gets
    // a ring around it and an unlit one is filled in, so the two stay distinguishable under the
    // pointer.
    if (hoverRow >= 0 && hoverStep >= 0 && hoverRow < grid.numRows && hoverStep < n)
    {
        const auto centre = grid.cellCentre (hoverRow, hoverStep);

        if (pattern[(size_t) hoverRow][(size_t) hoverStep])
        {
            g.setColour (juce::Colour (0x8ce8c069));
            g.drawEllipse (juce::Rectangle<float> (d + 3.0f, d + 3.0f).withCentre (centre), 1.2f);
        }
        else
        {
            g.setColour (juce::Colour (0x66e8c069));
            g.fillEllipse (juce::Rectangle<float> (d, d).withCentre (centre));
        }
    }
}

void MetronomeWidget::paintBpmBox (juce::Graphics& g) const
{
    // The open entry takes the number's place, so number and word are left out until it closes.
    if (! bpmEntry->isVisible())
    {
        g.setFont (font.withHeight (14.0f));
        g.setColour (juce::Colour (clickEnabled ? 0xe6f2e9d8 : 0x80f2e9d8));
        g.drawText (juce::String (nearestInt (shownBpm)), bpmNumberArea().expanded (1.0f, 0.0f), juce::Justification::centred, false);
        g.setFont (font.withHeight (9.0f));
        g.setColour (juce::Colour (clickEnabled ? 0x8cf2e9d8 : 0x59f2e9d8));
        g.drawText ("BPM", bpmWordArea().expanded (1.0f, 0.0f), juce::Justification::centred, false);
    }

    if (layout.bpmArea.isEmpty())
        return;

    const auto resting = cream (tempoLockedToHost ? 0.2f : clickEnabled ? 0.55f : 0.35f);
    const auto arrowHover = tempoLockedToHost ? -1 : bpmArrowHover;
    g.setColour (arrowHover == 0 ? amber : resting);
    fillArrow (g, layout.bpmDownArrow, true);
    g.setColour (arrowHover == 1 ? amber : resting);
    fillArrow (g, layout.bpmUpArrow, false);
}

void MetronomeWidget::paintPresetBox (juce::Graphics& g) const
{
    if (layout.presetArea.isEmpty())
        return;

    const auto resting = juce::Colour (clickEnabled ? 0x8cf2e9d8 : 0x59f2e9d8);
    g.setColour (presetArrowHover == 0 ? amber : resting);
    fillArrow (g, layout.presetPrevArrow, true);
    g.setColour (presetArrowHover == 1 ? amber : resting);
    fillArrow (g, layout.presetNextArrow, false);

    g.setFont (font.withHeight (14.0f));
    g.setColour (juce::Colour (clickEnabled ? 0xe6f2e9d8 : 0x80f2e9d8));
    const auto& area = layout.presetArea;
    // The 44 taken off are the two 22 px arrows. A long name is squeezed on its single line, down
    // to 0.4 of its width.
    g.drawFittedText (presetName, { area.getX() + 22, area.getY(), std::max (0, area.getWidth() - 44), area.getHeight() },
                      juce::Justification::centred, 1, 0.4f);
}

void MetronomeWidget::paintColumnButtons (juce::Graphics& g) const
{
    const auto standalone = context.status.isStandalone.load();
    g.setFont (font.withHeight (10.5f));

    if (! layout.tapButton.isEmpty())
    {
        const auto since = clock.nowMilliseconds() - lastTapMs;
        // Fades in a straight line from 0.4 to nothing. Halfway through it adds 0.2, so with the
        // click on and no host lead the text has 0.8 and the outline 0.56.
        const auto flash = since >= 0.0 && since < tapFlashMs ? 0.4f * (1.0f - (float) (since / tapFlashMs)) : 0.0f;
        const auto w = juce::jlimit (0.0f, 1.0f, (tempoLockedToHost ? 0.2f : clickEnabled ? 0.6f : 0.35f) + flash);
        drawButtonOutline (g, layout.tapButton, cream (0.7f * w));
        g.setColour (tapHovered && ! tempoLockedToHost ? amber : cream (w));
        g.drawText ("TAP", layout.tapButton, juce::Justification::centred, false);
    }

    if (! layout.lengthButton.isEmpty())
    {
        const auto s = clickEnabled ? 0.6f : 0.35f;
        drawButtonOutline (g, layout.lengthButton, cream (0.7f * s));
        g.setColour (lengthHovered ? amber : cream (s));
        g.drawFittedText (shownStepCount == 32 ? "SHRINK" : "EXPAND", layout.lengthButton, juce::Justification::centred, 1, 0.8f);
    }

    if (! layout.syncButton.isEmpty())
    {
        const auto s = standalone ? 0.2f : clickEnabled ? 0.6f : 0.35f;

        // The filled look means sync is on and can take effect; in the standalone application the
        // button stays a dim outline whatever the setting.
        if (syncToDaw && ! standalone)
        {
            g.setColour (UiPalette::peach);
            g.fillRoundedRectangle (layout.syncButton.toFloat().withTrimmedLeft (1.0f).withTrimmedRight (1.0f), 4.0f);
            g.setColour (UiPalette::controlTrack);
        }
        else
        {
            drawButtonOutline (g, layout.syncButton, cream (0.7f * s));
            g.setColour (syncHovered ? amber : cream (s));
        }

        g.drawText ("SYNC", layout.syncButton, juce::Justification::centred, false);
    }
}
