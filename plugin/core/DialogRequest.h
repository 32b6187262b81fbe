#pragma once

#include "core/ExportedFiles.h"
#include "core/SharedText.h"

#include <atomic>

// Every dialog and card a part of the plug-in asks for: one flag each, and the arguments the
// dialog reads when it opens. A requester stores the arguments first and raises the flag last, so
// whoever sees the flag up sees its arguments too. Nothing builds a dialog itself: the dialog host
// (and the screen, for the cards) polls the flags, opens on the rising edge and closes on the
// falling one. A dialog's answer lowers its own flag and resets its arguments; boot resets all.
//
// Writers: the views, menus and dialogs (message thread), the state reader after a restore
// (message thread), the engine's import completion (audio thread: sourceTempoAndKey) and job
// completions (the cards). Readers: the dialog host and the screen, once per tick.
struct DialogRequest
{
    // A flag with the track (or other index) it concerns; -1 when none.
    struct TrackRequest
    {
        std::atomic<bool> raised { false };
        std::atomic<int> track { -1 };

        void raise (int forTrack) noexcept
        {
            track = forTrack;
            raised = true;
        }

        void clear() noexcept
        {
            raised = false;
            track = -1;
        }
    };

    enum ProjectAction { noProjectAction = 0, newProject = 1, openProject = 2 };

    // Back to the boot values: every flag down, every argument at its idle value.
    void reset() noexcept;

    // Dialogs, in the order the host serves them.
    std::atomic<bool> licenceAgreement { false };
    std::atomic<bool> savePreset { false };
    std::atomic<bool> sourceTempoAndKey { false };   // also raised by the import's completion
    std::atomic<bool> tempoTarget { false };
    std::atomic<bool> offerLastImport { false };

    // The restored last-import paths that name no readable file, joined with ", ", then the flag.
    SharedText missingFiles;
    std::atomic<bool> autoImportFileNotFound { false };

    // The saved-chop value windows: the chop's track and index, then one of the three flags.
    std::atomic<int> chopTrack { -1 };
    std::atomic<int> chopIndex { -1 };
    std::atomic<bool> chopSpeed { false };
    std::atomic<bool> chopPitch { false };
    std::atomic<bool> chopTempoAdjust { false };

    std::atomic<bool> trackSpeed { false };
    std::atomic<bool> trackPitch { false };
    std::atomic<bool> trackTempoAdjust { false };

    std::atomic<int> duplicateTrackSource { -1 };
    std::atomic<int> duplicateTrackTarget { -1 };
    std::atomic<bool> duplicateTrack { false };

    TrackRequest deleteTrack;
    TrackRequest clearChops;

    std::atomic<juce::int64> clearStemCacheBytes { 0 };   // what the deletion would free
    std::atomic<bool> clearStemCache { false };

    TrackRequest autoRoundTempoOff;
    TrackRequest fixChopLength;

    // A new project (kind 1) or opening session projectActionSession (kind 2) over unsaved changes.
    std::atomic<int> projectActionKind { noProjectAction };
    std::atomic<int> projectActionSession { -1 };
    std::atomic<bool> projectAction { false };

    // The export dialog. Its Cancel, and the export it starts, lower the flag.
    std::atomic<bool> exportAudio { false };

    // The cards laid over the main screen (the projects card has its flag in ProjectRequests).
    // The card's own close control lowers its flag.
    std::atomic<bool> showDragToDaw { false };
    ExportedFiles exportedFiles;   // what the drag-to-host card offers and may delete
    std::atomic<bool> showReelRecorder { false };
    std::atomic<bool> showSamplerSettings { false };
    std::atomic<bool> showExternalRecord { false };

    // The answers' resets: the flag down and the arguments idle.
    void clearDuplicateTrack() noexcept
    {
        duplicateTrack = false;
        duplicateTrackSource = -1;
        duplicateTrackTarget = -1;
    }

    void clearClearStemCache() noexcept
    {
        clearStemCache = false;
        clearStemCacheBytes = 0;
    }

    void clearProjectAction() noexcept
    {
        projectAction = false;
        projectActionKind = noProjectAction;
        projectActionSession = -1;
    }

    void clearChopValue() noexcept
    {
        chopSpeed = false;
        chopPitch = false;
        chopTempoAdjust = false;
        chopTrack = -1;
        chopIndex = -1;
    }
};
