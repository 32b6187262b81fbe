/*
 * Opens and closes the editor's dialogs by watching shared request flags and job states on a 60 Hz
 * tick. The tick copies them into seen values, refreshDialogs compares those with the values last
 * handled, and a difference leads to open or dismiss. A dialog's buttons run a command and lower
 * the request, or ask a job to cancel; the window itself is closed later, by the tick that sees
 * the change. Windows live in one slot per item, and closing the last one gives the keyboard focus
 * back. The audio file chooser stands outside this cycle and answers through its own callback.
 */
#include "DialogsSection.h"

#include "ConfirmationDialog.h"
#include "FixChopLengthWindow.h"
#include "EditorChildDialog.h"
#include "LicenceDialog.h"
#include "SavePresetDialog.h"
#include "StemCacheClearJob.h"
#include "TempoChangeWindow.h"
#include "TempoTargetDialog.h"
#include "TrackTempoAdjustWindow.h"
#include "TavikFileChooser.h"

#include "ui/widgets/TKAlertWindow.h"

#include "core/ApplicationPaths.h"
#include "core/PrintableName.h"
#include "core/SettingsManager.h"
#include "core/SettingsValues.h"
#include "core/ThreadReaper.h"
#include "state/ProjectCommands.h"
#include "state/ProjectLibrary.h"
#include "platform/linux/PlatformFolders.h"

#include <algorithm>

namespace
{
    constexpr int refreshHz = 60;

    juce::String fileNameOf (const juce::String& path)
    {
        return printableName (juce::File::createFileWithoutCheckingPath (path).getFileName());
    }

    // The order of the tests matters: a juce::File is built from the text only once it is known to
    // be an absolute path, as the constructor asserts on a relative one in debug builds. A folder
    // at that path gives false.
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

// The count matters only with HD resampling on: zero or one completed import gives just the "Using
// HD Resample." sentence, two or more add the advice about the setting.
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
    // Subscribed last, so the first tick finds the component set up. The lambda can hold a bare
    // this because the destructor drops the subscription before anything else.
    ticks = context.tick.subscribe (*this, refreshHz, [this] { tick(); });
}

DialogsSection::~DialogsSection()
{
    // Dialogs go without their callbacks: requests that were up stay up for the next editor.
    ticks.reset();

    // The slots are emptied from the last item to the first, without dismiss: no modal state is
    // ended by hand and no focus is handed back while the section is going away.
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
        it->reset();

    importFileChooser.reset();

    // A deletion under way finishes on its own; nothing waits for it here.
    if (stemCacheClearJob != nullptr)
        ThreadReaper::stopWithin (stemCacheClearJob, 0);
}

// Wraps a callback so that it does nothing once this section has been deleted; until then the
// action receives the section as its first argument, followed by whatever the dialog passes. The
// wrapper calls its copy of the action as const, so a mutable lambda will not compile here. The
// return type is deduced, which means this definition has to stay above its callers.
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
std::atomic<bool>& DialogsSection::flagOf (Item item) const noexcept
{
    // The result is a live reference, used both to read a request on each tick and to lower it
    // from a value window's buttons. A new request item needs a case here as well as in open.
    auto& r = context.dialogs;

    switch (item)
    {
        case sourceTempoAndKey:      return r.sourceTempoAndKey;
        case tempoTarget:            return r.tempoTarget;
        case chopSpeed:              return r.chopSpeed;
        case chopPitch:              return r.chopPitch;
        case chopTempoAdjust:        return r.chopTempoAdjust;
        case trackSpeed:             return r.trackSpeed;
        case trackPitch:             return r.trackPitch;
        case trackTempoAdjust:       return r.trackTempoAdjust;
        case licenceAgreement:       return r.licenceAgreement;
        case savePreset:             return r.savePreset;
        case offerLastImport:        return r.offerLastImport;
        case duplicateTrack:         return r.duplicateTrack;
        case deleteTrack:            return r.deleteTrack.raised;
        case clearChops:             return r.clearChops.raised;
        case clearStemCache:         return r.clearStemCache;
        case autoRoundTempoOff:      return r.autoRoundTempoOff.raised;
        case fixChopLength:          return r.fixChopLength.raised;
        case projectAction:          return r.projectAction;
        case autoImportFileNotFound: return r.autoImportFileNotFound;
        case exportProgress: case importProgress: case resampling: case numItems: break;
    }

    jassertfalse;   // the progress items follow the jobs, not a request
    static std::atomic<bool> neverRaised { false };
    return neverRaised;
}

bool DialogsSection::readFlag (Item item) const noexcept
{
    return flagOf (item).load();
}

// Refreshes the section's copies of the shown track's four tuning values and raises `changed` if
// one differs; it never clears `changed`, so the caller can go on adding to it. The copies give
// later windows their starting values. A difference here does not by itself open, close or refill
// a window, as refreshDialogs acts on flags and progress alone.
void DialogsSection::readShownTrack (bool& changed) noexcept
{
    const auto& track = context.session.getTrack (context.shownTrack());

    // A NaN always differs, so it is read again next tick.
    const auto update = [&changed] (float& copy, float now)
    {
        if (! (copy == now))
        {
            copy = now;
            changed = true;
        }
    };

    update (shownOriginalTempo, track.originalTempo.originalTempo.load());
    update (shownSpeed, track.speed.speedSemitone.load());
    update (shownPitch, track.pitch.pitchSemitone.load());
    update (shownTempoAdjustment, track.tempo.bpmPlusMinus.load());
}

DialogsSection::Progress DialogsSection::readProgress (Item item) const noexcept
{
    // Gathers one job's state in the order showing, cancel, percent, failed. Only the export
    // supplies a failure, so the failure alert in refreshProgress belongs to it alone.
    const auto& jobs = context.status.jobs;

    if (item == exportProgress)
        return { jobs.exportRunning.load(), jobs.exportCancelRequested.load(), jobs.exportProgressPercent.load(),
                 jobs.exportFailure.get().isNotEmpty() };

    // A restore's re-imports are one span the information bar names, during which the tiles stay
    // playable (what is pressed waits for the audio); an External Record take's import is the
    // panel's own.
    if (item == importProgress)
        return { jobs.importRunning.load() && ! context.status.externalRecord.captureTakeRendering.load()
                     && ! jobs.anyReimportPending(),
                 jobs.importCancelRequested.load(), context.status.importStatus.importProgressPercent.load() };

    return { jobs.resampleRunning.load(), false, 0 };
}

// Runs in two steps: the flags and progress are copied into the seen values, then refreshDialogs
// acts on the copies, so the choice of what to open or close rests on a single reading. A request
// raised and lowered again between two ticks leaves its flag equal to the copy and opens nothing.
void DialogsSection::tick()
{
    // Where no file manager could show a written export, the hint line says where it is.
    if (auto& notice = context.status.jobs.writtenNotice; notice.get().isNotEmpty())
    {
        context.hint().setStatus (notice.get());
        // Emptied once passed on, so the notice sets the hint line once and not on each tick,
        // which would keep overwriting later hints.
        notice.set ({});
    }

    bool changed = false;
    readShownTrack (changed);

    for (int i = 0; i < numItems; ++i)
    {
        const auto item = (Item) i;

        // The comparison relies on the order of the Item values: the three progress items come
        // first, and the request items follow up to numItems.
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

    // The `true` counts a focused child too, so a text field being typed in keeps the focus. With
    // no modal component, or one that is not showing, there is nothing to restore.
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

// Acts on the difference between the flag last seen and the flag last handled. A request raised
// since then has seen true and handled false: the exchange stores true, returns false, and open
// runs. The new value is stored before open or dismiss is called, so a further pass finds nothing
// left to do.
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
    // Compares the job's last reading with the one handled before and acts on the first difference
    // it meets: showing, then failure, then cancel. The bar is the exception, as it is updated
    // ahead of those tests.
    const auto now = progressSeen[(size_t) item];
    const auto was = std::exchange (progressHandled[(size_t) item], now);
    auto* alert = dynamic_cast<TKAlertWindow*> (dialogs[(size_t) item].get());

    // While a cancel is asked for, the bar stands still.
    if (alert != nullptr && ! now.cancel && now.percent != was.percent)
    {
        // The percentage becomes a fraction, so 45 sets 0.45.
        alert->progress = now.percent / 100.0;
        alert->resized();
    }

    if (now.showing != was.showing)
    {
        if (now.showing)
        {
            open (item);
        }
        else
        {
            dismiss (item);

            // The finished job's alert leaves the slot before the failure takes the same one. A
            // failure text already set on the tick the export stops is shown at once.
            if (now.failed)
                showExportFailure();
        }

        return;
    }

    // The failure's OK lets the producer go on.
    if (now.failed != was.failed && ! now.showing)
    {
        // Covers a failure text that changes after the run has ended. Say the export stops on one
        // tick with no text: the alert closes. The text appears on a later tick: the failure alert
        // opens. Its OK empties the text, and the tick that sees this closes it.
        if (now.failed)
            showExportFailure();
        else
            dismiss (item);

        return;
    }

    if (now.cancel == was.cancel)
        return;

    if (! now.cancel)
    {
        // A cancel flag that went up and comes down again closes what the slot holds; if the slot
        // is already empty, dismiss only repaints.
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
    // Reached only on a change, from refreshRequest or refreshProgress, so a window is built once
    // per request and not once per tick. What a show method reads for its texts is read at this
    // moment.
    switch (item)
    {
        case exportProgress: case importProgress: case resampling: showProgressAlert (item); break;
        case sourceTempoAndKey:      showTempoDialog(); break;
        case tempoTarget:            showTempoTargetDialog(); break;
        case chopSpeed: case chopPitch: case chopTempoAdjust: showChopValueWindow (item); break;
        case trackSpeed: case trackPitch: case trackTempoAdjust: showTrackValueWindow (item); break;
        case fixChopLength:          showFixChopLengthDialog(); break;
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
    // The modal state ends before the window is destroyed, and the focus goes back only after the
    // slot is empty, because isAnyDialogOpen counts filled slots. An item with no window just
    // causes a repaint.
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

    // The exchange forgets the remembered component, so the next dialog to open on an empty screen
    // records its own. A component that is no longer showing is passed over.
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

    // Tested before the slot is filled: once a dialog is in place the focus may be inside it, and
    // a second dialog must not replace the component remembered for the first.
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
    // The look is the dialog's own member, so no shared look has to be kept alive for it. It is
    // applied after the buttons are added and before the window is shown.
    dialog.setLookAndFeel (&dialog.lookAndFeel);
}

void DialogsSection::showWithButtons (Item item, std::unique_ptr<ConfirmationDialog> dialog)
{
    // createButtons may run once only and needs an added label row to be there first, so callers
    // complete their rows and then hand the dialog over for good.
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
        // Pressing Cancel closes nothing. It raises the job's flag; the next tick reads it,
        // refreshProgress disables the button, and the window goes when the job reports that it
        // has stopped or takes the flag down.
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

// An export that failed says so in the progress alert's place, until the producer closes it: what
// could not be written and what was kept.
void DialogsSection::showExportFailure()
{
    const auto text = context.status.jobs.exportFailure.get();

    if (text.isEmpty())
        return;

    auto alert = std::make_unique<TKAlertWindow> ("Export Failed", text, &context.editor.getEditorComponent());
    prepare (*alert, uiScale());
    // The OK is the alert's cancel button under another text. It empties the failure text, which a
    // later tick reads as `failed` turned false, and refreshProgress then closes the window.
    alert->cancelButtonText = "OK";
    alert->onCancel = whileAlive ([] (DialogsSection& host) { host.context.status.jobs.exportFailure.set ({}); });
    alert->createButton();
    finish (*alert);
    present (exportProgress, std::move (alert));
}

void DialogsSection::showCopyrightDialog()
{
    auto dialog = std::make_unique<LicenceDialog> (&context.editor.getEditorComponent());
    prepare (*dialog, uiScale());
    // The answer's value is ignored: either one lowers the request, and the window closes on the
    // tick that sees it. No cancel callback is set.
    dialog->onResult = whileAlive ([] (DialogsSection& host, bool) { host.context.dialogs.licenceAgreement.exchange (false); });
    dialog->createComponents();
    showWithButtons (licenceAgreement, std::move (dialog));
}

void DialogsSection::showSavePresetDialog()
{
    auto dialog = std::make_unique<SavePresetDialog> (&context.editor.getEditorComponent());
    prepare (*dialog, uiScale());
    // The preset is saved before the request goes down; Cancel lowers the request alone. In both
    // cases refreshRequest closes the window later, not the callback.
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

        // Yes covers every track and not just the shown one. With existing files remembered for
        // tracks 0 and 2, it imports each into its own track and passes over the rest; a file
        // moved away since is skipped without a message.
        for (int t = 0; t < numTracks; ++t)
            if (const auto p = host.context.session.getTrack (t).lastImportPath.get(); isExistingFile (p))
                host.context.commands.pages.importAudioFile (p, t);
    });
    // No forgets the remembered path of the track shown at the press; the other tracks keep
    // theirs.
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
    // Both track numbers are read once and captured, so the copy that runs is the one the message
    // named, even if the request is changed while the window is open.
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
        // The request is lowered before the answer is looked at, so a declined result closes the
        // window as well.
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

// Starts the deletion on its own thread and returns at once. A call made while an earlier job is
// running is dropped, not queued. That test also guards the assignment below, which destroys the
// previous job object: by then its thread has ended.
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
                                                                 host.context.hint().setStatus ("Cleared " + sizeText (freed) + " of stem cache");
                                                             }));
    stemCacheClearJob->startThread();
}

void DialogsSection::showAutoRoundTempoOffConfirmDialog()
{
    // Captured for the command, so auto round goes off on the track the question named, not on the
    // one shown at the press.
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
    // The kind and the session are read once, so the question and the action agree. A kind other
    // than openProject is worded and carried out as a new project.
    const auto opens = context.dialogs.projectActionKind.load() == DialogRequest::openProject;
    const auto session = context.dialogs.projectActionSession.load();
    juce::String title ("New Project");
    juce::String message ("Start a new project? Every track's audio, chops, and settings will be cleared, and any unsaved changes "
                          "to the current project lost. This cannot be undone.");

    if (opens)
    {
        // The name comes from the project file in the session's folder; an entry that does not
        // read as valid is offered as "Untitled Project", and the user can still confirm opening
        // it.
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
        // Lowered before the tests below, so the window closes even when the answer is no or the
        // editor has no project commands to run.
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
void DialogsSection::showTempoDialog()
{
    // The key is read from the track directly, while the tempo is the copy that tick refreshed
    // earlier in the same pass.
    const auto key = context.session.getTrack (context.shownTrack()).key.originalKey.load();
    auto window = std::make_unique<TempoChangeWindow> (&context.editor.getEditorComponent(), shownOriginalTempo, key);
    prepare (*window, uiScale());
    window->onSaveTempoAndKey = whileAlive ([] (DialogsSection& host, float tempo, int pickedKey)
    {
        host.context.commands.tuning.setSourceTempoAndKey (tempo, pickedKey);
        host.context.dialogs.sourceTempoAndKey.exchange (false);
    });
    window->onCancel = whileAlive ([] (DialogsSection& host) { host.context.dialogs.sourceTempoAndKey.exchange (false); });
    window->createComponents();
    showWithButtons (sourceTempoAndKey, std::move (window));
}

void DialogsSection::showTempoTargetDialog()
{
    const auto& track = context.session.getTrack (context.shownTrack());
    // The window starts from the tempo effectiveTempo works out from the original tempo, speed and
    // adjustment together, not from the original tempo alone.
    const auto tempo = TrackTuning::effectiveTempo (track.originalTempo.originalTempo.load(), track.speed.speedSemitone.load(),
                                                    track.tempo.bpmPlusMinus.load());
    auto window = std::make_unique<TempoTargetDialog> (&context.editor.getEditorComponent(), tempo);
    prepare (*window, uiScale());
    window->onSaveWithMode = whileAlive ([] (DialogsSection& host, float target, TempoTargetDialog::Mode mode)
    {
        host.context.commands.tuning.reachTargetTempo (target, mode);
        host.context.dialogs.tempoTarget.exchange (false);
    });
    window->onCancel = whileAlive ([] (DialogsSection& host) { host.context.dialogs.tempoTarget.exchange (false); });
    window->createComponents();
    showWithButtons (tempoTarget, std::move (window));
}

namespace
{
    // What the six value windows of a saved chop's and the shown track's speed, pitch and tempo
    // adjustment say, and the range and decimals of their numbers.
    struct ValueWindowRow
    {
        DialogsSection::Item item;
        const char* title;
        const char* message;
        const char* caption;
        int decimals;
        float limit;
    };

    const ValueWindowRow valueWindowRows[] = {
        { DialogsSection::chopSpeed, "Edit Chop Speed", "Speed offset in semitones added on top of the track's speed.",
          "Chop Speed Offset (semitones)", 1, 24.0f },
        { DialogsSection::chopPitch, "Edit Chop Pitch", "Pitch offset in semitones added on top of the track's pitch.",
          "Chop Pitch Offset (semitones)", 1, 24.0f },
        { DialogsSection::chopTempoAdjust, "Edit Chop Tempo Adjustment", "Tempo adjustment in BPM added on top of the track's tempo adjustment.",
          "Chop Tempo Adjustment (BPM +/-)", 2, 120.0f },
        { DialogsSection::trackSpeed, "Edit Track Speed", "Playback speed of this track in semitones. Speed also shifts pitch.",
          "Track Speed (semitones)", 1, 24.0f },
        { DialogsSection::trackPitch, "Edit Track Pitch", "Pitch of this track in semitones, independent of speed.",
          "Track Pitch (semitones)", 1, 24.0f },
        { DialogsSection::trackTempoAdjust, "Edit Track Tempo Adjustment", "Tempo adjustment of this track in BPM, without changing pitch.",
          "Track Tempo Adjustment (BPM +/-)", 2, 120.0f },
    };

    const ValueWindowRow& valueWindowRow (DialogsSection::Item item)
    {
        // The item must be one of the six in the table: the search result is used without a test
        // for not found. open sends only those six this way.
        return *std::find_if (std::begin (valueWindowRows), std::end (valueWindowRows), [item] (const auto& row) { return row.item == item; });
    }
}

template <typename Window>
std::unique_ptr<Window> DialogsSection::makeValueWindow (Item item, float startingValue)
{
    // Kept apart from showValueWindow so that a caller can add to the window in between, as the
    // track tempo adjustment does with its preview. A Window type has to take these five
    // constructor arguments.
    const auto& row = valueWindowRow (item);
    return std::make_unique<Window> (row.title, row.message, &context.editor.getEditorComponent(), startingValue, row.limit);
}

template <typename Window, typename Apply>
void DialogsSection::showValueWindow (Item item, std::unique_ptr<Window> window, Apply apply)
{
    const auto& row = valueWindowRow (item);
    prepare (*window, uiScale());
    // The value is applied first and the request lowered after. flagOf finds the same flag that
    // opened the window, so one body serves all six items.
    window->onSave = whileAlive ([item, apply] (DialogsSection& host, float value)
    {
        apply (host, value);
        host.flagOf (item).exchange (false);
    });
    window->onCancel = whileAlive ([item] (DialogsSection& host) { host.flagOf (item).exchange (false); });
    window->createComponents (row.caption, row.decimals);
    showWithButtons (item, std::move (window));
}

void DialogsSection::showChopValueWindow (Item item)
{
    // The chop is named when the window opens; a later request does not move an open window.
    const auto track = context.dialogs.chopTrack.load();
    const auto index = context.dialogs.chopIndex.load();
    const auto chop = context.commands.getSavedChopOrDefault (track, index);
    // Member pointers pick the field to start from and, below, the setter to call; the two choices
    // must stay in step. For chopPitch they are pitchSemitoneOffset and setSavedChopPitch; an item
    // that is neither speed nor pitch is taken as the tempo adjustment.
    const auto field = item == chopSpeed ? &SavedChop::speedSemitoneOffset
                     : item == chopPitch ? &SavedChop::pitchSemitoneOffset : &SavedChop::bpmPlusMinusOffset;
    const auto save = item == chopSpeed ? &SavedChopEdits::setSavedChopSpeed
                    : item == chopPitch ? &SavedChopEdits::setSavedChopPitch : &SavedChopEdits::setSavedChopTempoAdjustment;

    showValueWindow (item, makeValueWindow<ValueWindow> (item, chop.*field), [track, index, save] (DialogsSection& host, float value)
    {
        (host.context.commands.savedChopEdits.*save) (track, index, value);
    });
}

void DialogsSection::showTrackValueWindow (Item item)
{
    // Unlike the chop windows, no track is captured or passed on, so which track is changed is
    // left to the tuning commands at the moment of saving.
    const auto save = item == trackSpeed ? &TrackTuning::setTrackSpeed
                    : item == trackPitch ? &TrackTuning::setTrackPitch : &TrackTuning::setTrackTempoAdjustment;
    const auto apply = [save] (DialogsSection& host, float value) { (host.context.commands.tuning.*save) (true, value); };

    if (item != trackTempoAdjust)
    {
        showValueWindow (item, makeValueWindow<ValueWindow> (item, item == trackSpeed ? shownSpeed : shownPitch), apply);
        return;
    }

    // The preview reads the track as it is at each change of the text.
    auto window = makeValueWindow<TrackTempoAdjustWindow> (item, shownTempoAdjustment);
    // This cannot go through whileAlive, whose wrapper returns nothing: the window needs a string
    // back. With the section gone the preview text is empty.
    window->previewTextProvider = [safe = juce::Component::SafePointer<DialogsSection> (this)] (float value)
    {
        return safe != nullptr ? TrackTempoAdjustWindow::previewFor (safe->context.session.getTrack (safe->context.shownTrack()), value)
                               : juce::String();
    };
    showValueWindow (item, std::move (window), apply);
}

void DialogsSection::showFixChopLengthDialog()
{
    const auto start = FixChopLengthWindow::startFor (context.session, context.dialogs.fixChopLength.track.load());
    auto window = std::make_unique<FixChopLengthWindow> (&context.editor.getEditorComponent(), start.message, start.tempo);
    prepare (*window, uiScale());
    // Only Cancel lowers the request in this method; placeFixedFrame does it for the other button.
    window->onPlaceFrame = whileAlive ([] (DialogsSection& host, float target, float beats, int lengthId)
    {
        host.placeFixedFrame (target, beats, lengthId);
    });
    window->onCancel = whileAlive ([] (DialogsSection& host) { host.context.dialogs.fixChopLength.clear(); });
    window->createComponents();
    showWithButtons (fixChopLength, std::move (window));
}

void DialogsSection::placeFixedFrame (float target, float beats, int lengthId)
{
    // Lowered first, so the window closes whatever the placing below comes to.
    context.dialogs.fixChopLength.clear();

    // The frame goes to the track shown now, whatever track the request named.
    const auto track = context.shownTrack();
    // The request joins what the window passed with what the editor holds now: the length of the
    // shown track's audio, the sample rate and the visible range, all read at the press and not
    // when the window opened.
    FixedFrameEdits::Request request;
    request.targetBpm = target;
    request.beats = beats;
    request.lengthId = lengthId;
    request.audioLength = context.peaks.audioLength (track);
    request.sampleRate = (double) context.status.sampleRate.load();
    request.visibleStart = context.screen.visibleRangeStart;
    request.visibleEnd = context.screen.visibleRangeEnd;

    context.hint().setStatus (FixChopLengthWindow::hintFor (context.commands.fixedFrames.placeFixedFrame (track, request)));
}

//==============================================================================
void DialogsSection::openFileOpenDialog()
{
    // The stored folder is free text from the settings, so it is turned into a File unchecked and
    // then tested; one that is not absolute or no longer a directory gives way to the user's
    // documents folder.
    auto folder = juce::File::createFileWithoutCheckingPath (SettingsManager::getValue (SettingsKeys::lastImportFolder));

    if (! juce::File::isAbsolutePath (folder.getFullPathName()) || ! folder.isDirectory())
        folder = PlatformFolders::getUserDocumentsFolder();

    // Destroyed before the new one is built; the assignment alone would construct the second
    // chooser while the first still existed.
    importFileChooser.reset();
    importFileChooser = std::make_unique<TavikFileChooser> ("Select an audio file...", folder, "*.wav;*.mp3;*.aif;*.aiff;*.flac;*.ogg;*.opus",
                                                            context.editor.getEditorComponent(), uiScale());
    // Returns at once, so the chooser has to live on in the member until the callback has run. The
    // file goes to the track shown when it is picked, not the one shown when the chooser opened.
    importFileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                    whileAlive ([] (DialogsSection& host, const juce::FileChooser& chooser)
    {
        // A cancelled choice gives an empty path and imports nothing.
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
