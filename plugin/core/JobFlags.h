#pragma once

#include "SharedText.h"
#include "StemFailure.h"
#include "TrackCount.h"

#include <array>
#include <atomic>

// Which background jobs run, and the cancel requests the views raise. Each flag is written by the
// job that owns it (import, export, resample, reverse, reel, track duplicate and clear, stem-cache
// write, chop analysis, stem separation); the engine copies the busy and cancel flags at each block
// entry and the views poll them.
struct JobFlags
{
    // Stem separation status of a track.
    enum StemStatus { stemsNone = 0, stemsRunning = 1, stemsDone = 2, stemsFailed = 3, stemsTooLong = 4, stemsReleased = 5 };

    std::atomic<bool> exportRunning { false };
    std::atomic<bool> exportCancelRequested { false };
    std::atomic<int> exportProgressPercent { 0 };   // 0..100, the running export's progress
    SharedText exportFailure;   // what the last export could not write and what it kept; empty after success
    SharedText writtenNotice;   // where an export was written when no file manager could show it; the editor takes it into its hint line

    // What the hint line says of a written file or folder that no file manager could show.
    static juce::String writtenNoticeFor (const juce::File& file)
    {
        return "Written to " + file.getFullPathName() + " (no file manager could be opened to show it)";
    }
    std::atomic<bool> importRunning { false };
    std::atomic<bool> importCancelRequested { false };
    std::atomic<int> importTrack { -1 };   // the track an import is writing, -1 when none

    // A restore's re-imports queued and not ended yet, per track: the engine counts one up when a
    // restore queues a track's re-import (any thread) and down when that import ends, installed,
    // failed, cancelled or dropped (the audio thread, or the queueing thread when the queue refused
    // it). While any is pending, a restore is under way, from the first queueing to the last end.
    std::array<std::atomic<int>, numTracks> reimportsPending {};

    bool anyReimportPending() const noexcept
    {
        for (const auto& pending : reimportsPending)
            if (pending.load() > 0)
                return true;

        return false;
    }

    void reimportEnded (int track) noexcept
    {
        auto& pending = reimportsPending[(size_t) juce::jlimit (0, numTracks - 1, track)];

        for (auto count = pending.load(); count > 0 && ! pending.compare_exchange_weak (count, count - 1);) {}
    }

    std::atomic<bool> resampleRunning { false };
    std::atomic<bool> reverseRunning { false };
    std::atomic<bool> reelRecordingRunning { false };
    std::atomic<bool> trackDuplicateRunning { false };
    std::atomic<bool> trackClearRunning { false };
    std::atomic<bool> stemCacheWriteRunning { false };
    std::atomic<bool> chopAnalysisRunning { false };
    std::array<std::atomic<int>, numTracks> stemSeparationStatus {};
    std::array<std::atomic<int>, numTracks> stemSeparationProgress {};
    std::array<std::atomic<bool>, numTracks> stemsRequested {};   // the user asked for the track's stems; the audio thread writes it (a stem click arrives as a request)
    std::array<std::atomic<bool>, numTracks> stemsReady {};       // the track's stems are installed; cleared with them
    // What a separation that is asked for waits for before it runs (read while its status is
    // stemsRunning): nothing, another track's separation (that track's index + 1) or another
    // window's at the user's gate. The audio thread writes it.
    enum StemWait { stemWaitNone = 0, stemWaitAnotherWindow = -1 };
    std::array<std::atomic<int>, numTracks> stemWaitingFor {};
    std::array<std::atomic<int>, numTracks> stemsPlaying {};      // the stem code the track plays (0 the full mix); the audio thread publishes it each block

    // Why the track's last stem job failed (kind none once a job starts again), and a count that
    // rises with every failure recorded, so the pill tells a new failure from one it was told to
    // put away. The stem jobs write both on the message thread.
    std::array<SharedValue<StemFailure>, numTracks> stemFailures;
    std::array<std::atomic<int>, numTracks> stemFailureCount {};

    // Why the track's last stem cache write failed, as words after "because" ("the disk is full");
    // empty once a write of the track succeeds. The stem jobs write it on the message thread.
    std::array<SharedText, numTracks> stemCacheWriteFailures;
};
