#include "DialogsSection.h"

#include "ConfirmationDialog.h"
#include "EditorChildDialog.h"
#include "LicenceDialog.h"
#include "SavePresetDialog.h"
#include "StemCacheClearJob.h"
#include "TavikFileChooser.h"

#include "ui/widgets/TKAlertWindow.h"

#include "core/ApplicationPaths.h"
#include "core/SettingsManager.h"
#include "core/SettingsValues.h"
#include "core/ThreadReaper.h"
#include "state/ProjectCommands.h"
#include "state/ProjectLibrary.h"

#include <algorithm>

namespace
{
    constexpr int refreshHz = 60;

    juce::String fileNameOf (const juce::String& path)
    {
        return juce::File::createFileWithoutCheckingPath (path).getFileName();
    }

    bool isExistingFile (const juce::String& path)
    {
        return path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
    }
}

//==============================================================================
juce::String DialogsSection::sizeText (juce::int64 bytes)
{
    return juce::File::descriptionOfSizeInBytes (bytes);
}

juce::String DialogsSection::importMessage (bool hdResample, int completedImports)
{
    juce::String message ("Please wait while the audio is being imported.");

    if (hdResample)
    {
        message << " Using HD Resample.";

        if (completedImports >= 2)
            message << " Enable fast resample in settings for instant import. This does not affect export quality.";
    }

    return message;
}

//==============================================================================
DialogsSection::DialogsSection (const ViewContext& viewContext)
    : juce::Component ("dialogsSection"),
      context (viewContext)
{
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
    setSize (1, 1);
    refreshDialogs();
    ticks = context.tick.subscribe (*this, refreshHz, [this] { tick(); });
}

DialogsSection::~DialogsSection()
{
    // Dialogs go without their callbacks: requests that were up stay up for the next editor.
    ticks.reset();

    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
        it->reset();

    importFileChooser.reset();

    // A deletion under way finishes on its own; nothing waits for it here.
    if (stemCacheClearJob != nullptr)
        ThreadReaper::stopWithin (stemCacheClearJob, 0);
}

template <typename Action>
auto DialogsSection::whileAlive (Action action)
{
    return [safe = juce::Component::SafePointer<DialogsSection> (this), action] (auto&&... args)
    {
        if (safe != nullptr)
            action (*safe, std::forward<decltype (args)> (args)...);
    };
}

//==============================================================================
bool DialogsSection::readFlag (Item item) const noexcept
{
    auto& r = context.dialogs;

    switch (item)
    {
        case licenceAgreement:       return r.licenceAgreement.load();
        case savePreset:             return r.savePreset.load();
        case offerLastImport:        return r.offerLastImport.load();
        case duplicateTrack:         return r.duplicateTrack.load();
        case deleteTrack:            return r.deleteTrack.raised.load();
        case clearChops:             return r.clearChops.raised.load();
        case clearStemCache:         return r.clearStemCache.load();
        case autoRoundTempoOff:      return r.autoRoundTempoOff.raised.load();
        case projectAction:          return r.projectAction.load();
        case autoImportFileNotFound: return r.autoImportFileNotFound.load();
        case exportProgress: case importProgress: case resampling: case numItems: break;
    }

    return false;
}

DialogsSection::Progress DialogsSection::readProgress (Item item) const noexcept
{
    const auto& jobs = context.status.jobs;

    if (item == exportProgress)
        return { jobs.exportRunning.load(), jobs.exportCancelRequested.load(), jobs.exportProgressPercent.load() };

    if (item == importProgress)
        return { jobs.importRunning.load() && ! context.status.externalRecord.captureTakeRendering.load(),
                 jobs.importCancelRequested.load(), context.status.importStatus.importProgressPercent.load() };

    return { jobs.resampleRunning.load(), false, 0 };
}

void DialogsSection::tick()
{
    bool changed = false;

    for (int i = 0; i < numItems; ++i)
    {
        const auto item = (Item) i;

        if (item <= resampling)
        {
            const auto now = readProgress (item);
            changed = changed || now != progressSeen[(size_t) i];
            progressSeen[(size_t) i] = now;
        }
        else if (const auto flag = readFlag (item); flag != edges[(size_t) i].seen)
        {
            edges[(size_t) i].seen = flag;
            changed = true;
        }
    }

    // Read for the import alert's text only; they open and close nothing.
    hdResampleSeen = context.status.importStatus.isHdResamplingImport.load();
    completedImportsSeen = context.status.importStatus.importCompletionCount.load();

    if (changed)
    {
        repaint();
        refreshDialogs();
    }

    keepFocusOnFrontDialog();
}

void DialogsSection::keepFocusOnFrontDialog()
{
    // A closed dialog takes the keyboard focus with it, and the window may hand it to what was
    // focused before; the dialog in front gets it back, so its keys work.
    auto* front = juce::Component::getCurrentlyModalComponent();

    if (front == nullptr || front->hasKeyboardFocus (true) || ! front->isShowing())
        return;

    for (const auto& dialog : dialogs)
        if (dialog.get() == front)
            front->grabKeyboardFocus();
}

void DialogsSection::refreshDialogs()
{
    // A closed dialog repaints and goes on with the rest: every item visited before is handled
    // already, so a pass from the start would do nothing more.
    for (int i = 0; i < numItems; ++i)
    {
        if ((Item) i <= resampling)
            refreshProgress ((Item) i);
        else
            refreshRequest ((Item) i);
    }
}

void DialogsSection::refreshRequest (Item item)
{
    auto& edge = edges[(size_t) item];
    const auto was = std::exchange (edge.handled, edge.seen);

    if (edge.seen == was)
        return;

    if (edge.seen)
        open (item);
    else
        dismiss (item);
}

void DialogsSection::refreshProgress (Item item)
{
    const auto now = progressSeen[(size_t) item];
    const auto was = std::exchange (progressHandled[(size_t) item], now);
    auto* alert = dynamic_cast<TKAlertWindow*> (dialogs[(size_t) item].get());

    // While a cancel is asked for, the bar stands still.
    if (alert != nullptr && ! now.cancel && now.percent != was.percent)
    {
        alert->progress = now.percent / 100.0;
        alert->resized();
    }

    if (now.showing != was.showing)
    {
        if (now.showing)
            open (item);
        else
            dismiss (item);
        return;
    }

    if (now.cancel == was.cancel)
        return;

    if (! now.cancel)
    {
        dismiss (item);
        return;
    }

    if (alert != nullptr && alert->cancelButton != nullptr)
    {
        alert->cancelButton->disabled = true;
        alert->cancelButton->setEnabled (false);
        alert->cancelButton->busy = true;
        alert->cancelButton->repaint();
    }
}

void DialogsSection::open (Item item)
{
    switch (item)
    {
        case exportProgress: case importProgress: case resampling: showProgressAlert (item); break;
        case licenceAgreement:       showCopyrightDialog(); break;
        case savePreset:             showSavePresetDialog(); break;
        case offerLastImport:        showOfferToImportLastFileDialog(); break;
        case duplicateTrack:         showDuplicateTrackConfirmDialog(); break;
        case deleteTrack:            showDeleteTrackConfirmDialog(); break;
        case clearChops:             showClearChopsConfirmDialog(); break;
        case clearStemCache:         showClearStemCacheConfirmDialog(); break;
        case autoRoundTempoOff:      showAutoRoundTempoOffConfirmDialog(); break;
        case projectAction:          showProjectActionConfirmDialog(); break;
        case autoImportFileNotFound: showAutoImportFileNotFoundDialog(); break;
        case numItems: break;
    }
}

void DialogsSection::dismiss (Item item)
{
    if (auto& dialog = dialogs[(size_t) item]; dialog != nullptr)
    {
        dialog->exitModalState (0);
        dialog.reset();
        giveFocusBackWhenAllClosed();
    }

    repaint();
}

bool DialogsSection::isAnyDialogOpen() const noexcept
{
    return std::any_of (dialogs.begin(), dialogs.end(), [] (const auto& d) { return d != nullptr; });
}

void DialogsSection::giveFocusBackWhenAllClosed()
{
    // The keys go back to what had them before the first dialog opened (the screen's keyboard).
    if (isAnyDialogOpen())
        return;

    if (auto* before = std::exchange (focusBeforeDialogs, nullptr).getComponent(); before != nullptr && before->isShowing())
        before->grabKeyboardFocus();
}

//==============================================================================
float DialogsSection::uiScale() const
{
    return (float) context.editor.getScalePercent() / 100.0f;
}

void DialogsSection::present (Item item, std::unique_ptr<juce::AlertWindow> dialog)
{
    auto& editor = context.editor.getEditorComponent();

    if (! isAnyDialogOpen())
        focusBeforeDialogs = juce::Component::getCurrentlyFocusedComponent();

    auto& slot = dialogs[(size_t) item];
    slot = std::move (dialog);   // one still held there goes first
    showAsEditorChild (editor, *slot, uiScale());
}

// The frame's show steps up to its buttons: not opaque, the scale, no Escape.
template <typename Dialog>
static Dialog& prepare (Dialog& dialog, float scale)
{
    dialog.setOpaque (false);
    dialog.scale = scale;
    dialog.setEscapeKeyCancels (false);
    return dialog;
}

template <typename Dialog>
static void finish (Dialog& dialog)
{
    dialog.setLookAndFeel (&dialog.lookAndFeel);
}

void DialogsSection::showWithButtons (Item item, std::unique_ptr<ConfirmationDialog> dialog)
{
    dialog->createButtons();
    finish (*dialog);
    present (item, std::move (dialog));
}

void DialogsSection::showProgressAlert (Item item)
{
    auto* editor = &context.editor.getEditorComponent();
    std::unique_ptr<TKAlertWindow> alert;

    if (item == exportProgress)
        alert = std::make_unique<TKAlertWindow> ("Exporting Audio", "Please wait while the audio is being exported.", editor);
    else if (item == importProgress)
        alert = std::make_unique<TKAlertWindow> ("Importing Audio", importMessage (hdResampleSeen, completedImportsSeen), editor);
    else
        alert = std::make_unique<TKAlertWindow> ("Resampling Audio", "Please wait while the audio matches the host sample rate.", editor);

    prepare (*alert, uiScale());

    if (item == resampling)
    {
        alert->showCancelButton = false;
    }
    else
    {
        alert->cancelButtonText = "Cancel";
        alert->cancelOnReturnKey = false;
        alert->showProgressBar = true;
        alert->onCancel = whileAlive ([item] (DialogsSection& host)
        {
            auto& jobs = host.context.status.jobs;
            (item == exportProgress ? jobs.exportCancelRequested : jobs.importCancelRequested).exchange (true);
        });
    }

    alert->createButton();
    finish (*alert);
    present (item, std::move (alert));
}

void DialogsSection::showCopyrightDialog()
{
    auto dialog = std::make_unique<LicenceDialog> (&context.editor.getEditorComponent());
    prepare (*dialog, uiScale());
    dialog->onResult = whileAlive ([] (DialogsSection& host, bool) { host.context.dialogs.licenceAgreement.exchange (false); });
    dialog->createComponents();
    showWithButtons (licenceAgreement, std::move (dialog));
}

void DialogsSection::showSavePresetDialog()
{
    auto dialog = std::make_unique<SavePresetDialog> (&context.editor.getEditorComponent());
    prepare (*dialog, uiScale());
    dialog->onSave = whileAlive ([] (DialogsSection& host, const juce::String& name)
    {
        host.context.editor.savePreset (name);
        host.context.dialogs.savePreset = false;
    });
    dialog->onCancel = whileAlive ([] (DialogsSection& host) { host.context.dialogs.savePreset = false; });
    dialog->createComponents();
    showWithButtons (savePreset, std::move (dialog));
}

void DialogsSection::showOfferToImportLastFileDialog()
{
    const auto path = context.session.getTrack (context.shownTrack()).lastImportPath.get();
    auto dialog = std::make_unique<ConfirmationDialog> ("Import Last File", "Would you like to import the last file?",
                                                        &context.editor.getEditorComponent(), "No", "Yes");
    prepare (*dialog, uiScale());

    dialog->onResult = whileAlive ([] (DialogsSection& host, bool confirmed)
    {
        host.context.dialogs.offerLastImport = false;

        if (! confirmed)
            return;

        for (int t = 0; t < numTracks; ++t)
            if (const auto p = host.context.session.getTrack (t).lastImportPath.get(); isExistingFile (p))
                host.context.commands.pages.importAudioFile (p, t);
    });
    dialog->onCancel = whileAlive ([] (DialogsSection& host)
    {
        host.context.session.getTrack (host.context.shownTrack()).lastImportPath.set ({});
        host.context.dialogs.offerLastImport = false;
    });

    if (path.isNotEmpty())
        dialog->addLabelRow (fileNameOf (path), true);

    showWithButtons (offerLastImport, std::move (dialog));
}

void DialogsSection::showDuplicateTrackConfirmDialog()
{
    const auto source = context.dialogs.duplicateTrackSource.load();
    const auto target = context.dialogs.duplicateTrackTarget.load();
    const auto message = "Replace Audio Track " + ApplicationPaths::getTrackLetter (target) + " with a copy of Audio Track " + ApplicationPaths::getTrackLetter (source)
                       + "? Its audio and chops will be overwritten. This cannot be undone.";
    auto dialog = std::make_unique<ConfirmationDialog> ("Duplicate Track", message, &context.editor.getEditorComponent(), "Cancel", "Replace");
    prepare (*dialog, uiScale());
    dialog->onResult = whileAlive ([source, target] (DialogsSection& host, bool confirmed)
    {
        host.context.dialogs.clearDuplicateTrack();

        if (confirmed)
            host.context.commands.tracks.duplicateTrack (source, target);
    });
    dialog->onCancel = whileAlive ([] (DialogsSection& host) { host.context.dialogs.clearDuplicateTrack(); });
    showWithButtons (duplicateTrack, std::move (dialog));
}

void DialogsSection::showDeleteTrackConfirmDialog()
{
    const auto track = context.dialogs.deleteTrack.track.load();
    const auto message = "Delete Audio Track " + ApplicationPaths::getTrackLetter (track) + "? Its audio, chops, and settings will be cleared. This cannot be undone.";
    auto dialog = std::make_unique<ConfirmationDialog> ("Delete Track", message, &context.editor.getEditorComponent(), "Cancel", "Delete");
    prepare (*dialog, uiScale());
    dialog->onResult = whileAlive ([track] (DialogsSection& host, bool confirmed)
    {
        host.context.dialogs.deleteTrack.clear();

        // An index outside the tracks deletes nothing and says nothing.
        if (confirmed && track >= 0 && track < numTracks)
            host.context.commands.tracks.deleteTrack (track);
    });
    dialog->onCancel = whileAlive ([] (DialogsSection& host) { host.context.dialogs.deleteTrack.clear(); });
    showWithButtons (deleteTrack, std::move (dialog));
}

void DialogsSection::showClearChopsConfirmDialog()
{
    const auto message = "Clear all saved chops and markers on Track " + ApplicationPaths::getTrackLetter (context.dialogs.clearChops.track.load())
                       + "? The waveform returns to its analyzed chops. This cannot be undone.";
    auto dialog = std::make_unique<ConfirmationDialog> ("Clear Chops", message, &context.editor.getEditorComponent(), "Cancel", "Clear Chops");
    prepare (*dialog, uiScale());

    // The track shown when the user confirms is the one cleared; the request's track names it only.
    dialog->onResult = whileAlive ([] (DialogsSection& host, bool confirmed)
    {
        host.context.dialogs.clearChops.clear();

        if (confirmed)
            host.context.commands.chopClearing.clearSavedChopsAndMarkers (host.context.shownTrack());
    });
    dialog->onCancel = whileAlive ([] (DialogsSection& host) { host.context.dialogs.clearChops.clear(); });
    showWithButtons (clearChops, std::move (dialog));
}

void DialogsSection::showClearStemCacheConfirmDialog()
{
    const auto message = "Delete the cached stems of every other session? This frees " + sizeText (context.dialogs.clearStemCacheBytes.load())
                       + ". Stems are rebuilt when a project needs them again.";
    auto dialog = std::make_unique<ConfirmationDialog> ("Clear Stem Cache", message, &context.editor.getEditorComponent(), "Cancel", "Clear Stem Cache");
    prepare (*dialog, uiScale());
    dialog->onResult = whileAlive ([] (DialogsSection& host, bool confirmed)
    {
        host.context.dialogs.clearClearStemCache();

        if (confirmed)
            host.clearStemCaches();
    });
    dialog->onCancel = whileAlive ([] (DialogsSection& host) { host.context.dialogs.clearClearStemCache(); });
    showWithButtons (clearStemCache, std::move (dialog));
}

void DialogsSection::clearStemCaches()
{
    // The folders are listed and deleted off the message thread; a second clear waits for the first.
    if (stemCacheClearJob != nullptr && stemCacheClearJob->isThreadRunning())
        return;

    const auto sessionNumber = context.session.sessionNumber.load();
    const auto current = sessionNumber > 0 ? ApplicationPaths::getSessionFolder (sessionNumber).getFullPathName() : juce::String();

    stemCacheClearJob = std::make_unique<StemCacheClearJob> (ApplicationPaths::getDataRootFolder(), ApplicationPaths::getSessionFolderPrefix(), current,
                                                             whileAlive ([] (DialogsSection& host, juce::int64 freed)
                                                             {
                                                                 host.context.hint().set ("Cleared " + sizeText (freed) + " of stem cache");
                                                             }));
    stemCacheClearJob->startThread();
}

void DialogsSection::showAutoRoundTempoOffConfirmDialog()
{
    const auto track = context.dialogs.autoRoundTempoOff.track.load();
    const auto message = "Turn off auto round on Track " + ApplicationPaths::getTrackLetter (track)
                       + "? It keeps this track's BPM a whole number when you change its speed or tempo.";
    auto dialog = std::make_unique<ConfirmationDialog> ("Turn Off Auto Round", message, &context.editor.getEditorComponent(), "Cancel", "Turn Off");
    prepare (*dialog, uiScale());
    dialog->onResult = whileAlive ([track] (DialogsSection& host, bool confirmed)
    {
        host.context.dialogs.autoRoundTempoOff.clear();

        if (confirmed)
            host.context.commands.chopClearing.turnAutoRoundTempoOff (track);
    });
    dialog->onCancel = whileAlive ([] (DialogsSection& host) { host.context.dialogs.autoRoundTempoOff.clear(); });
    showWithButtons (autoRoundTempoOff, std::move (dialog));
}

void DialogsSection::showProjectActionConfirmDialog()
{
    const auto opens = context.dialogs.projectActionKind.load() == DialogRequest::openProject;
    const auto session = context.dialogs.projectActionSession.load();
    juce::String title ("New Project");
    juce::String message ("Start a new project? Every track's audio, chops, and settings will be cleared, and any unsaved changes "
                          "to the current project lost. This cannot be undone.");

    if (opens)
    {
        const auto entry = ProjectLibrary::readProjectListEntry (ProjectLibrary::getProjectFile (ApplicationPaths::getSessionFolder (session)));
        const auto name = entry.valid ? entry.projectName : juce::String ("Untitled Project");
        title = "Open Project";
        message = "Open \"" + name + "\" (Session " + juce::String (session) + ")? The current project will be replaced and any "
                  "unsaved changes lost. This cannot be undone.";
    }

    auto dialog = std::make_unique<ConfirmationDialog> (title, message, &context.editor.getEditorComponent(), "Cancel", title);
    prepare (*dialog, uiScale());
    dialog->onResult = whileAlive ([opens, session] (DialogsSection& host, bool confirmed)
    {
        host.context.dialogs.clearProjectAction();
        auto* projects = host.context.editor.getProjectCommands();

        if (! confirmed || projects == nullptr)
            return;

        if (opens)
            projects->openProject (session);
        else
            projects->newProject();
    });
    dialog->onCancel = whileAlive ([] (DialogsSection& host) { host.context.dialogs.clearProjectAction(); });
    showWithButtons (projectAction, std::move (dialog));
}

void DialogsSection::showAutoImportFileNotFoundDialog()
{
    const auto missing = context.dialogs.missingFiles.get();
    auto dialog = std::make_unique<ConfirmationDialog> ("File Not Found", "The file that was previously loaded could not be located.",
                                                        &context.editor.getEditorComponent(), juce::String(), "OK");
    prepare (*dialog, uiScale());
    dialog->returnClicksDefault = true;
    dialog->onResult = whileAlive ([] (DialogsSection& host, bool) { host.context.dialogs.autoImportFileNotFound = false; });

    // With several missing files the label names the last one.
    if (missing.isNotEmpty())
        dialog->addLabelRow (fileNameOf (missing), false);

    showWithButtons (autoImportFileNotFound, std::move (dialog));
}

//==============================================================================
void DialogsSection::openFileOpenDialog()
{
    auto folder = juce::File::createFileWithoutCheckingPath (SettingsManager::getValue (SettingsKeys::lastImportFolder));

    if (! juce::File::isAbsolutePath (folder.getFullPathName()) || ! folder.isDirectory())
        folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    importFileChooser.reset();
    importFileChooser = std::make_unique<TavikFileChooser> ("Select an audio file...", folder, "*.wav;*.mp3;*.aif;*.aiff;*.flac;*.ogg;*.opus",
                                                            context.editor.getEditorComponent(), uiScale());
    importFileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                    whileAlive ([] (DialogsSection& host, const juce::FileChooser& chooser)
    {
        const auto path = chooser.getResult().getFullPathName();

        if (path.isNotEmpty() && juce::File (path).existsAsFile())
            host.context.commands.pages.importAudioFile (path, host.context.shownTrack());

        // Deleting the chooser from inside its own callback is left to the message loop.
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<DialogsSection> (&host)]
        {
            if (safe != nullptr)
                safe->importFileChooser.reset();
        });
    }));
}
