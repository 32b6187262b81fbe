#pragma once

#include "engine/voice/EngineCore.h"

#include <juce_core/juce_core.h>

#include <functional>

class EnginePosts;
class EngineRequests;
class SessionModel;
class TrackAudioSwaps;

// What follows an import on the message thread once its install ran on the audio thread: the
// last-import path and the recent-imports list, the reset (user imports) or reorientation
// (restore imports) of the track's saved chops and chop frames, the stale stem-cache check and the
// failed-import report, and the single places where an import starts and stops chop analyses.
//
// Threads: the jobs run on the message thread; the chop-analysis calls on any thread.
class ImportFollowUp
{
public:
    // The follow-ups edit the session's track records and stem-cache table, mirror chops or clear
    // a stem cache through `audioSwaps` and release a playing frame span through `engineRequests`.
    ImportFollowUp (const EngineCore& engineCore, TrackAudioSwaps& swaps, EngineRequests& engineRequests) noexcept
        : session (engineCore.session), audioSwaps (swaps), requests (engineRequests), posts (engineCore.posts)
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

private:
    SessionModel& session;
    TrackAudioSwaps& audioSwaps;
    EngineRequests& requests;
    EnginePosts& posts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImportFollowUp)
};
