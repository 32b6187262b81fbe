/*
 * Builds the main screen from its sections, track pages, drop layer and cards, and keeps them in
 * step with the session and the shared status. Little is pushed to it: buttons and commands change
 * flags, and refresh(), run by a tick, compares them with what is shown and applies the
 * differences. Held computer keys reach the engine through keyStateChanged(), while keyPressed()
 * handles shortcuts and decides which keys the host may still have. Pages are numbered from 1 with
 * 0 as the performance page, whereas tracks and the page array count from 0.
 */
#include "RealtimeScreen.h"

#include "BackgroundSection.h"
#include "FileDropRouting.h"

#include "ui/cards/DragToDawOverlay.h"
#include "ui/chopedit/ChopEditPanel.h"
#include "ui/cards/ProjectsOverlay.h"
#include "ui/cards/SamplerSettingsOverlay.h"
#include "ui/record/CapturePanelOverlay.h"
#include "ui/reel/ReelRecorderOverlay.h"
#include "ui/dialogs/DialogsSection.h"
#include "ui/export/ExportDialogHost.h"
#include "ui/header/TrackHeaderSection.h"
#include "ui/keyboard/ChopKeyboardSection.h"
#include "ui/performance/PerformancePageLinks.h"
#include "ui/performance/PerformanceSection.h"
#include "ui/rack/EffectsRackSection.h"
#include "ui/topbar/TopBarSection.h"
#include "ui/trackpage/TrackPage.h"
#include "ui/waveform/ChopColumn.h"

#include "commands/MidiLearnCommit.h"
#include "core/SessionStatus.h"
#include "platform/linux/DesktopKeys.h"

#include <algorithm>

namespace
{
    // JUCE keeps mouse buttons in the same raw flags; masking with this set leaves them out, so a
    // shortcut still matches while a button is pressed.
    constexpr int modifierSet = juce::ModifierKeys::shiftModifier | DesktopKeys::primaryModifier | DesktopKeys::optionModifier;

    // Of Shift, Ctrl (Command) and Alt (Option), exactly `flags` are held.
    bool exactly (const juce::KeyPress& key, int flags)
    {
        return (key.getModifiers().getRawFlags() & modifierSet) == flags;
    }

    bool isLetter (const juce::KeyPress& key, juce::juce_wchar letter)
    {
        const auto code = key.getKeyCode();
        // Codes from 256 up belong to no plain letter and are refused before the conversion.
        // Lower-casing lets the code for 'Z' match 'z' whether or not Shift is held; exactly()
        // judges the modifiers separately.
        return code < 256 && juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) code) == letter;
    }
}

RealtimeScreen::RealtimeScreen (const ViewContext& viewContext)
    : context (viewContext),
      keyboard (viewContext)
{
    keyboard.onSavedChopPlayed = [this] (int track, int savedChop)
    {
        // The keyboard reports a track counted from 0 and the lookup takes a page counted from 1,
        // hence the added one: track 0 is found on page 1.
        if (auto* strip = poolStripOfPage (track + 1))
            strip->setHeldChop (savedChop);
    };

    setComponentID ("realtimeScreen");
    setInterceptsMouseClicks (true, true);

    buildSections();
    buildDropLayer();
    buildCards();

    // Focus can only be taken while the screen is showing. If it is not yet, the grab below does
    // nothing and visibilityChanged() or a later refresh() repeats it.
    setWantsKeyboardFocus (true);
    addKeyListener (this);
    resized();
    grabInitialFocus();
    ticks = context.tick.subscribe (*this, refreshHz, [this] { refresh(); });

    // A learned binding and the card requests go on while the splash or an advertisement covers
    // the screen: the producer finds the card open and the binding saved when it shows again.
    coveredTicks = context.tick.subscribe (*this, refreshHz, [this]
    {
        // While the screen is shown, refresh() does this work already, so this subscription then
        // steps aside.
        if (! ViewTick::isShown (*this))
            refreshUnderCover();
    }, true);
}

RealtimeScreen::~RealtimeScreen()
{
    // Both subscriptions call into this object, so they end before any member is destroyed.
    coveredTicks.reset();
    ticks.reset();
    removeKeyListener (this);
}

void RealtimeScreen::buildSections()
{
    // The order of adding is also the stacking order: JUCE paints a later child over an earlier
    // one, so the background comes first. The track pages are built before the chop edit panel and
    // the chop keyboard they talk to, which is why their callbacks test those pointers.
    backgroundSection = std::make_unique<BackgroundSection>();
    addAndMakeVisible (*backgroundSection);

    trackHeaderSection = std::make_unique<TrackHeaderSection> (context);
    addAndMakeVisible (*trackHeaderSection);
    topBarSection = std::make_unique<TopBarSection> (context);
    topBarSection->onImport = [this] { chooseFileToImport(); };
    addAndMakeVisible (*topBarSection);

    buildTrackPages();

    chopEditPanel = std::make_unique<ChopEditPanel> (context);
    addAndMakeVisible (*chopEditPanel);
    performanceSection = std::make_unique<PerformanceSection> (context);
    // Added hidden; refreshPage() shows it when the performance page is opened.
    addChildComponent (*performanceSection);

    chopColumn = std::make_unique<ChopColumn> (context);

    // The column is not itself a child of the screen. Its controls are added one by one, and
    // resized() gives each its own place.
    for (auto* control : chopColumn->controls())
        addAndMakeVisible (*control);

    chopKeyboardSection = std::make_unique<ChopKeyboardSection> (context);
    chopKeyboardSection->onHoveredKeyChanged = [this] (int track, int savedChop, int chop) { showKeyboardHover (track, savedChop, chop); };
    addAndMakeVisible (*chopKeyboardSection);
    // The links receive plain pointers while `pages` keeps the ownership, so this has to come
    // after the pages, the performance section and the chop keyboard exist.
    std::array<TrackPage*, numTracks> trackPages {};
    std::transform (pages.begin(), pages.end(), trackPages.begin(), [] (const auto& page) { return page.get(); });
    performanceLinks = std::make_unique<PerformancePageLinks> (context, *performanceSection, *chopKeyboardSection, trackPages);
    effectsRackSection = std::make_unique<EffectsRackSection> (context);
    effectsRackSection->setName ("effectsRackSection");
    addAndMakeVisible (*effectsRackSection);
    dialogsSection = std::make_unique<DialogsSection> (context);
    addAndMakeVisible (*dialogsSection);
    exportDialogHost = std::make_unique<ExportDialogHost> (context);
    addAndMakeVisible (*exportDialogHost);
}

// The nine track pages. What a page asks of the other sections: the chop edit panel opens its held
// chop and the chop keyboard lights the keys of what its pointer is over; arming the pool save mode
// on one lets every page's held and hovered chop go.
void RealtimeScreen::buildTrackPages()
{
    for (int t = 0; t < numTracks; ++t)
    {
        // Index t serves page t + 1: pages[0] is what the user sees as page 1.
        auto& page = *(pages[(size_t) t] = std::make_unique<TrackPage> (context, t));

        page.onSavedChopOpened = [this] (int track, int savedChop)
        {
            if (chopEditPanel != nullptr)
                chopEditPanel->showSavedChop (track, savedChop);
        };
        page.setKeyboardHoveredChop = [this] (int track, int savedChop)
        {
            if (chopKeyboardSection != nullptr)
                chopKeyboardSection->setHoveredChop (track, savedChop);
        };
        page.setKeyboardPointerChop = [this] (int track, int chop)
        {
            // The page speaks of a chop and the keyboard lights a note, so the chop is first
            // translated for that track.
            if (chopKeyboardSection != nullptr)
                chopKeyboardSection->setPointerKey (chopKeyboardSection->noteOfChop (track, chop));
        };
        page.onPoolSaveModeArmed = [this]
        {
            // Runs over all the pages, not just the one where the mode was armed, because hidden
            // pages keep their held chop too.
            for (auto& each : pages)
                each->letGoOfChops();
        };

        addAndMakeVisible (page);
    }
}

void RealtimeScreen::buildDropLayer()
{
    dragDropOverlay = std::make_unique<DragDropOverlay>();
    // The safe pointer turns null when the screen is deleted, so a click delivered after that does
    // nothing.
    dragDropOverlay->onClick = [safe = juce::Component::SafePointer<RealtimeScreen> (this)]
    {
        if (safe != nullptr)
            safe->chooseFileToImport();
    };
    dragDropOverlay->onFilesDropped = [safe = juce::Component::SafePointer<RealtimeScreen> (this)] (const juce::StringArray& files, int x, int y)
    {
        if (safe != nullptr)
            safe->filesDropped (files, x, y);
    };
    // The next line uses the flag this call fills in; without it the message would follow the
    // flag's initial value until the first tick.
    refreshShownTrackAudio();
    dragDropOverlay->setHintVisible (! shownTrackHasAudio);
    addAndMakeVisible (*dragDropOverlay);
    dragDropOverlay->toFront (false);
}

void RealtimeScreen::chooseFileToImport()
{
    dialogsSection->openFileOpenDialog();
}

void RealtimeScreen::buildCards()
{
    // Cards are added hidden. Opening one means raising its request flag, and refreshCards() does
    // the showing.
    dragToDawOverlay = std::make_unique<DragToDawOverlay> (context);
    addChildComponent (*dragToDawOverlay);
    reelRecorderOverlay = std::make_unique<ReelRecorderOverlay> (context);
    addChildComponent (*reelRecorderOverlay);

    samplerSettingsOverlay = std::make_unique<SamplerSettingsOverlay> (context);
    // Closing only lowers the request flag; the card disappears when refreshCards() next sees the
    // difference.
    samplerSettingsOverlay->onClose = [&status = context.status] { status.dialogs.showSamplerSettings = false; };
    addChildComponent (*samplerSettingsOverlay);

    capturePanelOverlay = std::make_unique<CapturePanelOverlay> (context);
    capturePanelOverlay->setName ("capturePanelOverlay");
    addChildComponent (*capturePanelOverlay);

    // Outside the standalone application the projects card is not built, so card (projects) gives
    // null there.
    if (isStandalone())
    {
        projectsOverlay = std::make_unique<ProjectsOverlay> (context);
        addChildComponent (*projectsOverlay);
    }

    // The drop layer stays above every section; the cards, built after it, stay above it.
    for (int c = 0; c < numCards; ++c)
    {
        if (auto* shown = card ((Card) c))
        {
            shown->setAlwaysOnTop (true);
            shown->setBounds (cardBounds ((Card) c));
        }
    }
}

//==============================================================================
void RealtimeScreen::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

juce::Rectangle<int> RealtimeScreen::placeBounds (ScreenLayout::Place place) const
{
    return ScreenLayout::bounds (place, getWidth(), getHeight());
}

void RealtimeScreen::resized()
{
    using Place = ScreenLayout::Place;

    // Accepts null because the screen can be resized before all its sections are built; the
    // constructor calls resized() once more when they are.
    const auto place = [this] (juce::Component* child, Place where)
    {
        if (child != nullptr)
            child->setBounds (placeBounds (where));
    };

    place (backgroundSection.get(), Place::background);
    place (topBarSection.get(), Place::topBar);
    place (trackHeaderSection.get(), Place::trackHeader);

    for (auto& page : pages)
    {
        place (page.get(), Place::trackPage);

        // The page fills one place, while its waveform, minimap and pool strip have places of
        // their own, all worked out from the screen's size.
        if (page != nullptr)
            page->placeViews (placeBounds (Place::waveform), placeBounds (Place::minimap), placeBounds (Place::poolStrip));
    }

    place (performanceSection.get(), Place::performancePage);

    if (chopColumn != nullptr)
    {
        place (&chopColumn->getSkipPlayButton(), Place::chopSkipPlay);
        place (&chopColumn->getChopModeButton(), Place::chopMode);
        place (&chopColumn->getChopFrameButton(), Place::chopFrame);
        place (&chopColumn->getClearChopsButton(), Place::clearChops);
        place (&chopColumn->getChopCountSlider(), Place::chopCount);
    }

    place (chopKeyboardSection.get(), Place::chopKeyboard);
    place (chopEditPanel.get(), Place::chopEditPanel);
    place (effectsRackSection.get(), Place::effectsRack);
    place (dialogsSection.get(), Place::dialogHost);
    place (exportDialogHost.get(), Place::dialogHost);
    place (dragDropOverlay.get(), Place::dropLayer);

    // The projects card is placed when it opens.
    for (auto c : { dragToDaw, reelRecorder, samplerSettings, externalRecord })
        if (auto* shown = card (c))
            shown->setBounds (cardBounds (c));
}

// Gives null for a card that has not been built, so callers test the result.
juce::Component* RealtimeScreen::card (Card which) const
{
    switch (which)
    {
        case dragToDaw:        return dragToDawOverlay.get();
        case reelRecorder:     return reelRecorderOverlay.get();
        case samplerSettings:  return samplerSettingsOverlay.get();
        case externalRecord:   return capturePanelOverlay.get();
        case projects:         return projectsOverlay.get();
        case numCards:         break;
    }

    return nullptr;
}

// Reads what has been asked for, which can run ahead of what is shown: refreshCards() brings the
// two together on a tick.
bool RealtimeScreen::cardRequested (Card which) const
{
    const auto& status = context.status;

    switch (which)
    {
        case dragToDaw:        return status.dialogs.showDragToDaw.load();
        case reelRecorder:     return status.dialogs.showReelRecorder.load();
        case samplerSettings:  return status.dialogs.showSamplerSettings.load();
        case externalRecord:   return status.dialogs.showExternalRecord.load();
        case projects:         return status.projects.cardRequested.load();
        case numCards:         break;
    }

    return false;
}

juce::Rectangle<int> RealtimeScreen::cardBounds (Card which) const
{
    return placeBounds (which == externalRecord ? ScreenLayout::Place::externalRecordCard : ScreenLayout::Place::fullCard);
}

// Answers from the state refreshCards() last applied, not from the request flags, so a card asked
// for between ticks counts from the next tick on.
bool RealtimeScreen::isAnyCardOpen() const noexcept
{
    for (auto open : cardOpen)
        if (open)
            return true;

    return false;
}

bool RealtimeScreen::isTypingInTrackHeader() const
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // With nothing focused the cast gives null and the chain stops before `focused` is used. A
    // text field elsewhere, such as in a card, does not count.
    return dynamic_cast<juce::TextEditor*> (focused) != nullptr && focused->isShowing() && trackHeaderSection != nullptr
        && trackHeaderSection->isParentOf (focused);
}

bool RealtimeScreen::isStandalone() const
{
    return context.status.isStandalone.load();
}

//==============================================================================
void RealtimeScreen::grabInitialFocus()
{
    repaint();
    takeKeys();
}

// Puts the keyboard focus where it belongs: on the settings card while that shows, on a view
// inside an open External Record or projects card that already has it, and otherwise on the
// screen. The focus test asks about the screen alone, without its children, so a button that was
// clicked still gives the keys back.
void RealtimeScreen::takeKeys()
{
    const auto settingsShown = samplerSettingsOverlay != nullptr && samplerSettingsOverlay->isVisible();

    // Most clicks leave the keys where they are: nothing to ask the window.
    if ((hasKeyboardFocus (false) && ! settingsShown) || ! isShowing())
        return;

    // The settings card holds the keys while it shows.
    if (settingsShown)
    {
        samplerSettingsOverlay->grabKeyboardFocus();
        return;
    }

    // A view inside the External Record panel or the projects card (its text field, its list)
    // keeps the focus it has: those cards take the keys while they are open.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        for (auto modal : { externalRecord, projects })
            if (auto* shown = card (modal); shown != nullptr && shown->isVisible() && (focused == shown || shown->isParentOf (focused)))
                return;

    grabKeyboardFocus();
}

void RealtimeScreen::visibilityChanged()
{
    grabInitialFocus();
}

void RealtimeScreen::focusLost (FocusChangeType)
{
    // No chop keeps sounding once the screen no longer hears the key's release.
    releaseComputerKeys();
}

void RealtimeScreen::releaseComputerKeys()
{
    // Release first, mirror second: the other way round the shared state would keep the notes that
    // were held a moment ago.
    keyboard.releaseAll();
    mirrorComputerKeyNotes();
}

void RealtimeScreen::mirrorComputerKeyNotes()
{
    context.screen.computerKeyNotes = keyboard.getHeldNotes();
}

void RealtimeScreen::showKeyboardHover (int track, int savedChop, int chop)
{
    // The performance page has no waveform to highlight on: the key marks its tile instead.
    if (context.screen.shownPage <= 0)
    {
        performanceLinks->showKeyboardHover (track, savedChop);
        return;
    }

    // On a track page the key marks its saved chop's tile and lights its span; the pool save mode
    // keeps both off.
    const auto saveMode = context.screen.isPoolSaveModeOn();

    // Every strip is written on each call, so no earlier highlight stays behind: strips of other
    // tracks, and all of them in save mode, receive -1.
    for (auto& page : pages)
        page->getPoolStrip().setHoveredChop (! saveMode && page->getTrack() == track ? savedChop : -1);

    context.screen.keyboardHover = saveMode ? ChopHighlight {} : ChopHighlight::ofKeyTarget (context.session, track, savedChop, chop);
}

//==============================================================================
bool RealtimeScreen::isInterestedInFileDrag (const juce::StringArray& files)
{
    return ! isAnyCardOpen() && FileDropRouting::acceptsDrag (files);
}

// The drop layer lets the mouse through while its message is hidden, so a drag over a track with
// audio arrives here. It is handed on so that the layer draws the same icon and dimming in both
// cases.
void RealtimeScreen::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    if (isInterestedInFileDrag (files))
        dragDropOverlay->fileDragEnter (files, x, y);
}

void RealtimeScreen::fileDragExit (const juce::StringArray& files)
{
    dragDropOverlay->fileDragExit (files);
}

void RealtimeScreen::filesDropped (const juce::StringArray& files, int, int)
{
    // Asked again at the drop, since a card may have opened after the drag was accepted.
    if (isAnyCardOpen())
        return;

    // The position of the drop is ignored; the page decides. On page 3 a single file goes to that
    // page's track, while two files go to tracks 0 and 1.
    const auto page = context.session.activePage.load();
    const auto plan = FileDropRouting::plan (files, page);

    if (plan.imports.empty())
        return;

    // A drop received by the screen itself has not passed through the layer's own filesDropped(),
    // so the drag look is ended here.
    dragDropOverlay->setDragActive (false);

    for (const auto& import : plan.imports)
        context.commands.pages.importAudioFile (import.file.getFullPathName(), import.track);

    // The import clears the hint; what the drop needs to explain comes after, unless the import
    // left a reason of its own (a refused file).
    if (plan.hint.isNotEmpty() && context.hint().get().isEmpty())
        context.hint().setStatus (plan.hint);

    repaint();
}

//==============================================================================
bool RealtimeScreen::keyStateChanged (bool, juce::Component*)
{
    if (isModalCardOpen())
        return false;

    // Playing and releasing happen here, from the keys held now, and not in keyPressed(). The
    // result tells JUCE whether the key change was used.
    const auto changed = keyboard.keyStateChanged (isStandalone());
    mirrorComputerKeyNotes();
    return changed;
}

// Returns whether the key was used up. In gate mode with a voice playing it changes nothing and
// returns false; in other modes, or once playback has stopped, it sets both flags and returns
// true.
bool RealtimeScreen::stopPlayback()
{
    auto& status = context.status;
    const auto& frame = context.frame;

    // A gated track voice plays while its key is held: the key's release stops it, not this.
    const auto voiceActive = ! status.playbackStopped.load() && ! status.trackVoiceStatus.skipPlay.load();
    const auto gated = context.session.getTrack (frame.activeTrack).triggerMode.mode.load() == Model::TrackTriggerMode::gate;

    if (voiceActive && gated)
        return false;

    status.trackVoiceStatus.stopRequest = true;
    status.playbackStopped = true;
    return true;
}

bool RealtimeScreen::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Returning true keeps a key from the host. The order matters: an open modal card comes before
    // everything, then the shortcuts, and the chop keys last.
    const auto mods = key.getModifiers();
    const auto primary = DesktopKeys::isPrimaryDown (mods);
    const auto standalone = isStandalone();

    // Typing into a modal card reaches neither the host nor the shortcuts.
    if (isModalCardOpen())
        return ! primary && ! mods.isCtrlDown();

    auto& session = context.session;
    const auto page = session.activePage.load();

    // Escape puts away the magnifier a drag on the shown page holds up.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && page >= 1 && pages[(size_t) (std::min (page, numTracks) - 1)]->dismissMagnifier())
        return true;

    if (key.getKeyCode() == juce::KeyPress::spaceKey)
    {
        const auto shiftSpace = session.stopKey.key.load() == Model::StopKey::shiftSpacebar;

        if (exactly (key, 0))
        {
            // With Shift+Space chosen as the stop key, plain Space stops nothing: the standalone
            // application swallows it and a plugin leaves it to the host.
            if (shiftSpace)
                return standalone;

            // On the performance page of a plugin this setting gives Space to the host, so it
            // returns before stopPlayback() can claim the key.
            if (! standalone && page == 0 && session.performanceBypassSpacebar.isEnabled.load())
                return false;

            return stopPlayback();
        }

        if (exactly (key, juce::ModifierKeys::shiftModifier) && shiftSpace)
            return stopPlayback();
    }

    constexpr int shift = juce::ModifierKeys::shiftModifier;

    // The exact match matters: with Shift added the same letter means redo and must get past this
    // test.
    if (isLetter (key, 'z') && exactly (key, DesktopKeys::primaryModifier))
    {
        context.commands.undo();
        return true;
    }

    // Redo has two spellings, the primary modifier with Y, or with Shift and Z.
    if ((isLetter (key, 'y') && exactly (key, DesktopKeys::primaryModifier))
        || (isLetter (key, 'z') && exactly (key, DesktopKeys::primaryModifier | shift)))
    {
        context.commands.redo();
        return true;
    }

    // Deleting, copying and pasting saved chops work on the shown pool strip's held chop.
    if ((key.getKeyCode() == juce::KeyPress::backspaceKey || key.getKeyCode() == juce::KeyPress::deleteKey) && exactly (key, 0))
        return deleteHeldSavedChop (page);

    if (isLetter (key, 'c') && exactly (key, DesktopKeys::primaryModifier))
        return copyHeldSavedChop (page);

    if (isLetter (key, 'v') && exactly (key, DesktopKeys::primaryModifier))
        return pasteSavedChop (page);

    // Any other combination with Ctrl or the primary modifier goes to the host, even when its
    // letter alone would play a chop.
    if (primary || mods.isCtrlDown())
        return false;

    // This only decides whether the host sees the key; the chop itself was played by
    // keyStateChanged().
    return ComputerKeyboard::isChopPlayKey (key, standalone, keyboard.flStudio);
}

WaveformComponent& RealtimeScreen::getWaveform (int track) const noexcept { return getTrackPage (track).getWaveform(); }
WaveformMinimap& RealtimeScreen::getMinimap (int track) const noexcept    { return getTrackPage (track).getMinimap(); }
ChopPoolStrip& RealtimeScreen::getPoolStrip (int track) const noexcept    { return getTrackPage (track).getPoolStrip(); }

ChopPoolStrip* RealtimeScreen::poolStripOfPage (int page) const
{
    // Page 1 gives pages[0], and a page past the last track is held to the last strip. Page 0 has
    // no pool strip, hence null, which callers have to test.
    return page >= 1 ? &pages[(size_t) (std::min (page, numTracks) - 1)]->getPoolStrip() : nullptr;
}

bool RealtimeScreen::deleteHeldSavedChop (int page)
{
    auto* strip = poolStripOfPage (page);

    // With no strip or no held chop the key is not used, so Delete and Backspace stay available to
    // the host.
    if (strip == nullptr || strip->getHeldChop() < 0)
        return false;

    // The held index is read for the command before the strip lets go of it on the next line.
    context.commands.pool.deleteSavedChop (strip->getTrack(), strip->getHeldChop());
    strip->clearHeldHighlight();
    return true;
}

bool RealtimeScreen::copyHeldSavedChop (int page)
{
    auto* strip = poolStripOfPage (page);

    if (strip == nullptr)
        return false;

    const auto held = strip->getHeldChop();

    if (held < 0)
    {
        // The key counts as used here even though nothing was copied, because the hint has
        // answered it.
        context.hint().setStatus ("Select a chop to copy");
        return true;
    }

    // The clipboard holds a track and an index, not the chop's data; pasting asks the pool to
    // duplicate that entry.
    clipboardTrack = strip->getTrack();
    clipboardSavedChop = held;
    const auto& pool = context.session.getTrack (clipboardTrack).savedChops.get();

    // The name is read only for an index inside both the count and the fixed array: with three
    // saved chops, 0 to 2 pass and 3 gives no hint.
    if (held < std::min (pool.count, Model::SavedChops::capacity))
        context.hint().setStatus ("Copied " + juce::String::fromUTF8 (pool.chops[(size_t) held].name));

    return true;
}

// The copy lands in the same track's pool: a saved chop is a span of its own track's audio.
bool RealtimeScreen::pasteSavedChop (int page)
{
    // A negative index means nothing has been copied yet; the key is used up without effect,
    // whatever the page.
    if (clipboardSavedChop < 0)
        return true;

    auto* strip = poolStripOfPage (page);

    if (strip == nullptr)
        return false;

    if (strip->getTrack() == clipboardTrack)
        context.commands.pool.duplicateSavedChop (clipboardTrack, clipboardSavedChop);
    else
        context.hint().setStatus ("Paste a chop onto the same track page");

    return true;
}

//==============================================================================
void RealtimeScreen::refresh()
{
    commitLearnedMidiBinding (context.session, context.status.midiLearn);
    refreshMidiLearnHint();

    // The calls stand to the left of `|| changed` here and below. With the order swapped, an
    // earlier change would short-circuit them and the cards or the page would miss this tick.
    bool changed = refreshShownTrackAudio();
    changed = refreshCards() || changed;

    // The drop message shows over an empty track while no card covers the screen.
    dragDropOverlay->setHintVisible (! isAnyCardOpen() && ! shownTrackHasAudio);

    const auto standalone = isStandalone();
    changed = changed || standalone != standaloneShown;
    standaloneShown = standalone;

    const auto pageChanged = refreshPage();
    changed = pageChanged || changed;

    for (auto& page : pages)
        page->refresh();

    // Runs after the pages have refreshed and the page change is applied, so the links work from
    // this tick's state.
    refreshTrackPageLinks (juce::ModifierKeys::currentModifiers, isAnyCardOpen(), isTypingInTrackHeader());

    // After the pages let their held chops go and followed the last trigger: a saved chop gone to
    // from the performance page.
    if (pageChanged)
        performanceLinks->applyPendingFocus();

    // The chop column belongs to the track pages; on the performance page it costs nothing.
    if (context.screen.shownPage >= 1)
        chopColumn->refresh();

    // Only on a change: doing this on every tick would repaint the whole screen and keep pulling
    // the focus back.
    if (changed)
        grabInitialFocus();
}

void RealtimeScreen::refreshTrackPageLinks (juce::ModifierKeys mods, bool coveredByCard, bool typing)
{
    // The modifier keys are stored once, before the loop, so all pages refresh their links against
    // the same keys.
    TrackPageLinks::mirrorModifierKeys (context.screen, mods, coveredByCard, typing);

    for (auto& page : pages)
        page->refreshLinks();
}

void RealtimeScreen::refreshUnderCover()
{
    // The part of refresh() that must not wait for the screen to show again. Page changes, track
    // pages and the chop column are left until then.
    commitLearnedMidiBinding (context.session, context.status.midiLearn);
    refreshMidiLearnHint();
    refreshCards();
}

void RealtimeScreen::refreshMidiLearnHint()
{
    // Learning ended (caught or cancelled): its instruction leaves the information bar.
    const auto learning = context.status.midiLearn.target.load();

    // Acts only on the step from learning to not learning: 5 on the last tick and -1 now clears
    // the hint once, while -1 twice leaves later hints alone.
    if (midiLearnTargetSeen >= 0 && learning < 0)
        context.hint().set ({});

    midiLearnTargetSeen = learning;
}

bool RealtimeScreen::refreshShownTrackAudio()
{
    const auto page = context.session.activePage.load();
    // The performance page counts as having audio, which keeps the empty-track message off it. For
    // the other pages the number is limited to the existing tracks before it is used as an index.
    const auto hasAudio = page == 0 || context.frame.trackHasAudio[(size_t) SessionModel::trackShownOnPage (juce::jlimit (1, numTracks, page))];

    const auto changed = hasAudio != shownTrackHasAudio;
    shownTrackHasAudio = hasAudio;
    return changed;
}

bool RealtimeScreen::refreshCards()
{
    bool changed = false;

    for (int c = 0; c < numCards; ++c)
    {
        const auto which = (Card) c;
        const auto wanted = cardRequested (which);

        // Only a difference is acted on, so an open card is not raised or given the focus again on
        // each tick.
        if (wanted == cardOpen[(size_t) c])
            continue;

        // Recorded before the null test, so a request for a card that was not built reports one
        // change, not one per tick.
        cardOpen[(size_t) c] = wanted;
        changed = true;

        auto* shown = card (which);

        if (shown == nullptr)
            continue;

        if (wanted)
        {
            // A modal card takes the keyboard: nothing keeps playing behind it.
            if (which == externalRecord || which == projects)
                releaseComputerKeys();

            // Placed while still hidden. The projects card depends on this, as resized() leaves it
            // out.
            shown->setBounds (cardBounds (which));
            shown->setVisible (true);
            // Raising the card also asks for the keyboard focus. The change reported to refresh()
            // then leads to takeKeys(), which settles whether the card or the screen keeps it.
            shown->toFront (true);
        }
        else
        {
            shown->setVisible (false);
        }
    }

    return changed;
}

bool RealtimeScreen::refreshPage()
{
    const auto page = context.session.activePage.load();
    // A reference, so the assignment further down updates the state shared with the other views.
    auto& shownPage = context.screen.shownPage;

    if (page == shownPage)
        return false;

    // The cards were already compared earlier in this tick, so an open External Record card is
    // hidden on the next one.
    context.status.dialogs.showExternalRecord = false;
    shownPage = page;

    for (auto& each : pages)
        each->setVisible (context.screen.showsTrackPage (each->getTrack()));

    // Passing -1 for both clears the tile marked by the chop keyboard.
    if (performanceLinks != nullptr)
        performanceLinks->showKeyboardHover (-1, -1);

    const auto trackPage = page >= 1;

    for (auto* view : std::initializer_list<juce::Component*> { trackHeaderSection.get(), effectsRackSection.get(), chopEditPanel.get() })
        if (view != nullptr)
            view->setVisible (trackPage);

    chopColumn->setVisible (trackPage);

    if (performanceSection != nullptr)
        performanceSection->setVisible (! trackPage);

    context.commands.explore.end();

    // What the page before held, hovered and armed goes with it: a chop keyboard key hovered there
    // played another chop.
    auto& screen = context.screen;
    // Shared marks are emptied before the pages are told of the change below, so none of them
    // meets a highlight from the page just left.
    screen.poolSaveMode = false;
    screen.poolHover = {};
    screen.minimapHover = {};
    screen.keyboardHover = {};

    for (auto& each : pages)
        each->shownPageChanged();

    // Tells refresh() to take the keys back and to apply a focus waiting from the performance
    // page.
    return true;
}
