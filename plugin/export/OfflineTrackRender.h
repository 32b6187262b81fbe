#pragma once

#include "core/EffectsRack.h"
#include "core/SavedChops.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>

// One whole-track render: the audio, how it plays, and the file it becomes.
struct TrackRenderJob
{
    static constexpr int inputBlock = 441000;   // frames stretched per call

    const juce::AudioBuffer<float>* source = nullptr;   // a buffer marked clear renders as silence
    Model::EffectsRack effectsRack;
    bool skipGainStage = false;
    bool skipLimiter = false;
    bool includeEffectTails = false;
    int bitDepth = 16;                 // handed to the writer
    float speedSemitones = 0.0f;
    float pitchSemitones = 0.0f;
    float tempoOffsetBpm = 0.0f;
    float originalTempoBpm = 120.0f;
    double sampleRate = 44100.0;       // the source's, and the file's
    juce::String outputPath, formatName, metadataComment;
    int firstSample = 0, endSample = 0;   // an empty or inverted range renders the whole buffer
    std::function<void (const juce::File&)> revealWhenDone;   // shows the written file; may be empty
};

// Renders a track offline at its speed, pitch and tempo through its effects rack and the lookahead
// limiter, and writes it block by block to one file (continued in part files past 1 GiB). A mono
// source is widened to two channels when any effect is on. Reports progress 10, then rising to 70
// over the audio, up to 99 over the effect tails, and 100 once the file is in place. Returns true
// when the file was written and `thread` (may be null) was not asked to exit; otherwise nothing is
// left at the output path.
//
// Threads: the calling worker thread; it reads only its job.
bool renderTrackToFile (const TrackRenderJob& job, juce::Thread* thread, const std::function<void (int)>& onProgress);

// The value of an automation lane at the chop's start.
float automationCurveStartValue (const AutomationLane& lane) noexcept;

// Appends the block's frames from `firstFrame` on to `target` at `writePosition` and moves the
// position on. The target grows (new space cleared) by at least doubling, so it may end longer than
// writePosition: the owner cuts it when done. A block marked clear adds silence.
void appendBufferTail (juce::AudioBuffer<float>& target, int& writePosition, int numChannels,
                       const juce::AudioBuffer<float>& block, int firstFrame);
