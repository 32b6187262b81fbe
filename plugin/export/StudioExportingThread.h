#pragma once

#include "ExportWorker.h"

#include "core/EffectsRack.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

// "Studio Exporting Thread": one whole track as one file, converted to the export rate first when
// one is asked for, then rendered through the track's speed, pitch, tempo and effects
// (renderTrackToFile). A conversion that fails without a cancel renders at the source rate.
//
// Threads: built on the message thread, then only read by its own thread; stopped and deleted by
// its owner on the message thread.
class StudioExportingThread : public ExportWorker
{
public:
    StudioExportingThread();
    ~StudioExportingThread() override;

    std::shared_ptr<const juce::AudioBuffer<float>> source;   // shared, never written
    double sourceSampleRate = 44100.0;
    int bitDepth = 16;
    float speedSemitones = 0.0f, pitchSemitones = 0.0f, tempoOffsetBpm = 0.0f, originalTempoBpm = 120.0f;
    Model::EffectsRack effectsRack;
    bool skipGainStage = false, skipLimiter = false, includeEffectTails = false;
    juce::String outputPath, formatName, metadataComment;
    int firstSample = 0, endSample = 0;
    int targetSampleRate = 0;   // 0 or less keeps the source rate

private:
    bool doExport() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StudioExportingThread)
};
