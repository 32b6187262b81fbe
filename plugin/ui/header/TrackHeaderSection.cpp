/*
 * Shows one track's values and switches and turns clicks on them into commands, dialog flags and
 * engine requests. A tick polls the session: refreshTrackInfo compares a snapshot of the track
 * with the last one and rebuilds the painted texts when it differs, then refreshControlStates
 * brings the switches, the pill, the stem buttons and the open hint up to date. What was last
 * shown is cached, so an unchanged track costs comparisons rather than repaints. Click handlers
 * mostly call the same refresh themselves instead of waiting for the tick. Geometry is worked out
 * in resized and read back by paint.
 */
#include "TrackHeaderSection.h"

#include "NameLabel.h"
#include "ProgressPill.h"
#include "StemStatusText.h"
#include "TrackHeaderTexts.h"

#include "platform/linux/DesktopKeys.h"
#include "state/ProjectCommands.h"
#include "ui/widgets/EmbeddedTypefaces.h"
#include "ui/widgets/SvgButton.h"
#include "ui/widgets/TavikControlButton.h"
#include "ui/widgets/TextInput.h"
#include "ui/widgets/TransparentHotspot.h"
#include "ui/widgets/UiPalette.h"

#include <tuple>

namespace
{
    using Block = TrackHeaderLayout::Block;

    const juce::Colour buttonBase { 0xff8a8a92 };
    const juce::Colour translucentWhite { 0x8cffffff };
    const juce::Colour dimDot { 0x40ffffff };
    // About half opacity, set on the whole stem button, so its text and fill fade together.
    constexpr float dimmedStemAlpha = 128.0f / 255.0f;

    // The kerning is a proportion of the font height: 0.06 at height 11 adds about 0.66 pixels per
    // character.
    juce::Font fontOf (EmbeddedTypeface which, float height, float kerning = 0.0f)
    {
        return EmbeddedTypefaces::options (which).withHeight (height).withKerningFactor (kerning).toFont();
    }

    // A white triangle in a 12 x 8 box, or the same in another colour.
    std::unique_ptr<juce::Drawable> arrow (bool up, juce::Colour colour)
    {
        const auto path = up ? "M6 0.8 L11.2 7.2 H0.8 Z" : "M0.8 0.8 H11.2 L6 7.2 Z";
        // toDisplayString (false) leaves the alpha out, which gives the six hex digits that the
        // "#" in front needs.
        const auto svg = juce::String ("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 12 8\" width=\"12\" height=\"8\">"
                                       "<path d=\"") + path + "\" fill=\"#" + colour.toDisplayString (false) + "\"/></svg>";
        // The parsed XML is dereferenced without a test, so the text built above has to stay
        // well-formed.
        return juce::Drawable::createFromSVG (*juce::parseXML (svg));
    }

    // Measures sample texts instead of the current track's, so the source box keeps its width
    // whatever the tempo and key are. The three gaps stand between the four parts that
    // paintSourceRow draws; a part added there has to be added here too.
    int measuredSourceWidth (const juce::Font& label, const juce::Font& value)
    {
        const auto width = 3.0f * (float) TrackHeaderLayout::textGap + label.getStringWidthFloat ("SOURCE")
                         + label.getStringWidthFloat ("IN") + value.getStringWidthFloat ("9000.00 BPM")
                         + value.getStringWidthFloat ("C# maj/min");
        return juce::roundToInt (width);
    }

    // The header's buttons: peach text on the dark track colour, peach fill with dark text while lit.
    void applyHeaderLook (TavikControlButton& button)
    {
        button.useCustomColours = true;
        button.customFill = UiPalette::controlTrack;
        button.customDownFill = UiPalette::peach;
        button.customText = UiPalette::peach;
        button.customDownText = UiPalette::controlTrack;
        button.showPressed = false;
        button.kerning = 0.06f;
    }

    // The early return matters because callers pass the state again on refreshes where nothing
    // changed, and each repaint would be wasted.
    void setLit (TavikControlButton& button, bool lit)
    {
        if (button.filled == lit)
            return;

        button.filled = lit;
        button.repaint();
    }

    // Pitch and speed come back in semitones, the tempo adjustment in BPM. Any block other than
    // pitch and speed is read as tempo.
    float valueOf (const TrackRecord& track, Block block)
    {
        if (block == TrackHeaderLayout::pitch)
            return track.pitch.pitchSemitone.load();

        return block == TrackHeaderLayout::speed ? track.speed.speedSemitone.load() : track.tempo.bpmPlusMinus.load();
    }

    // What sets one value block's controls apart from another's. The hints are held by address, so
    // they must be strings that live as long as the static table in controlsOf.
    struct BlockControls
    {
        TrackHeaderSection::Row row;
        const char* upName;
        const char* downName;
        const juce::String* upHint;
        const juce::String* downHint;
        const char* hotspotId;
        const juce::String* valueHint;
    };

    const BlockControls& controlsOf (Block block)
    {
        // Indexed by the Block value, so the entries must stand in the enum's order: pitch 0,
        // speed 1, tempo 2.
        static const BlockControls table[] = {
            { TrackHeaderSection::pitchRow, "TrackPitchUpButton", "TrackPitchDownButton", &TrackHeaderTexts::pitchUpHint,
              &TrackHeaderTexts::pitchDownHint, "trackPitchHotspot", &TrackHeaderTexts::pitchValueHint },
            { TrackHeaderSection::speedRow, "TrackSpeedUpButton", "TrackSpeedDownButton", &TrackHeaderTexts::speedUpHint,
              &TrackHeaderTexts::speedDownHint, "trackSpeedHotspot", &TrackHeaderTexts::speedValueHint },
            { TrackHeaderSection::tempoRow, "TrackTempoAdjUpButton", "TrackTempoAdjDownButton", &TrackHeaderTexts::tempoUpHint,
              &TrackHeaderTexts::tempoDownHint, "trackTempoAdjHotspot", &TrackHeaderTexts::tempoValueHint },
        };
        return table[(size_t) block];
    }

    // The component id of an arrow: its name with a lower-case first letter.
    juce::String idOf (const char* name)
    {
        // "TrackPitchUpButton" becomes "trackPitchUpButton".
        const juce::String text (name);
        return text.substring (0, 1).toLowerCase() + text.substring (1);
    }
}

// Members are initialised in the order the class declares them, whatever the order here: both
// fonts must be declared before sourceWidth, which is measured with them.
TrackHeaderSection::TrackHeaderSection (const ViewContext& viewContext, UiClock& uiClock)
    : context (viewContext),
      clock (uiClock),
      regularFont (fontOf (EmbeddedTypeface::sofiaSansRegular, 14.0f)),
      lightFont (fontOf (EmbeddedTypeface::sofiaSansLight, 14.0f)),
      labelFont (fontOf (EmbeddedTypeface::sofiaSansLight, 11.0f, 0.06f)),
      valueFont (fontOf (EmbeddedTypeface::sofiaSansLight, 17.0f)),
      sourceWidth (measuredSourceWidth (labelFont, valueFont)),
      upArrow (arrow (true, juce::Colours::white)),
      downArrow (arrow (false, juce::Colours::white)),
      upArrowHover (arrow (true, UiPalette::peach)),
      downArrowHover (arrow (false, UiPalette::peach))
{
    setName ("trackHeaderSection");
    setComponentID ("trackHeaderSection");
    // The controls must exist before the first refresh, which dereferences them without a test.
    // That refresh fills the header at once, ahead of the first tick.
    createControls();
    refreshTrackInfo();
    ticks = context.tick.subscribe (*this, refreshHz, [this] { refreshTrackInfo(); });
}

TrackHeaderSection::~TrackHeaderSection()
{
    // The tick callback holds a plain this, so the subscription goes first, while the controls it
    // would touch still exist.
    ticks.reset();
}

//==============================================================================
void TrackHeaderSection::createControls()
{
    nameLabel = std::make_unique<NameLabel> (*this);
    addAndMakeVisible (*nameLabel);

    // The height of 24 is the one the layout gives the input inside the 30-high name box.
    renameInput = std::make_unique<TextInput> (juce::String(), regularFont, nullptr, 200.0f, 24.0f, 14.0f);
    renameInput->maxTextLength = 48;
    renameInput->backgroundColour = UiPalette::controlTrack;
    renameInput->outlineColour = juce::Colours::transparentBlack;
    renameInput->textColour = juce::Colours::white;
    renameInput->setColour (juce::Label::textColourId, juce::Colours::white);
    renameInput->setColour (juce::TextEditor::textColourId, juce::Colours::white);
    renameInput->onCommit = [safe = juce::Component::SafePointer<TrackHeaderSection> (this)]
    {
        if (safe != nullptr)
            safe->commitRename();
    };
    // Added hidden: beginRename shows it, and commitRename or the next refresh hides it again.
    addChildComponent (*renameInput);

    // The click just raises a flag in the shared dialog state; nothing is opened from here.
    makeHotspot (sourceHotspot, "trackSourceHotspot", [this] { context.dialogs.sourceTempoAndKey = true; },
                 TrackHeaderTexts::sourceHint, sourceRow);
    createValueControls();
    createSwitches();
    createStemControls();
}

void TrackHeaderSection::createValueControls()
{
    // The slots are indexed by block and resized places them, so this order settles the order of
    // the child components and not where they stand on screen.
    for (const auto block : { TrackHeaderLayout::speed, TrackHeaderLayout::pitch, TrackHeaderLayout::tempo })
    {
        const auto& controls = controlsOf (block);
        makeArrowButton (upArrows[(size_t) block], controls.upName, true, [this, block] { stepValue (block, 1); },
                         *controls.upHint, controls.row);
        makeArrowButton (downArrows[(size_t) block], controls.downName, false, [this, block] { stepValue (block, -1); },
                         *controls.downHint, controls.row);
    }

    for (const auto block : { TrackHeaderLayout::speed, TrackHeaderLayout::pitch, TrackHeaderLayout::tempo })
    {
        const auto& controls = controlsOf (block);
        makeHotspot (valueHotspots[(size_t) block], controls.hotspotId, [this, block] { openValueDialog (block); },
                     *controls.valueHint, controls.row);
    }

    // The dot has no row to light; its text says what a click would do as the pointer arrives.
    autoRoundHotspot = std::make_unique<TransparentHotspot>();
    autoRoundHotspot->setComponentID ("autoSnapDot");
    autoRoundHotspot->onClick = [safe = juce::Component::SafePointer<TrackHeaderSection> (this)]
    {
        if (safe != nullptr)
            safe->clickAutoRound();
    };
    // The flag is read when the pointer arrives rather than when the control is made, since it
    // changes with the track and with clicks.
    autoRoundHotspot->onMouseEnter = [this]
    {
        showHint (TrackHeaderTexts::autoRoundHint (context.session.getTrack (shownTrack()).autoRoundTempo.enabled.load()));
    };
    autoRoundHotspot->onMouseExit = [this] { showHint ({}); };
    addAndMakeVisible (*autoRoundHotspot);
}

void TrackHeaderSection::createSwitches()
{
    makeSwitch (reverseButton, "REVERSE", "trackReverseButton",
                [this] { context.commands.trackModes.toggleReverse(); },
                [] { return TrackHeaderTexts::reverseHint; });
}

void TrackHeaderSection::createStemControls()
{
    // position is the place in the row, from the left; stemOfButton turns it into the stem number
    // that the commands and status texts use. The two must not be mixed up.
    for (int position = 0; position < numStems; ++position)
    {
        // "VOCALS", "stemVocalsButton": the stem's name in capitals, and in its button's id.
        const juce::String name (stemTable[(size_t) position].name);
        // The null click leaves onClick empty; it is set below, because a stem click needs the
        // modifier keys and its own hint handling.
        auto& button = makeSwitch (stemButtons[(size_t) position], name.toUpperCase(), "stem" + name + "Button", nullptr,
                                   [this, position] { return getStemStatusText (stemOfButton (position)); });
        button.segment = position == 0 ? TavikControlButton::leftEnd
                       : position == numStems - 1 ? TavikControlButton::rightEnd
                                                  : TavikControlButton::middle;
        button.onClick = [safe = juce::Component::SafePointer<TrackHeaderSection> (this), position]
        {
            if (safe != nullptr)
                safe->clickStem (position);
        };
        // Replaces the handler that makeSwitch installed. Going through hoverStem records which
        // stem is under the pointer, so that refreshStemHint can keep the text current. -1 stands
        // for none.
        button.onHighlightChanged = [this, position] (bool over) { hoverStem (over ? stemOfButton (position) : -1); };
    }

    pill = std::make_unique<ProgressPill>();
    pill->setComponentID ("stemProgressPill");
    pill->backgroundColour = UiPalette::controlTrack;
    pill->fillColour = UiPalette::peach;
    pill->textColour = UiPalette::peach;
    pill->textOnFillColour = UiPalette::controlTrack;
    pill->onClick = [safe = juce::Component::SafePointer<TrackHeaderSection> (this)]
    {
        if (safe != nullptr)
            safe->clickPill();
    };
    // 0 is the number for the pill and the track in general, as in StemStatusText::forStem.
    pill->onHoverChanged = [this] (bool over) { hoverStem (over ? 0 : -1); };
    // Starts hidden; refreshStemRow swaps it with the stem buttons, which lie under the same
    // rectangle.
    addChildComponent (*pill);

    // The button stands for one value of the trigger mode: it counts as on when the mode is gate,
    // both in this hint and in refreshSwitches.
    makeSwitch (midiHoldButton, "MIDI HOLD", "trackMidiHoldButton",
                [this] { context.commands.trackModes.toggleMidiHold(); },
                [this] { return TrackHeaderTexts::midiHoldHint (context.session.getTrack (shownTrack()).triggerMode.mode.load()
                                                                == Model::TrackTriggerMode::gate); });
    makeSwitch (overlapButton, "OVERLAP", "trackOverlapButton",
                [this] { context.commands.trackModes.toggleOverlap(); },
                [this] { return TrackHeaderTexts::overlapHint (context.session.getTrack (shownTrack()).polyphony.isPolyphonic.load()); });
}

// Creates the hotspot in the given slot, which owns it. The click checks that the header still
// exists before running; the hover callbacks use this directly and so rely on the hotspot
// belonging to the header. The hint is copied into the callback, which suits texts that don't
// depend on state.
TransparentHotspot& TrackHeaderSection::makeHotspot (std::unique_ptr<TransparentHotspot>& slot, const juce::String& id,
                                                     std::function<void()> click, const juce::String& hint, Row row)
{
    slot = std::make_unique<TransparentHotspot>();
    slot->setComponentID (id);
    slot->onClick = [safe = juce::Component::SafePointer<TrackHeaderSection> (this), click]
    {
        if (safe != nullptr)
            click();
    };
    slot->onMouseEnter = [this, hint, row] { enterRow (row, hint); };
    slot->onMouseExit = [this, row] { exitRow (row); };
    addAndMakeVisible (*slot);
    return *slot;
}

SvgButton& TrackHeaderSection::makeArrowButton (std::unique_ptr<SvgButton>& slot, const juce::String& name, bool up,
                                                std::function<void()> click, const juce::String& hint, Row row)
{
    // Wrapped before the button is made, because the button takes its click handler in the
    // constructor.
    auto safeClick = [safe = juce::Component::SafePointer<TrackHeaderSection> (this), click]
    {
        if (safe != nullptr)
            click();
    };

    slot = std::make_unique<SvgButton> (name, juce::String(), up ? *upArrow : *downArrow, regularFont, juce::Colours::white,
                                        14.0f, 0.0f, 0.0f, 0.0f, false, safeClick);
    slot->setComponentID (idOf (name.toRawUTF8()));
    slot->hoverTint = UiPalette::peach;
    // The pitch, speed and tempo arrows that point the same way are given the same two drawables,
    // white at rest and peach under the pointer.
    slot->setImages (up ? *upArrow : *downArrow, up ? upArrowHover.get() : downArrowHover.get());
    slot->onMouseEnter = [this, hint, row] { enterRow (row, hint); };
    slot->onMouseExit = [this, row] { exitRow (row); };
    addAndMakeVisible (*slot);
    return *slot;
}

// Takes the hint as a function, so the text is built when it is shown and can follow the switch's
// state. With a null click the caller has to set onClick itself.
TavikControlButton& TrackHeaderSection::makeSwitch (std::unique_ptr<TavikControlButton>& slot, const juce::String& text,
                                                    const juce::String& id, std::function<void()> click,
                                                    std::function<juce::String()> hint)
{
    slot = std::make_unique<TavikControlButton> (text, buttonBase);
    slot->setComponentID (id);
    applyHeaderLook (*slot);

    // The captured button pointer is plain: it belongs to a slot of the header, so it may be used
    // after the test of safe and not before.
    if (click != nullptr)
        slot->onClick = [safe = juce::Component::SafePointer<TrackHeaderSection> (this), click, hint, button = slot.get()]
        {
            if (safe == nullptr)
                return;

            // The command runs first, so that the refresh reads the new state and lights the
            // button now rather than on the next tick.
            click();
            safe->refreshControlStates();

            // The hint under the pointer says what the switch does now.
            if (button->isOver())
                safe->showHint (hint());
        };

    slot->onHighlightChanged = [this, hint] (bool over) { showHint (over ? hint() : juce::String()); };
    addAndMakeVisible (*slot);
    return *slot;
}

// Valid once createValueControls has filled both arrays; the slots are dereferenced without a
// test.
SvgButton& TrackHeaderSection::getArrow (TrackHeaderLayout::Block block, bool up) const noexcept
{
    return up ? *upArrows[(size_t) block] : *downArrows[(size_t) block];
}

//==============================================================================
void TrackHeaderSection::enterRow (Row row, const juce::String& hint)
{
    showHint (hint);

    // A block's arrows and its value hotspot share one row, so moving between them renews the hint
    // but needs no repaint while the row stays lit.
    if (hoveredRow != row)
    {
        hoveredRow = row;
        repaint();
    }
}

void TrackHeaderSection::exitRow (Row row)
{
    showHint ({});

    // The row is put out just when it is still the lit one, so an exit that arrives after another
    // row was entered leaves that row lit.
    if (hoveredRow == row)
    {
        hoveredRow = noRow;
        repaint();
    }
}

void TrackHeaderSection::stepValue (Block block, int direction)
{
    auto& tuning = context.commands.tuning;
    // Steps from the track's live value and not from the rounded text on screen.
    const auto value = valueOf (context.session.getTrack (shownTrack()), block);

    // The tempo adjustment moves by a whole BPM and keeps its fraction: 2.5 goes up to 3.5. Speed
    // and pitch leave the choice of the next value to semitoneStep.
    if (block == TrackHeaderLayout::tempo)
        tuning.setTrackTempoAdjustment (true, value + (float) direction);
    else if (block == TrackHeaderLayout::speed)
        tuning.setTrackSpeed (true, TrackTuning::semitoneStep (value, direction));
    else
        tuning.setTrackPitch (true, TrackTuning::semitoneStep (value, direction));
}

// The nested conditional picks one of three flags by reference, and the assignment at the end
// raises the picked one. The three must therefore keep the same type.
void TrackHeaderSection::openValueDialog (Block block)
{
    auto& dialogs = context.dialogs;
    (block == TrackHeaderLayout::speed ? dialogs.trackSpeed
                                       : block == TrackHeaderLayout::pitch ? dialogs.trackPitch : dialogs.trackTempoAdjust) = true;
}

void TrackHeaderSection::clickAutoRound()
{
    const auto track = shownTrack();
    auto& flag = context.session.getTrack (track).autoRoundTempo.enabled;

    // Turning it off asks first; the dialog's answer turns it off.
    if (flag.load())
        context.dialogs.autoRoundTempoOff.raise (track);
    else
        context.commands.tuning.turnAutoRoundTempoOn();

    // Read again instead of assumed: while the dialog waits for its answer the flag is still on,
    // so the dot stays lit. Once the flag changes, the snapshot in refreshTrackInfo differs and
    // the dot follows.
    autoRoundShown = flag.load() ? 1 : 0;
    repaint();
}

void TrackHeaderSection::clickStem (int position)
{
    const auto stem = stemOfButton (position);
    auto& stems = context.commands.stems;

    // Uses the modifiers the button kept from its mouse event. With the primary key down the stem
    // is switched in or out of the mix; a plain click selects it as the solo stem.
    if (DesktopKeys::isPrimaryDown (juce::ModifierKeys (stemButtons[(size_t) position]->lastMouseMods)))
        stems.toggleStemInMix (stem);
    else
        stems.selectSoloStem (stem);

    refreshControlStates();
    // The text is stored as it is shown, so the next refreshStemHint finds it unchanged and does
    // not send it again.
    showHint (stemHintShown = getStemStatusText (stem));
}

// The pill has two meanings for a click. While a separation runs or waits, the click cancels it;
// after a failure, it puts the failure away.
void TrackHeaderSection::clickPill()
{
    const auto track = shownTrack();
    const auto state = TrackStemState::read (context.session, context.status, track);

    // The cancel runs on the audio thread's next block; the text below may still tell of the run.
    if (state.pillShown())
    {
        // A track with stems selected goes back to the full mix, selection 0, before the cancel is
        // posted.
        if (state.selection != 0)
            context.commands.stems.setTrackStemMode (track, 0);

        context.requests.post ({ EngineRequest::Kind::cancelStemSeparation, track });
    }
    else if (state.failureOnPill())
    {
        // The failure is read: the stem buttons come back to try again.
        failuresPutAway[(size_t) track] = state.failureCount;
        // Putting a failure away changes nothing in TrackStemState, so refreshStemRow would see an
        // equal state and return early. Forgetting the last state makes it run and bring the
        // buttons back.
        stemStateShown.reset();
    }

    refreshControlStates();
    showHint (stemHintShown = getStemStatusText (0));
}

// stem is 1..4 for a button, 0 for the pill and -1 when the pointer leaves. The number is kept in
// hintStem, which decides whether later refreshes update the hint.
void TrackHeaderSection::hoverStem (int stem)
{
    hintStem = stem;

    if (stem < 0)
    {
        stemHintShown.clear();
        showHint ({});
        return;
    }

    // A model installed since the last look shows at once.
    context.commands.stems.refreshAvailability();
    showHint (stemHintShown = getStemStatusText (stem));
}

// Keeps the hint in step while the pointer rests, for example as the percentage climbs. An
// unchanged text is not sent again.
void TrackHeaderSection::refreshStemHint()
{
    if (hintStem < 0)
        return;

    if (const auto text = getStemStatusText (hintStem); text != stemHintShown)
        showHint (stemHintShown = text);
}

void TrackHeaderSection::beginRename()
{
    // Filling in the current name must not count as an edit, hence no notification.
    renameInput->setText (ProjectCommands::getTrackDisplayName (context.session, shownTrack()), juce::dontSendNotification);
    renameInput->setVisible (true);
    renameInput->toFront (false);
    // The editor exists from this call on, so it has to come before getCurrentTextEditor. The
    // input is made visible earlier still, since a hidden component can't take the keyboard focus.
    renameInput->showEditor();

    if (auto* editor = renameInput->getCurrentTextEditor())
    {
        editor->grabKeyboardFocus();
        editor->moveCaretToEnd();
    }
}

void TrackHeaderSection::commitRename()
{
    // The name goes to the track shown at the moment of the commit, with spaces at both ends
    // removed. The label picks it up when the next snapshot differs.
    context.commands.settings.renameTrack (shownTrack(), renameInput->getText().trim());
    renameInput->setVisible (false);
}

juce::String TrackHeaderSection::getStemStatusText (int stem) const
{
    // The stem state is read afresh, but the percentage is the one refreshPill last worked out, so
    // the hint and the pill give the same number.
    return StemStatusText::forStem (TrackStemState::read (context.session, context.status, shownTrack()), progress.shown(), stem);
}

//==============================================================================
TrackHeaderSection::TrackInfoSource TrackHeaderSection::TrackInfoSource::read (const SessionModel& session, int track)
{
    const auto& record = session.getTrack (track);
    // The values are loaded one at a time, so a change in between can give a mixed snapshot; the
    // next tick reads again and corrects it. The track index is part of it, so switching tracks
    // counts as a change even when the values match. The order must match the struct's fields.
    return { track,
             record.displayName.get(),
             record.lastImportPath.get(),
             record.key.originalKey.load(),
             record.autoRoundTempo.enabled.load() ? 1 : 0,
             record.originalTempo.originalTempo.load(),
             record.speed.speedSemitone.load(),
             record.pitch.pitchSemitone.load(),
             record.tempo.bpmPlusMinus.load() };
}

bool TrackHeaderSection::TrackInfoSource::operator!= (const TrackInfoSource& other) const
{
    // A field added to the snapshot has to go into both lists at the same place, or its changes
    // will not reach the screen.
    return std::tie (track, displayName, importPath, key, autoRound, bpm, speed, pitch, tempo)
        != std::tie (other.track, other.displayName, other.importPath, other.key, other.autoRound, other.bpm, other.speed, other.pitch, other.tempo);
}

void TrackHeaderSection::refreshTrackInfo()
{
    const auto trackIndex = shownTrack();

    // An edit that ended without a commit (Escape) leaves the input open; it goes now.
    if (renameInput->isVisible() && ! renameInput->isBeingEdited())
        renameInput->setVisible (false);

    // Formatting the texts is left out while the snapshot is unchanged, which is the usual case on
    // a tick.
    if (const auto source = TrackInfoSource::read (context.session, trackIndex); source != infoSource)
    {
        infoSource = source;
        applyTrackInfo (trackIndex);
    }

    // Runs even when the snapshot is equal, because the switches, the stem state and the
    // separation progress are not part of it.
    refreshControlStates();
}

void TrackHeaderSection::applyTrackInfo (int trackIndex)
{
    nameLabel->setText (ProjectCommands::getTrackDisplayName (context.session, trackIndex));

    const auto key = TrackHeaderTexts::keyText (infoSource.key);
    const auto bpm = TrackHeaderTexts::bpmText (infoSource.bpm);
    const auto speed = TrackHeaderTexts::signedValueText (infoSource.speed);
    const auto pitch = TrackHeaderTexts::signedValueText (infoSource.pitch);
    const auto tempo = TrackHeaderTexts::signedValueText (infoSource.tempo);

    // Compares the formatted texts, so a value that changes by less than its text shows causes no
    // repaint. The name is left out because a child component displays it.
    if (key != keyText || bpm != bpmText || speed != speedText || pitch != pitchText || tempo != tempoText
        || infoSource.autoRound != autoRoundShown)
    {
        keyText = key;
        bpmText = bpm;
        speedText = speed;
        pitchText = pitch;
        tempoText = tempo;
        autoRoundShown = infoSource.autoRound;
        repaint();
    }
}

// Reads the stem state once, so the pill and the stem row are drawn from the same moment. The pill
// goes before the hint, whose text uses the progress that refreshPill has just updated.
void TrackHeaderSection::refreshControlStates()
{
    const auto track = shownTrack();
    const auto state = TrackStemState::read (context.session, context.status, track);

    refreshSwitches (track);
    refreshPill (track, state);
    refreshStemRow (state);
    refreshStemHint();
}

void TrackHeaderSection::refreshSwitches (int trackIndex)
{
    const auto& track = context.session.getTrack (trackIndex);
    const auto reversed = track.reverse.isReversed.load() ? 1 : 0;
    const auto overlap = track.polyphony.isPolyphonic.load() ? 1 : 0;
    const auto mode = track.triggerMode.mode.load();

    // The cache is updated inside the call, so the button is touched on a change and left alone
    // otherwise.
    if (reversed != reverseShown)
        setLit (*reverseButton, (reverseShown = reversed) == 1);

    if (overlap != overlapShown)
        setLit (*overlapButton, (overlapShown = overlap) == 1);

    // The mode itself is cached, not the lit state: a change between two modes other than gate
    // passes this test, and setLit then finds nothing to do.
    if (mode != triggerModeShown)
        setLit (*midiHoldButton, (triggerModeShown = mode) == Model::TrackTriggerMode::gate);
}

bool TrackHeaderSection::pillShown (int track, const TrackStemState& state) const
{
    // A failure is put away by its count. If failure 2 was dismissed the pill stays hidden while
    // the count is 2, and a third failure no longer matches and brings it back.
    return state.pillShown() || (state.failureOnPill() && failuresPutAway[(size_t) track] != state.failureCount);
}

void TrackHeaderSection::refreshPill (int track, const TrackStemState& state)
{
    const auto reported = context.status.jobs.stemSeparationProgress[(size_t) track].load();
    // Called before the early return and also while the pill is hidden, so the smoothed value
    // keeps moving with the clock on each refresh.
    const auto shown = progress.update (track, state.status, reported, clock.nowMilliseconds());
    const auto failed = state.failureOnPill();
    const auto waiting = state.waiting();

    // A failure doesn't take this shortcut, because its text depends on the kind of failure, which
    // the three cached values don't hold. The comparison further down still prevents needless
    // repaints.
    if (shown == progressPainted && failed == pillPaintedFailed && waiting == pillPaintedWaiting && ! failed)
        return;

    progressPainted = shown;
    pillPaintedFailed = failed;
    pillPaintedWaiting = waiting;

    // A failed separation: the pill empties and names the trouble in red. One that waits for
    // another's turn says so until its own progress comes.
    const auto percent = failed || waiting ? 0 : juce::jmin (shown, 100);
    // Failure wins over waiting. While running, the percentage is capped, so a shown value above
    // 100 still reads "SEPARATING 100%".
    const auto text = failed ? StemFailure::pillText (state.failure.kind)
                             : waiting ? juce::String ("WAITING") : "SEPARATING " + juce::String (percent) + "%";
    const auto colour = failed ? UiPalette::chopRed : UiPalette::peach;

    if (pill->percent != percent || pill->text != text || pill->textColour != colour)
    {
        pill->percent = percent;
        pill->text = text;
        pill->textColour = colour;
        pill->repaint();
    }
}

void TrackHeaderSection::refreshStemRow (const TrackStemState& state)
{
    // Without this return the fake mouse move at the end would be sent on each tick.
    if (stemStateShown == state)
        return;

    stemStateShown = state;
    // The local hides the method of the same name, so the call needs this->.
    const auto pillShown = this->pillShown (shownTrack(), state);
    const auto alpha = state.buttonsDimmed() ? dimmedStemAlpha : 1.0f;
    // The pill and the buttons occupy the same place, so their visibility is set from the one flag
    // and they are not shown together.
    pill->setVisible (pillShown);

    for (int position = 0; position < numStems; ++position)
    {
        auto& button = *stemButtons[(size_t) position];
        setLit (button, state.isStemActive (stemOfButton (position)));

        if (button.getAlpha() != alpha)
            button.setAlpha (alpha);

        button.setVisible (! pillShown);
    }

    // Buttons that came or went under a resting pointer learn of it, and their hints follow.
    juce::Desktop::getInstance().getMainMouseSource().triggerFakeMove();
}

//==============================================================================
void TrackHeaderSection::resized()
{
    layout = TrackHeaderLayout::forSize (getWidth(), getHeight(), sourceWidth);

    nameLabel->setBounds (layout.nameBox);
    renameInput->setBounds (layout.renameInput);
    sourceHotspot->setBounds (layout.sourceBox);
    // false raises the hotspot without making it active, so a resize doesn't take the keyboard
    // focus from a rename.
    sourceHotspot->toFront (false);

    for (size_t b = 0; b < (size_t) TrackHeaderLayout::numBlocks; ++b)
    {
        valueHotspots[b]->setBounds (layout.blocks[b].hotspot);
        upArrows[b]->setBounds (layout.blocks[b].upArrow);
        downArrows[b]->setBounds (layout.blocks[b].downArrow);
    }

    // Takes the enlarged rectangle, so the target is easier to hit than the small dot that paint
    // draws.
    autoRoundHotspot->setBounds (layout.dotHotspot);
    reverseButton->setBounds (layout.reverse);

    for (size_t s = 0; s < stemButtons.size(); ++s)
        stemButtons[s]->setBounds (layout.stemButtons[s]);

    pill->setBounds (layout.stemRow);
    midiHoldButton->setBounds (layout.midiHold);
    overlapButton->setBounds (layout.overlap);
}

void TrackHeaderSection::visibilityChanged()
{
    if (isVisible())
        return;

    // A header hidden under the pointer would otherwise come back with its row still lit.
    hoveredRow = noRow;
    nameLabel->clearHover();
}

void TrackHeaderSection::paint (juce::Graphics& g)
{
    g.setColour (UiPalette::controlTrack);

    // The boxes go down first, as the texts and the dot are painted over them; the child controls
    // then draw on top.
    for (const auto& box : { layout.nameBox, layout.sourceBox, layout.valueBox })
        g.fillRoundedRectangle (box.toFloat(), 4.0f);

    paintSourceRow (g);
    paintValueBlocks (g);

    g.setColour (autoRoundShown == 1 ? UiPalette::peach : dimDot);
    g.fillEllipse (layout.dot.toFloat());
}

juce::Colour TrackHeaderSection::labelColour (Row row) const
{
    // The alpha 0x8c is that of translucentWhite, so hovering changes a label's hue and not its
    // strength.
    return hoveredRow == row ? UiPalette::peach.withAlpha ((juce::uint8) 0x8c) : translucentWhite;
}

juce::Colour TrackHeaderSection::valueColour (Row row) const
{
    return hoveredRow == row ? UiPalette::peach : juce::Colours::white;
}

void TrackHeaderSection::paintSourceRow (juce::Graphics& g) const
{
    const struct { juce::String text; const juce::Font* font; juce::Colour colour; } parts[] = {
        { "SOURCE", &labelFont, labelColour (sourceRow) },
        { bpmText + " BPM", &valueFont, valueColour (sourceRow) },
        { "IN", &labelFont, labelColour (sourceRow) },
        { keyText, &valueFont, valueColour (sourceRow) },
    };

    // The parts flow one after another by measured width: if "SOURCE" is 45 wide and starts at
    // 246, the tempo starts at 246 + 45 + 6 = 297. A short tempo or key leaves its spare room at
    // the right end of the box.
    auto x = (float) layout.sourceText.getX();

    for (const auto& part : parts)
    {
        const auto width = part.font->getStringWidthFloat (part.text);
        g.setFont (*part.font);
        g.setColour (part.colour);
        g.drawText (part.text, juce::Rectangle<float> (x, (float) layout.sourceText.getY(), width, (float) layout.sourceText.getHeight()),
                    juce::Justification::centredLeft, false);
        x += width + (float) TrackHeaderLayout::textGap;
    }
}

void TrackHeaderSection::paintValueBlocks (juce::Graphics& g) const
{
    // The values are held by reference to the cached texts, which outlive this local table.
    const struct { Block block; const char* label; const juce::String& value; } blocks[] = {
        { TrackHeaderLayout::pitch, "PITCH", pitchText },
        { TrackHeaderLayout::speed, "SPEED", speedText },
        { TrackHeaderLayout::tempo, "TEMPO ADJ.", tempoText },
    };

    for (const auto& block : blocks)
    {
        // The same table gave the arrows and the hotspot their row, so hovering one of them lights
        // the matching label and value.
        const auto row = controlsOf (block.block).row;
        // Label and value sit in fixed columns, unlike the source row, so the arrows keep their
        // place as the digits change.
        const auto& area = layout.blocks[(size_t) block.block];
        g.setFont (labelFont);
        g.setColour (labelColour (row));
        g.drawText (block.label, area.label, juce::Justification::centredLeft, false);
        g.setFont (valueFont);
        g.setColour (valueColour (row));
        g.drawText (block.value, area.value, juce::Justification::centredLeft, false);
    }
}
