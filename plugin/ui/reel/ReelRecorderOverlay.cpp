/*
 * Runs the reel recorder card: it shows the canvas as a preview, edits the reel's texts and drives
 * the host's session through recording and exporting back to idle. The session state is not held
 * here but asked from the host, and a missing host counts as idle. A tick paints due frames into
 * the host's ring, ends the session when the capture has ended by itself, and compares the state,
 * seconds and progress with those last seen to decide what to update. Buttons act on the host at
 * once, while the end of an export is noticed by the tick.
 */
#include "ReelRecorderOverlay.h"

#include "ReelRecorderTexts.h"

#include "commands/SettingsEdits.h"
#include "core/ApplicationPaths.h"
#include "core/SettingsManager.h"
#include "platform/linux/DesktopLauncher.h"
#include "state/ProjectCommands.h"
#include "ui/widgets/EmbeddedTypefaces.h"
#include "ui/widgets/UiPalette.h"

namespace
{
    constexpr float backgroundAlpha = 0.85f;
    constexpr int statusGap = 12;
    constexpr int maxFolderClimb = 8;
    const juce::Colour openFolderColour { 0xfff2b708 };
    const juce::Colour closeColour { 0xff8a8a8e };
    const juce::Colour inputFill { 0xff48423a };
}

ReelRecorderOverlay::ReelRecorderOverlay (const ViewContext& viewContext)
    : context (viewContext),
      overlayFont (juce::Font (EmbeddedTypefaces::load (EmbeddedTypeface::sofiaSansRegular)).withHeight (14.0f))
{
    setName ("reelRecorderOverlay");
    setAlwaysOnTop (true);
    canvas = std::make_unique<ReelCanvas> (context);
    addAndMakeVisible (*canvas);
    createControlButtons();
    createTextInputs();
    // The buttons, the toggle and the inputs must all exist by now: updateControls uses each of
    // them without a null test. Subscribing comes after it for the same reason.
    updateControls();
    tickSubscription = context.tick.subscribe (*this, refreshHz, [this] { refresh(); });
    setVisible (false);
}

// Closing the editor mid-recording still exports the reel (without stopping playback).
ReelRecorderOverlay::~ReelRecorderOverlay()
{
    // Ends the ticks before the session is touched, so that no refresh runs on a card that is
    // being taken apart.
    tickSubscription.reset();

    if (auto* host = context.editor.getReelRecorderHost(); host != nullptr && host->getState() == ReelRecorderState::recording)
        host->stopSession();
}

//==============================================================================
TavikControlButton& ReelRecorderOverlay::addButton (std::unique_ptr<TavikControlButton>& slot, const juce::String& text,
                                                   juce::Colour colour, const juce::String& id, std::function<void()> click,
                                                   std::function<juce::String()> hover)
{
    // Fills the caller's slot and returns the button. The click and hover functions may hold a
    // plain this, so both are wrapped in a SafePointer test and do nothing once the card is gone.
    // hover is a function, not a text, because it is asked when the mouse comes over: the Close
    // button's hint depends on the session state at that moment.
    slot = std::make_unique<TavikControlButton> (text, colour);
    auto& button = *slot;
    button.setComponentID (id);
    button.setSize (ReelRecorderLayout::buttonWidth, ReelRecorderLayout::buttonHeight);
    button.onClick = [safe = SafePointer (this), click] { if (safe != nullptr) click(); };
    button.onHighlightChanged = [safe = SafePointer (this), hover] (bool over)
    {
        if (safe != nullptr)
            safe->context.hint().set (over ? hover() : juce::String());
    };
    addAndMakeVisible (button);
    return button;
}

void ReelRecorderOverlay::createControlButtons()
{
    using namespace ReelRecorderTexts;
    // Record, Stop and Cancel Export share one place on the card: resized gives them the same
    // bounds and updateControls shows the one that fits the state.
    addButton (recordButton, "Record", UiPalette::recordRed, "reelRecordButton", [this] { startRecording(); }, [] { return recordHint; });
    addButton (stopButton, "Stop", UiPalette::recordRed, "reelStopButton", [this] { stopRecording(); }, [] { return stopHint; });
    addButton (abortButton, "Cancel Export", UiPalette::recordRed, "reelAbortButton", [this] { abortRecording(); }, [] { return abortHint; });
    addButton (openFolderButton, "Open Folder", openFolderColour, "reelOpenFolderButton", [this] { openReelsFolder(); },
               [] { return openFolderHint; });
    addButton (closeButton, "Close", closeColour, "reelCloseButton", [this] { closeRecorder(); },
               [this] { return closeHint ((int) sessionState()); });

    hdQualityToggle = std::make_unique<TavikCheckbox> ("HD Quality", overlayFont);
    auto& toggle = *hdQualityToggle;
    toggle.setComponentID ("reelHdQuality");
    toggle.setTextColour (juce::Colours::white);
    toggle.setBoxColours (inputFill, juce::Colours::transparentBlack);
    toggle.setCheckColour (openFolderColour);
    toggle.onClick = [safe = SafePointer (this)]
    {
        if (safe != nullptr)
            safe->showHdQuality (safe->hdQualityToggle->getToggleState(), true);
    };
    // This serves the hover hint: the state change also comes when the mouse enters or leaves the
    // box, and leaving clears the hint.
    toggle.onStateChange = [safe = SafePointer (this)]
    {
        if (safe != nullptr)
            safe->context.hint().set (safe->hdQualityToggle->isOver() ? ReelRecorderTexts::hdHint : juce::String());
    };
    // Shows the stored choice without writing it back.
    showHdQuality (isReelHdQualityEnabled(), false);
    addAndMakeVisible (toggle);
}

TextInput& ReelRecorderOverlay::addInput (std::unique_ptr<TextInput>& slot, const juce::String& id, int maxLength,
                                          std::function<void (const juce::String&)> change)
{
    // The field reports its first text as it is built: the callback comes after, so that building
    // the card changes no name.
    slot = std::make_unique<TextInput> (juce::String(), overlayFont, nullptr,
                                        (float) ReelRecorderLayout::inputWidth, (float) ReelRecorderLayout::inputHeight, 14.0f);
    auto& input = *slot;
    input.onChange = std::move (change);
    input.escapeTakesBackLiveEdits = true;   // the title and names are the session's as they are typed
    input.setComponentID (id);
    input.maxTextLength = maxLength;
    input.backgroundColour = inputFill;
    input.outlineColour = juce::Colours::transparentBlack;
    input.textColour = juce::Colours::white;
    input.setColour (juce::Label::textColourId, juce::Colours::white);
    input.setColour (juce::Label::textWhenEditingColourId, juce::Colours::white);
    addAndMakeVisible (input);
    return input;
}

void ReelRecorderOverlay::createTextInputs()
{
    // The callbacks hold a reference to the context's commands, not to this card, so the context
    // must outlive the inputs. Each keystroke's text goes to the session's commands, and the
    // canvas picks the result up on its own tick.
    auto& commands = context.commands;
    addInput (titleInput, "reelTitleInput", 48, [&commands] (const juce::String& text) { commands.settings.setReelTitle (text); });
    addInput (producerInput, "reelProducerInput", 20, [&commands] (const juce::String& text) { commands.settings.setProducerTag (text); });

    for (int track = 0; track < numTracks; ++track)
        addInput (trackNameInputs[(size_t) track], "reelTrackNameInput" + juce::String (track), 32,
                  [&commands, track] (const juce::String& text) { commands.settings.renameTrack (track, text); });
}

//==============================================================================
ReelRecorderState ReelRecorderOverlay::sessionState() const
{
    auto* host = context.editor.getReelRecorderHost();
    return host != nullptr ? host->getState() : ReelRecorderState::idle;
}

int ReelRecorderOverlay::secondsRecorded() const
{
    auto* host = context.editor.getReelRecorderHost();

    // Written as a negated "greater than" so that a rate of 0 and one that is not a number both
    // give 0 seconds. Below, part seconds are cut off: 100,000 frames at 48,000 read as 2.
    if (host == nullptr || ! (host->getSessionSampleRate() > 0.0f))
        return 0;

    return (int) ((float) host->getFramesRecorded() / host->getSessionSampleRate());
}

int ReelRecorderOverlay::countTracksWithChops() const
{
    auto count = 0;

    for (int track = 0; track < numTracks; ++track)
        count += context.session.getTrack (track).savedChops.get().count > 0 ? 1 : 0;

    return count;
}

// Shows the controls that belong to the session state. Texts and quality can be changed while idle
// only; during a session the same column is used by paintSession for the time or the export bar.
// It sets visibility but no bounds, which are the work of resized.
void ReelRecorderOverlay::updateControls()
{
    const auto state = sessionState();
    const auto idle = state == ReelRecorderState::idle;
    recordButton->setVisible (idle);
    stopButton->setVisible (state == ReelRecorderState::recording);
    abortButton->setVisible (state == ReelRecorderState::exporting);

    // Compared first, so that the button is repainted only when its word really changes.
    if (const juce::String closeText (idle ? "Close" : "Cancel"); closeButton->text != closeText)
    {
        closeButton->text = closeText;
        closeButton->repaint();
    }

    hdQualityToggle->setVisible (idle);
    titleInput->setVisible (idle);
    producerInput->setVisible (idle);

    for (int track = 0; track < numTracks; ++track)
        trackNameInputs[(size_t) track]->setVisible (idle && context.session.getTrack (track).savedChops.get().count > 0);
}

void ReelRecorderOverlay::fillInputs()
{
    // Filled without notification, or opening the card would send each text back through the edit
    // commands as if it had been typed. Hidden track inputs are filled as well, so a track that
    // gains chops later does not show an empty name.
    titleInput->setText (context.session.reelTitle.get(), juce::dontSendNotification);
    producerInput->setText (ReelRecorderTexts::producerInputText (context.session.producerTag.get()), juce::dontSendNotification);

    for (int track = 0; track < numTracks; ++track)
        trackNameInputs[(size_t) track]->setText (ProjectCommands::getTrackDisplayName (context.session, track), juce::dontSendNotification);

    showHdQuality (isReelHdQualityEnabled(), false);
}

// The box is outlined only while checked; a click also stores the choice for the next sessions.
void ReelRecorderOverlay::showHdQuality (bool on, bool store)
{
    auto& toggle = *hdQualityToggle;
    // No notification here, because the click handler calls this method and must not be set off by
    // it again.
    toggle.setToggleState (on, juce::dontSendNotification);
    toggle.outlineColour = on ? openFolderColour : juce::Colours::transparentBlack;
    toggle.repaint();

    if (store)
        SettingsManager::setValue (SettingsKeys::reelHdQuality, on ? "true" : "false");
}

void ReelRecorderOverlay::visibilityChanged()
{
    if (! isVisible())
        return;

    // Each opening starts without the last session's message. The layout is computed again even at
    // the same size, since tracks may have gained or lost their chops while the card was hidden.
    statusText.clear();
    resized();
    fillInputs();
    updateControls();
    repaint();
}

//==============================================================================
void ReelRecorderOverlay::resized()
{
    layout = ReelRecorderLayout::compute (getWidth(), getHeight(), countTracksWithChops());
    canvas->setBounds (layout.preview);
    hdQualityToggle->setBounds (layout.toggle);

    for (auto* button : { recordButton.get(), stopButton.get(), abortButton.get() })
        button->setBounds (layout.recordButton);

    openFolderButton->setBounds (layout.openFolderButton);
    closeButton->setBounds (layout.closeButton);
    titleInput->setBounds (layout.titleInput);
    producerInput->setBounds (layout.producerInput);

    // Counts the inputs that have a place, not the tracks, so the column has no holes: if tracks 0
    // and 3 have chops, their inputs take places 0 and 1. During a session the places are still
    // given out but the inputs stay hidden.
    int shown = 0;

    for (int track = 0; track < numTracks; ++track)
    {
        auto& input = *trackNameInputs[(size_t) track];
        const auto hasChops = context.session.getTrack (track).savedChops.get().count > 0;
        input.setVisible (hasChops && sessionState() == ReelRecorderState::idle);

        if (hasChops)
            input.setBounds (layout.trackInput (shown++));
    }
}

void ReelRecorderOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (backgroundAlpha));
    g.setColour (juce::Colour (0x40ffffff));
    // Drawn one pixel outside the preview, because the canvas is a child painted over this
    // component and would cover a line on its own edge.
    g.drawRect (layout.preview.expanded (1), 1);

    const auto x = layout.columnX();
    const auto width = layout.textWidth (getWidth());
    const auto state = sessionState();

    if (state == ReelRecorderState::idle)
    {
        g.setColour (juce::Colour (0xb2ffffff));
        g.setFont (overlayFont.withHeight (12.0f));
        g.drawText ("Title Text:", x, layout.titleLabelY, width, 14, juce::Justification::centredLeft, true);
        g.drawText ("Producer Tag:", x, layout.producerLabelY, width, 14, juce::Justification::centredLeft, true);
        g.drawText ("Track Display Names:", x, layout.trackLabelY, width, 14, juce::Justification::centredLeft, true);
    }
    else
    {
        paintSession (g, state, x, width);
    }

    // Drawn in any state, below the Close button, so the message about how a capture ended can
    // already be read while the export runs.
    if (statusText.isNotEmpty())
    {
        g.setColour (juce::Colour (0xbfffffff));
        g.setFont (overlayFont.withHeight (13.0f));
        g.drawFittedText (statusText, x, layout.closeButton.getBottom() + statusGap, juce::jmin (width, 260), 60,
                          juce::Justification::topLeft, 4, 0.0f);
    }
}

void ReelRecorderOverlay::paintSession (juce::Graphics& g, ReelRecorderState state, int x, int width)
{
    if (state == ReelRecorderState::recording)
    {
        g.setColour (UiPalette::recordRed);
        g.fillEllipse ((float) x, 34.0f, 10.0f, 10.0f);
        g.setFont (overlayFont.withHeight (18.0f).withExtraKerningFactor (0.06f));
        g.drawText (ReelRecorderTexts::recordingTime (secondsRecorded()), x + 18, 26, width - 18, 24,
                    juce::Justification::centredLeft, true);
        return;
    }

    // Reached while exporting, as recording has returned above. The value is a percentage: 40
    // fills 88 of the bar's 220 pixels, and the jmax keeps a negative value from giving a negative
    // width.
    const auto percent = context.status.reelCapture.exportProgress.load();
    g.setColour (juce::Colours::white);
    g.setFont (overlayFont.withHeight (15.0f));
    g.drawText (ReelRecorderTexts::exporting (percent), x, 26, width, 20, juce::Justification::centredLeft, true);

    const auto barWidth = (float) juce::jmin (width, 220);
    g.setColour (juce::Colour (0x40ffffff));
    g.drawRoundedRectangle ((float) x, 52.0f, barWidth, 8.0f, 4.0f, 1.0f);
    g.setColour (UiPalette::recordRed);
    g.fillRoundedRectangle ((float) x, 52.0f, juce::jmax (0.0f, barWidth * (float) percent * 0.01f), 8.0f, 4.0f);
}

//==============================================================================
void ReelRecorderOverlay::refresh()
{
    // Read once and used for the whole tick. When followCaptureEnd stops the session below, this
    // copy still says recording, and the change is taken up on the next tick.
    const auto state = sessionState();
    auto& reel = context.status.reelCapture;

    if (state == ReelRecorderState::recording)
    {
        // The frame comes first: once followCaptureEnd has stopped the session, captureFrameIfDue
        // would find the host no longer recording and take nothing.
        captureFrameIfDue();
        followCaptureEnd (state);
    }

    if (state != lastSeenState)
    {
        // Has to run before lastSeenState is overwritten, because noteSessionEnd reads it to tell
        // a finished session from a card that was idle all along.
        if (state == ReelRecorderState::idle)
            noteSessionEnd();

        lastSeenState = state;
        updateControls();
        repaint();
    }

    if (const auto seconds = secondsRecorded(); seconds != lastSeenSeconds)
    {
        lastSeenSeconds = seconds;

        // The time display changes once a second, so that is how often recording repaints for it.
        // The progress is noted as seen before leaving, so the check below does not take it for
        // news on the next tick.
        if (state == ReelRecorderState::recording)
        {
            repaint();
            lastSeenProgress = reel.exportProgress.load();
            return;
        }
    }

    if (const auto progress = reel.exportProgress.load(); progress != lastSeenProgress)
    {
        lastSeenProgress = progress;

        if (state == ReelRecorderState::exporting)
            repaint();
    }
}

// The audio thread ends the capture by itself at the maximum length or on a new sample rate;
// the reel is then exported, not discarded. The flags stay up until the next start.
void ReelRecorderOverlay::followCaptureEnd (ReelRecorderState)
{
    auto& reel = context.status.reelCapture;

    // Both flags may be up in the same tick. Both texts are then set in turn, and the one for the
    // maximum length stays because it comes last.
    for (auto [raised, text] : { std::pair { reel.sampleRateChanged.load(), ReelRecorderTexts::sampleRateChanged },
                                 std::pair { reel.captureComplete.load(), ReelRecorderTexts::maxLengthReached } })
    {
        if (! raised)
            continue;

        statusText = text;

        // Asked again on each pass, since the first flag may already have ended the session and a
        // second stop is not wanted. refresh calls this method while recording only, so flags left
        // up afterwards do not act again.
        if (auto* host = context.editor.getReelRecorderHost(); host != nullptr && host->getState() == ReelRecorderState::recording)
            host->stopSession();

        stopPlayback();
    }
}

void ReelRecorderOverlay::noteSessionEnd()
{
    // Without a session before it, idle is nothing to report, and writing a text here would
    // announce an end that never happened.
    if (lastSeenState == ReelRecorderState::idle)
        return;

    auto& reel = context.status.reelCapture;
    const auto* host = context.editor.getReelRecorderHost();
    const auto savedPath = host != nullptr ? host->getSavedPath() : juce::String();
    const auto code = reel.errorCode.load();
    const auto progress = reel.exportProgress.load();
    statusText = ReelRecorderTexts::endOfSession (code, progress, savedPath);

    // Where no file manager could show the reel, the hint says where it was written.
    if (code == 0 && progress >= 100)
        context.hint().setStatus (reel.savedUnshown.load() ? JobFlags::writtenNoticeFor (juce::File (savedPath))
                                                     : ReelRecorderTexts::savedHintPrefix + savedPath);
}

//==============================================================================
void ReelRecorderOverlay::startRecording()
{
    statusText.clear();
    auto* host = context.editor.getReelRecorderHost();

    // A missing host and a refused start are told the same way. The controls are updated in both
    // cases, from the host's actual state, so after a failure the Record button is still there.
    if (host == nullptr || ! host->startSession (isReelHdQualityEnabled()))
        context.hint().setStatus (ReelRecorderTexts::startFailedHint);

    updateControls();
    repaint();
}

void ReelRecorderOverlay::stopRecording()
{
    // Ends the capture but keeps the reel, which goes on to be exported; abortRecording is the way
    // that gives it up. Playback is stopped here as well, unlike in the destructor. The controls
    // are updated at once instead of waiting for the next tick.
    if (auto* host = context.editor.getReelRecorderHost())
        host->stopSession();

    stopPlayback();
    updateControls();
    repaint();
}

void ReelRecorderOverlay::abortRecording()
{
    if (auto* host = context.editor.getReelRecorderHost())
        host->abortSession();

    stopPlayback();
    updateControls();
    repaint();
}

void ReelRecorderOverlay::closeRecorder()
{
    if (sessionState() != ReelRecorderState::idle)
    {
        // The host is not tested for null: sessionState answers idle without one, so any other
        // state proves that it exists.
        context.editor.getReelRecorderHost()->abortSession();
        stopPlayback();
    }

    context.hint().set ({});
    // The card is closed by clearing this flag, not by hiding or deleting itself from inside its
    // own button's click.
    context.dialogs.showReelRecorder = false;
}

void ReelRecorderOverlay::stopPlayback()
{
    // Playback is stopped by raising two shared flags, not by a call, so code after this must not
    // assume that it is already silent.
    context.status.playbackStopped = true;
    context.status.trackVoiceStatus.stopRequest = true;
}

// The nearest existing folder at or above the session's "Reels" folder.
void ReelRecorderOverlay::openReelsFolder()
{
    auto folder = context.session.getSessionChildFile ("Reels");

    // An empty path means the session gave no folder to look in, so the search starts from the
    // application's data folder.
    if (folder.getFullPathName().isEmpty())
        folder = ApplicationPaths::getDataRootFolder();

    // With "Reels" not yet made, the first step up gives the session's own folder, which is opened
    // if it exists. The limit of eight steps ends the loop even when the parent of the top folder
    // is that folder itself.
    for (int climb = 0; climb < maxFolderClimb && folder.getFullPathName().isNotEmpty() && ! folder.isDirectory(); ++climb)
        folder = folder.getParentDirectory();

    // When the desktop cannot open the folder, the hint names it instead. If no existing folder
    // was found, nothing happens.
    if (folder.isDirectory() && DesktopLauncher::openFolder (folder).failed())
        context.hint().setStatus (JobFlags::writtenNoticeFor (folder));
}

//==============================================================================
void ReelRecorderOverlay::captureFrameIfDue()
{
    auto* host = context.editor.getReelRecorderHost();

    // An empty canvas has nothing to paint, and the sample rate is the divisor below, so it must
    // be above 0.
    if (host == nullptr || host->getState() != ReelRecorderState::recording || canvas->getWidth() <= 0
        || canvas->getHeight() <= 0 || ! (host->getSessionSampleRate() > 0.0f))
        return;

    auto& ring = host->getFrameRing();
    // The frame's time comes from the audio recorded so far, not from a clock, so that pictures
    // stay in step with the sound even when ticks come late. 96,000 frames at 48,000 place the
    // picture at 2.0 seconds.
    const auto seconds = (double) host->getFramesRecorded() / (double) host->getSessionSampleRate();

    if (! ring.isFrameDue (seconds))
        return;

    const auto slot = ring.claimWriteSlot();

    // A negative slot means the ring has no room. The frame is counted as dropped and skipped, so
    // the message thread does not wait for one.
    if (slot < 0)
    {
        ++context.status.reelCapture.droppedFrames;
        return;
    }

    const auto started = juce::Time::getMillisecondCounterHiRes();
    canvas->paintFrame (ring.getImage (slot));

    auto& peak = context.status.reelCapture.capturePaintPeakMs;

    // Keeps the longest paint time seen, in milliseconds. Reading and writing are two separate
    // steps, which holds as long as no other thread raises the peak at the same time.
    if (const auto elapsed = (float) (juce::Time::getMillisecondCounterHiRes() - started); elapsed > peak.load())
        peak = elapsed;

    // Comes after the painting, so that a half-drawn picture is not handed on. A claimed slot must
    // reach this line: a return added between claim and publish would leave it taken.
    ring.publish (slot, seconds);
}
