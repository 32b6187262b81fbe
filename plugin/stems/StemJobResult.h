#pragma once

#include "core/StemFailure.h"
#include "core/StemTable.h"
#include "shared/stems/StemSeparationBackend.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

// The one result of a stem job (a separation or a load from the stem cache), as the worker thread
// hands it to the engine's result handler on the message thread. The stems are in the track's
// channel count, frame count and rate. Move-only: results are moved from thread to thread and
// their buffers end in the engine's stem slots or its free bins.
struct StemJobResult
{
    bool ok = false;                  // the four stems are complete and converted
    int track = 0;
    int64_t stemGeneration = 0;       // the track's stem generation when the job was queued
    StemSeparation::StemProcessingIdentity identity;
    bool reversed = false;            // the stems run backwards (the track did when the job started)
    double sampleRate = 0.0;          // the stems' rate: the engine's rate at the launch
    bool fromCache = false;           // read from the stem cache (never written back)
    bool clearCacheRecord = false;    // the track's cache record is unusable
    bool separateInstead = false;     // start the job again as a separation
    bool madeByAnotherModel = false;  // the cached stems are another identity's: not played, but kept
    bool deferred = false;            // the engine was busy with the track; retry later
    StemFailure failure;              // why a job that was still current failed (kind none otherwise)

    juce::AudioBuffer<float> vocals, drums, bass, other;
    std::vector<float> vocalsMono, drumsMono, bassMono, otherMono;   // channel averages, one per frame

    // A stem's mono mix (its audio: stemFieldOf).
    std::vector<float>& monoOf (const StemInfo& stem) noexcept
    {
        return *std::array { &vocalsMono, &drumsMono, &bassMono, &otherMono }[stemIndexOf (stem)];
    }

    juce::AudioBuffer<float> comboAudio;   // the track's selected combination, empty when none
    std::vector<float> comboMono;
    int comboCode = -1;

    StemJobResult() = default;
    StemJobResult (StemJobResult&&) noexcept = default;
    StemJobResult& operator= (StemJobResult&&) noexcept = default;
    StemJobResult (const StemJobResult&) = delete;
    StemJobResult& operator= (const StemJobResult&) = delete;
};

// Called on the message thread with each job's result.
using StemResultHandler = std::function<void (StemJobResult)>;

// Called on the worker thread with a job's percent (separation 0..98; cache loads 25, 50, 75, 95).
using StemProgressHandler = std::function<void (int)>;

// Called on the worker thread with true when a separation starts waiting for another one's turn
// (another window's, at the user's gate), and with false when its turn came.
using StemTurnHandler = std::function<void (bool)>;
