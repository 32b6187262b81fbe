#include "RealtimeScreen.h"

#include "FileDropRouting.h"

#include "ui/shell/BackgroundSection.h"
#include "ui/shell/EditorShellServices.h"
#include "ui/shell/PluginProcessorEditor.h"
#include "ui/shell/ProjectsOverlay.h"
#include "ui/shell/SamplerSettingsOverlay.h"

#include "commands/MidiLearnCommit.h"
#include "core/SessionStatus.h"
#include "core/SettingsManager.h"
#include "core/SettingsValues.h"
#include "platform/linux/DesktopKeys.h"

namespace
{
    constexpr int modifierSet = juce::ModifierKeys::shiftModifier | DesktopKeys::primaryModifier | DesktopKeys::optionModifier;

    // Of Shift, Ctrl (Command) and Alt (Option), exactly `flags` are held.
    bool exactly (const juce::KeyPress& key, int flags)
    {
        return (key.getModifiers().getRawFlags() & modifierSet) == flags;
    }

    bool isLetter (const juce::KeyPress& key, juce::juce_wchar letter)
    {
        const auto code = key.getKeyCode();
        return code < 256 && juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) code) == letter;
    }
}

RealtimeScreen::RealtimeScreen (PluginProcessorEditor& owner)
    : editor (owner),
      keyboard (owner.getContext().session, owner.getStatus(), owner.getContext().requests, owner.hintText)
{
    setComponentID ("realtimeScreen");
    setInterceptsMouseClicks (true, true);

    buildSections();
    buildCards();

    setWantsKeyboardFocus (true);
    addKeyListener (this);
    resized();
    grabInitialFocus();
    startTimerHz (refreshHz);
}

RealtimeScreen::~RealtimeScreen()
{
    stopTimer();
    removeKeyListener (this);
}

juce::Component& RealtimeScreen::addPlace (std::unique_ptr<juce::Component>& slot, const juce::String& name, bool visible)
{
    slot = std::make_unique<juce::Component> (name);
    slot->setInterceptsMouseClicks (false, false);
    slot->setVisible (visible);
    addChildComponent (*slot);
    return *slot;
}

void RealtimeScreen::buildSections()
{
    backgroundSection = std::make_unique<BackgroundSection> (editor);
    addAndMakeVisible (*backgroundSection);

    addPlace (trackHeaderSection, "trackHeaderSection", true);
    addPlace (topBarSection, "topBarSection", true);

    for (int t = 0; t < numTracks; ++t)
        addPlace (waveforms[(size_t) t], "waveform", true).setComponentID ("waveform" + juce::String (t));

    for (int t = 0; t < numTracks; ++t)
        addPlace (minimaps[(size_t) t], "waveformMinimap", true).setComponentID ("waveformMinimap" + juce::String (t));

    for (int t = 0; t < numTracks; ++t)
    {
        addPlace (poolStrips[(size_t) t], "poolStrip" + juce::String (t), true);
        addPlace (anchorMagnifiers[(size_t) t], "anchorMagnifier" + juce::String (t), false);
    }

    addPlace (chopEditPanel, "chopEditPanel", true);
    addPlace (performanceSection, "performanceSection", false);

    chopColumn = std::make_unique<ChopColumn> (editor.getContext(), editor.getStatus(), editor.getChopLayoutEdits(), editor.hintText);

    for (auto* control : chopColumn->controls())
        addAndMakeVisible (*control);

    chopKeyboardSection = std::make_unique<ChopKeyboardSection> (editor.getContext(), editor.getStatus(), editor.hintText);
    chopKeyboardSection->onHoveredKeyChanged = [this] (int track, int savedChop, int chop) { showKeyboardHover (track, savedChop, chop); };
    addAndMakeVisible (*chopKeyboardSection);
    addPlace (effectsRackSection, "effectsRackSection", true);
    addPlace (dialogsSection, "dialogsSection", true).setSize (1, 1);

    dragDropOverlay = std::make_unique<DragDropOverlay>();
    dragDropOverlay->setBounds (0, topBarCover, getWidth(), std::max (0, getHeight() - topBarCover));
    dragDropOverlay->onClick = [safe = juce::Component::SafePointer<RealtimeScreen> (this)]
    {
        if (safe == nullptr)
            return;

        // The chooser starts where the last import came from and imports into the shown track.
        auto& screen = *safe;
        const auto folder = juce::File (SettingsManager::getValue (SettingsKeys::lastImportFolder));
        screen.importChooser = std::make_unique<juce::FileChooser> ("Import audio", folder, FileDropRouting::chooserPatterns());
        screen.importChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                           [safe] (const juce::FileChooser& chooser)
                                           {
                                               if (safe != nullptr && chooser.getResult() != juce::File())
                                                   safe->filesDropped ({ chooser.getResult().getFullPathName() }, 0, 0);
                                           });
    };
    dragDropOverlay->onFilesDropped = [safe = juce::Component::SafePointer<RealtimeScreen> (this)] (const juce::StringArray& files, int x, int y)
    {
        if (safe != nullptr)
            safe->filesDropped (files, x, y);
    };
    refreshShownTrackAudio();
    dragDropOverlay->setHintVisible (! shownTrackHasAudio);
    addAndMakeVisible (*dragDropOverlay);
    dragDropOverlay->toFront (false);
}

void RealtimeScreen::buildCards()
{
    addPlace (dragToDawOverlay, "dragToDawOverlay", false);
    addPlace (reelRecorderOverlay, "reelRecorderOverlay", false);

    auto& host = editor.getShellServices();
    samplerSettingsOverlay = std::make_unique<SamplerSettingsOverlay> (host);
    samplerSettingsOverlay->onClose = [&status = editor.getStatus()] { status.cards.showSamplerSettings = false; };
    addChildComponent (*samplerSettingsOverlay);

    addPlace (capturePanelOverlay, "capturePanelOverlay", false);

    if (isStandalone())
    {
        projectsOverlay = std::make_unique<ProjectsOverlay> (host);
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

void RealtimeScreen::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    const auto place = [] (juce::Component* child, int x, int y, int width, int height)
    {
        if (child != nullptr)
            child->setBounds (x, y, width, height);
    };

    place (backgroundSection.get(), 0, 0, w, h);
    place (topBarSection.get(), 0, 0, w, 64);
    place (trackHeaderSection.get(), 0, 79, w, 40);

    for (size_t t = 0; t < (size_t) numTracks; ++t)
    {
        place (waveforms[t].get(), 15, 127, w - 76, 137);
        place (minimaps[t].get(), 15, 272, w - 76, 40);
        place (poolStrips[t].get(), 20, 336, w - 40, 113);
    }

    place (performanceSection.get(), 0, 0, w, h);

    if (chopColumn != nullptr)
        chopColumn->layOut (w);

    place (chopKeyboardSection.get(), 0, h - 96, w, 96);
    place (chopEditPanel.get(), 20, h - 346, 400, 238);
    place (effectsRackSection.get(), 432, h - 346, w - 452, 238);
    place (dragDropOverlay.get(), 0, topBarCover, w, h - topBarCover);

    // The projects card is placed when it opens.
    for (auto c : { dragToDaw, reelRecorder, samplerSettings, externalRecord })
        place (card (c), cardBounds (c).getX(), cardBounds (c).getY(), cardBounds (c).getWidth(), cardBounds (c).getHeight());
}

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

bool RealtimeScreen::cardRequested (Card which) const
{
    const auto& status = editor.getStatus();

    switch (which)
    {
        case dragToDaw:        return status.cards.showDragToDaw.load();
        case reelRecorder:     return status.cards.showReelRecorder.load();
        case samplerSettings:  return status.cards.showSamplerSettings.load();
        case externalRecord:   return status.cards.showExternalRecord.load();
        case projects:         return status.projects.cardRequested.load();
        case numCards:         break;
    }

    return false;
}

juce::Rectangle<int> RealtimeScreen::cardBounds (Card which) const
{
    if (which == externalRecord)
        return { 0, topBarCover, getWidth(), getHeight() - topBarCover };

    return getLocalBounds();
}

bool RealtimeScreen::isAnyCardOpen() const noexcept
{
    for (auto open : cardOpen)
        if (open)
            return true;

    return false;
}

bool RealtimeScreen::isStandalone() const
{
    return editor.getStatus().isStandalone.load();
}

//==============================================================================
void RealtimeScreen::grabInitialFocus()
{
    repaint();

    if (! isShowing())
        return;

    // A text field inside the External Record panel keeps the focus it has.
    if (capturePanelOverlay != nullptr && capturePanelOverlay->isVisible())
        if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
            if (focused == capturePanelOverlay.get() || capturePanelOverlay->isParentOf (focused))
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
    keyboard.releaseAll();
    mirrorComputerKeyNotes();
}

void RealtimeScreen::mirrorComputerKeyNotes()
{
    if (chopKeyboardSection != nullptr)
        chopKeyboardSection->computerKeyNotes = keyboard.getHeldNotes();
}

void RealtimeScreen::showKeyboardHover (int track, int savedChop, int chop)
{
    // The performance page has no waveform to highlight on.
    if (shownPage <= 0)
        return;

    keyboardHoverHighlight = ChopHighlight::ofKeyTarget (editor.getContext().session, track, savedChop, chop);
}

//==============================================================================
bool RealtimeScreen::isInterestedInFileDrag (const juce::StringArray& files)
{
    return ! isAnyCardOpen() && FileDropRouting::acceptsDrag (files);
}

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
    if (isAnyCardOpen())
        return;

    const auto page = editor.getContext().session.activePage.load();
    const auto plan = FileDropRouting::plan (files, page);

    if (plan.imports.empty())
        return;

    dragDropOverlay->setDragActive (false);

    for (const auto& import : plan.imports)
        editor.getShellServices().importAudioFile (import.file, import.track);

    // The import clears the hint; what the drop needs to explain comes after, unless the import
    // left a reason of its own (a refused file).
    if (plan.hint.isNotEmpty() && editor.hintText.isEmpty())
        editor.hintText = plan.hint;

    repaint();
}

//==============================================================================
bool RealtimeScreen::keyStateChanged (bool, juce::Component*)
{
    if (isModalCardOpen())
        return false;

    const auto changed = keyboard.keyStateChanged (isStandalone());
    mirrorComputerKeyNotes();
    return changed;
}

bool RealtimeScreen::stopPlayback()
{
    auto& status = editor.getStatus();
    const auto& context = editor.getContext();

    // A gated track voice plays while its key is held: the key's release stops it, not this.
    EngineStatusFrame frame;
    context.engineStatus.read (frame);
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
    const auto mods = key.getModifiers();
    const auto primary = DesktopKeys::isPrimaryDown (mods);
    const auto standalone = isStandalone();

    // Typing into a modal card reaches neither the host nor the shortcuts.
    if (isModalCardOpen())
        return ! primary && ! mods.isCtrlDown();

    auto& session = editor.getContext().session;
    const auto page = session.activePage.load();

    if (key.getKeyCode() == juce::KeyPress::spaceKey)
    {
        const auto shiftSpace = session.stopKey.key.load() == Model::StopKey::shiftSpacebar;

        if (exactly (key, 0))
        {
            if (shiftSpace)
                return standalone;

            if (! standalone && page == 0 && session.performanceBypassSpacebar.isEnabled.load())
                return false;

            return stopPlayback();
        }

        if (exactly (key, juce::ModifierKeys::shiftModifier) && shiftSpace)
            return stopPlayback();
    }

    constexpr int shift = juce::ModifierKeys::shiftModifier;

    if (isLetter (key, 'z') && exactly (key, DesktopKeys::primaryModifier))
    {
        editor.undo();
        return true;
    }

    if ((isLetter (key, 'y') && exactly (key, DesktopKeys::primaryModifier))
        || (isLetter (key, 'z') && exactly (key, DesktopKeys::primaryModifier | shift)))
    {
        editor.redo();
        return true;
    }

    // Deleting, copying and pasting saved chops work on the shown pool strip's highlight.
    if (key.getKeyCode() == juce::KeyPress::backspaceKey || key.getKeyCode() == juce::KeyPress::deleteKey)
        return false;

    if (isLetter (key, 'c') && exactly (key, DesktopKeys::primaryModifier))
        return false;

    if (isLetter (key, 'v') && exactly (key, DesktopKeys::primaryModifier))
        return clipboardSavedChop >= 0 ? page != 0 : true;

    if (primary || mods.isCtrlDown())
        return false;

    return ComputerKeyboard::isChopPlayKey (key, standalone, keyboard.flStudio);
}

//==============================================================================
void RealtimeScreen::timerCallback()
{
    auto& status = editor.getStatus();
    commitLearnedMidiBinding (editor.getContext().session, status.midiLearn);

    // Learning ended (caught or cancelled): its instruction leaves the information bar.
    const auto learning = status.midiLearn.target.load();

    if (midiLearnTargetSeen >= 0 && learning < 0)
        editor.hintText = {};

    midiLearnTargetSeen = learning;

    bool changed = refreshShownTrackAudio();
    changed = refreshCards() || changed;

    // The drop message shows over an empty track while no card covers the screen.
    dragDropOverlay->setHintVisible (! isAnyCardOpen() && ! shownTrackHasAudio);

    const auto standalone = isStandalone();
    changed = changed || standalone != standaloneShown;
    standaloneShown = standalone;

    changed = refreshPage() || changed;
    chopColumn->refresh();

    if (changed)
        grabInitialFocus();
}

bool RealtimeScreen::refreshShownTrackAudio()
{
    const auto page = editor.getContext().session.activePage.load();
    bool hasAudio = true;

    if (page != 0)
    {
        EngineStatusFrame frame;
        editor.getContext().engineStatus.read (frame);
        hasAudio = frame.trackHasAudio[(size_t) SessionModel::trackShownOnPage (juce::jlimit (1, numTracks, page))];
    }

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

        if (wanted == cardOpen[(size_t) c])
            continue;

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

            shown->setBounds (cardBounds (which));
            shown->setVisible (true);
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
    const auto page = editor.getContext().session.activePage.load();

    if (page == shownPage)
        return false;

    editor.getStatus().cards.showExternalRecord = false;
    shownPage = page;

    for (int t = 0; t < numTracks; ++t)
    {
        const auto shown = page >= 1 && t == page - 1;

        for (auto* view : { waveforms[(size_t) t].get(), minimaps[(size_t) t].get(), poolStrips[(size_t) t].get() })
            if (view != nullptr)
                view->setVisible (shown);
    }

    const auto trackPage = page >= 1;

    for (auto* view : { trackHeaderSection.get(), effectsRackSection.get(), chopEditPanel.get() })
        if (view != nullptr)
            view->setVisible (trackPage);

    chopColumn->setVisible (trackPage);

    if (performanceSection != nullptr)
        performanceSection->setVisible (! trackPage);

    auto& explore = editor.getStatus().explore;
    explore.active = false;
    explore.track = -1;
    explore.savedChopIndex = -1;
    explore.parameter = -1;
    return true;
}
