#pragma once

#include "core/ChopExportJob.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>

// The chop export's settings every chop is rendered with, taken at launch.
struct ChopRenderSettings
{
    bool skipGainStage = false;
    bool skipLimiter = false;
    bool includeEffectTails = false;
    int targetSampleRate = 0;              // 0 or less keeps each chop's own rate
    float defaultFadeInSeconds = 0.0f;     // for a chop whose own fade is negative
    float defaultFadeOutSeconds = 0.0f;
    float declickFadeSeconds = 0.0f;
};

// What one chop became: its audio and rate, nothing to write, or a cancel.
struct ChopRenderResult
{
    enum class Outcome { rendered, nothing, cancelled };

    Outcome outcome = Outcome::nothing;
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
};

// Renders one chop as the sampler plays it: cut from its track's audio, reversed, faded, shaped by
// its envelope and volume, stretched at its speed, pitch and tempo (following its automation lanes
// in 32-frame blocks when it has them), through its effects rack and the limiter, extended by the
// rack's tail when asked, declicked, converted to the export rate, clipped to +-0.99, and made mono
// when both channels came out equal. Reports this chop's own progress, 10 to 100.
//
// Threads: the chop export thread. `trackAudio` is shared and only read; `thread` (may be null)
// cancels through its exit request.
ChopRenderResult renderChop (const ChopExport::ChopExportJob& job, const juce::AudioBuffer<float>* trackAudio,
                             const ChopRenderSettings& settings, juce::Thread* thread, const std::function<void (int)>& onChopProgress);
