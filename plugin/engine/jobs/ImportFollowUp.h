#pragma once

#include "engine/voice/EngineCore.h"

#include "core/TrackCount.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

class EnginePosts;
class PlaybackCommands;
class SessionModel;
class TrackAudioSwaps;
struct TrackRealtimeState;

// What follows an import on the message thread once its install ran on the audio thread: the
// last-import path and the recent-imports list, the reset (user imports) or reorientation
// (restore imports) of the track's saved chops and chop frames, the stale stem-cache check and the
// failed-import report; also the audio thread's request to bring a stem buffer into the track's
// current orientation, and the single places where an import starts and stops chop analyses.
//
// Threads: the jobs run on the message thread; maybeStartStemReorient on the audio thread (it only
// posts); the chop-analysis calls on any thread.
class ImportFollowUp
{
public:
    // The follow-ups edit the session's track records and stem-cache table, mirror chops or clear
    // a stem cache through `audioSwaps`, release a playing frame span through `playbackCommands`
    // and read a track's stem state for a reorientation.
    ImportFollowUp (const EngineCore& engineCore, const std::array<TrackRealtimeState, numTracks>& trackStates,
                    TrackAudioSwaps& swaps, PlaybackCommands& commands) noexcept
        : session (engineCore.session), tracks (trackStates), audioSwaps (swaps), playbackCommands (commands),
          posts (engineCore.posts)
    {
    }

    //==============================================================================
    // Message thread.
    void finishImportOnMessageThread (const juce::String& path, int track, bool keepChops);
    void dropStaleStemCacheAfterImport (int track, int importedFrames, double importedSampleRate, bool keepChops);
    void reportFailedImport (const juce::String& path);

    // Two rates name the same rate: finite ones within the smallest normal double or a relative
    // double epsilon of each other; others only when identical.
    static bool sameSampleRate (double a, double b) noexcept;

    //==============================================================================
    // Chop analysis of a track whose audio an import replaced: withdrawn before the install's
    // follow-ups, started again after them. Any thread; false when the post was dropped.
    bool startChopAnalysis (int track);
    bool stopChopAnalyses (int track);

    // Message thread: the two calls above land here (the engine installs the chop-analysis jobs'
    // calls).
    std::function<void (int track)> enqueueChopAnalysis;
    std::function<void (int track)> removeQueuedChopAnalyses;

    // Message thread: told how each import ended (the file's path, whether it was installed); the
    // processor's capture-take hand-off listens.
    std::function<void (const juce::String& path, bool imported)> onImportFinished;

    //==============================================================================
    // Audio thread: asks the message thread to reorient one of the track's stem buffers (0..5)
    // unless a reorientation is pending already.
    void maybeStartStemReorient (int track, int stemIndex) noexcept;

    // Message thread: the reorientation ended (its result handler calls this).
    void finishStemReorient() noexcept { reorientTrack = -1; }

    struct ReorientRequest
    {
        int track = 0;
        int stemIndex = 0;
        int combination = -1;
        int64_t stemGeneration = 0;
    };

    // Message thread: starts a reorientation (installed by the stem client). Without it the request
    // ends at once.
    std::function<void (const ReorientRequest&)> launchStemReorient;

    // The pending reorientation: written on the audio thread, cleared by finishStemReorient.
    std::atomic<int> reorientTrack { -1 };
    int reorientStemIndex = 0;
    int reorientCombination = -1;

private:
    SessionModel& session;
    const std::array<TrackRealtimeState, numTracks>& tracks;
    TrackAudioSwaps& audioSwaps;
    PlaybackCommands& playbackCommands;
    EnginePosts& posts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImportFollowUp)
};
