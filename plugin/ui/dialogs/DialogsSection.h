#pragma once

#include "ui/context/ViewContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class ConfirmationDialog;
class StemCacheClearJob;
class TavikFileChooser;
class TKAlertWindow;

// The editor's dialog host: an invisible 1 x 1 child of the main screen that owns its modal
// dialogs. Nothing opens a dialog directly: a part that wants one writes its DialogRequest
// arguments and raises the flag. Each tick the host copies the flags and the engine's export,
// import and resampling status; when a copy changed, its refresh pass opens the dialog of each
// rising edge and closes the dialog of each falling edge, in one fixed order (so of two requests
// in one tick the later one ends up in front). A dialog's buttons do their work and lower their
// own flag; the host closes the dialog on its next tick. Requests live in the processor: one
// raised while the editor is closed opens when it opens again.
//
// Dialogs are child components of the editor, drawn at its scale and centred on it, so they also
// work inside a host's embedded plug-in window. Every callback a dialog holds reaches the host
// through a weak reference and does nothing once the host is gone.
//
// Threads: the message thread.
class DialogsSection : public juce::Component
{
public:
    // What the refresh pass visits, in its order.
    enum Item
    {
        exportProgress, importProgress, resampling,
        sourceTempoAndKey, tempoTarget, chopSpeed, chopPitch, chopTempoAdjust, trackSpeed, trackPitch, trackTempoAdjust,
        licenceAgreement, savePreset, offerLastImport, duplicateTrack, deleteTrack, clearChops,
        clearStemCache, autoRoundTempoOff, fixChopLength, projectAction, autoImportFileNotFound,
        numItems
    };

    explicit DialogsSection (const ViewContext& context);
    ~DialogsSection() override;

    void paint (juce::Graphics&) override {}

    // One tick: copies the request flags and the job status; on a change, repaints and refreshes.
    void tick();

    // Acts on the copies the last tick took: opens what rose, closes what fell. A second call
    // without a tick in between does nothing.
    void refreshDialogs();

    // The audio-file chooser of the import road: imports the chosen file into the shown track.
    void openFileOpenDialog();

    // The open dialog of an item, or null.
    juce::AlertWindow* getDialog (Item item) const noexcept   { return dialogs[(size_t) item].get(); }
    TavikFileChooser* getImportFileChooser() const noexcept   { return importFileChooser.get(); }

    // The dialogs' texts, as they are built when a dialog opens.
    static juce::String sizeText (juce::int64 bytes);
    static juce::String importMessage (bool hdResample, int completedImports);

private:
    struct Progress
    {
        bool showing = false, cancel = false;
        int percent = 0;
        bool failed = false;   // the export ended with something it could not write, not yet acknowledged

        bool operator!= (const Progress& o) const noexcept
        {
            return showing != o.showing || cancel != o.cancel || percent != o.percent || failed != o.failed;
        }
    };

    struct Edge { bool seen = false, handled = false; };

    // Refresh steps.
    void refreshProgress (Item item);
    void refreshRequest (Item item);
    void open (Item item);
    void dismiss (Item item);
    void keepFocusOnFrontDialog();
    bool isAnyDialogOpen() const noexcept;
    void giveFocusBackWhenAllClosed();

    // The show protocol: the dialog becomes the item's, a child of the editor at its scale,
    // always on top, centred on the editor, modal with the keyboard focus, in front.
    void present (Item item, std::unique_ptr<juce::AlertWindow> dialog);
    float uiScale() const;

    // The frame's last show steps: its buttons, its look, then the show protocol.
    void showWithButtons (Item item, std::unique_ptr<ConfirmationDialog> dialog);

    // The show operations.
    void showProgressAlert (Item item);
    void showExportFailure();
    void showCopyrightDialog();
    void showSavePresetDialog();
    void showOfferToImportLastFileDialog();
    void showDuplicateTrackConfirmDialog();
    void showDeleteTrackConfirmDialog();
    void showClearChopsConfirmDialog();
    void showClearStemCacheConfirmDialog();
    void showAutoRoundTempoOffConfirmDialog();
    void showProjectActionConfirmDialog();
    void showAutoImportFileNotFoundDialog();
    void showTempoDialog();
    void showTempoTargetDialog();
    void showChopValueWindow (Item item);
    template <typename Window>
    std::unique_ptr<Window> makeValueWindow (Item item, float startingValue);
    // Binds a value window's answers (apply the value, then lower the item's flag), adds its field
    // and shows it.
    template <typename Window, typename Apply>
    void showValueWindow (Item item, std::unique_ptr<Window> window, Apply apply);
    void showTrackValueWindow (Item item);
    void showFixChopLengthDialog();

    // Step 1 of the fixed-length frame's Place Frame: the request goes down first, so the window
    // closes whatever the placement says.
    void placeFixedFrame (float target, float beats, int lengthId);

    // A callback that runs `action` with the host while it exists.
    template <typename Action>
    auto whileAlive (Action action);

    std::atomic<bool>& flagOf (Item item) const noexcept;   // a request's flag (not for the progress items)
    bool readFlag (Item item) const noexcept;
    void readShownTrack (bool& changed) noexcept;
    Progress readProgress (Item item) const noexcept;
    void clearStemCaches();

    ViewContext context;
    std::array<std::unique_ptr<juce::AlertWindow>, numItems> dialogs;
    std::unique_ptr<TavikFileChooser> importFileChooser;
    std::unique_ptr<StemCacheClearJob> stemCacheClearJob;
    std::array<Edge, numItems> edges {};

    // The shown track's values as the last tick read them: the track's value windows and the
    // source tempo dialog start from them.
    float shownOriginalTempo = 0.0f, shownSpeed = 0.0f, shownPitch = 0.0f, shownTempoAdjustment = 0.0f;
    std::array<Progress, numItems> progressSeen {}, progressHandled {};
    juce::Component::SafePointer<juce::Component> focusBeforeDialogs;
    bool hdResampleSeen = false;
    int completedImportsSeen = 0;
    ViewTick::Subscription ticks;   // last: it ends before any dialog goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialogsSection)
};
