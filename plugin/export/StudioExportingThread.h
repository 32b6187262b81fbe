#pragma once

#include "ExportWorker.h"

#include "OfflineTrackRender.h"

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
    TrackRenderJob render;      // how the track is rendered, and where; the thread sets its audio and rate
    int targetSampleRate = 0;   // 0 or less keeps the source rate

private:
    bool doExport() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StudioExportingThread)
};
