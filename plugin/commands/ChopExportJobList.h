#pragma once

#include "core/ChopExportJob.h"
#include "core/ExportTrackFacts.h"
#include "core/SessionModel.h"

// The chops a chop export writes, one job per file. It reads the session model and the engine's
// facts about each track's audio and changes nothing; tracks without audio, without valid chop
// analysis or whose ranges all collapse simply give no jobs.
//
// Threads: the message thread, where the model is edited.
namespace ChopExportJobList
{
    // The source of every saved chop of every track, beside the track numbers 0..8.
    inline constexpr int performancePool = -1;

    // Jobs for the pool (tracks 0..8, each in saved-chop order) or for the chops of one track as
    // its chop points cut it now (in position order).
    ChopExport::ChopExportJobs build (const SessionModel& session, const ExportFacts& facts, int source);

    // A position in percent as a frame of `frames`: rounded, halves away from zero; a negative
    // position counts as 0, one past 100 as 100, one that is not a number as 0.
    std::int64_t percentToFrame (double percent, std::int64_t frames) noexcept;

    // The frames and rate a track's chops are cut from: its full mix, or the stem audio its
    // selection plays (a cached single stem, else the stems the engine holds for that selection).
    struct ExportAudio
    {
        std::int64_t frames = 0;
        double sampleRate = 44100.0;
    };

    ExportAudio exportAudioOf (const SessionModel& session, const ExportFacts& facts, int track);
}
