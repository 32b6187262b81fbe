#pragma once

#include "TrackCount.h"
#include "CompressorMeterRings.h"
#include "DialogRequest.h"
#include "ExploreState.h"
#include "ExternalRecordStatus.h"
#include "ImportStatus.h"
#include "JobFlags.h"
#include "MidiLearnState.h"
#include "ProjectRequests.h"
#include "ReelCaptureStatus.h"
#include "RenderStatistics.h"
#include "SharedText.h"
#include "StemComponents.h"
#include "TrackVoiceStatus.h"
#include "VoiceDisplayStatus.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

// What the processor, the engine and the jobs report about the running instance: host figures,
// job flags and the playback status the views poll. Nothing here is saved with the session.
// Every member is an atomic or a group of atomics; its writer is named beside it or in its type.
struct SessionStatus
{
    static constexpr int numMidiNotes = 128;

    // Creating thread, before audio runs: every field back to its boot value.
    void resetForBoot();

    // Written by the processor (boot, preparation, audio callback).
    std::atomic<bool> bootComplete { false };
    std::atomic<bool> startupWindowOpen { false };   // true from boot until the processor's timer ticks
    std::atomic<bool> adShowing { false };           // also the root view, from the overlay's shown and closed reports
    std::atomic<bool> hostTempoDiffers { false };    // host tempo differs from the shown track's original tempo
    std::atomic<int> numChannels { 0 };
    std::atomic<float> sampleRate { 0.0f };
    std::atomic<int> preparedBlockSize { 0 };
    std::atomic<int> currentBlockSize { 0 };
    std::atomic<int> maxBlockSize { 0 };
    std::atomic<bool> hostTransportValid { false };
    std::atomic<float> hostBpm { 120.0f };   // the host's last tempo above 0
    std::atomic<bool> hostIsPlaying { true };
    std::atomic<bool> isStandalone { false };
    std::atomic<bool> stemEngineAvailable { false };   // also the stem buttons' look (StemComponents::refresh)
    SharedValue<StemComponents::Check> stemEngineCheck;  // what that look found missing; the same writers
    std::atomic<bool> fastResampleOnImport { false };       // also the settings menu
    std::atomic<bool> alwaysPromptOriginalTempo { false };  // also the settings menu
    std::atomic<bool> freshInstance { true };   // no import and no host state applied yet; the import clears it

    // Written by the standalone application's silent clock (the message thread and the audio device's
    // start and stop); read by the information bar. True while no audio output is open and the clock
    // drives the engine instead. Boot leaves it alone: the application sets it once the device is known.
    std::atomic<bool> noAudioOutput { false };

    // Written by the import (its completion on the audio thread).
    std::atomic<float> importedSampleRate { 0.0f };
    std::atomic<int> importedBitDepth { 0 };
    ImportStatus importStatus;

    ReelCaptureStatus reelCapture;
    ExternalRecordStatus externalRecord;
    JobFlags jobs;
    ProjectRequests projects;
    DialogRequest dialogs;   // the dialogs and cards asked for; DialogRequest names the writers
    std::atomic<int> analysingTrack { -1 };   // track of the running chop analysis; the chop jobs write it

    // Written by the MIDI input on the audio thread; read by the engine (the views read the copy in
    // the engine's status frame).
    std::array<std::atomic<bool>, numMidiNotes> heldNotes {};
    MidiLearnState midiLearn;

    struct GapSpan
    {
        std::atomic<double> startPercent { 0.0 };
        std::atomic<double> endPercent { 0.0 };
    };
    std::array<GapSpan, numTracks> lastClickedGapSpan {};   // written by the gap-span trigger

    // Written by the views (message thread), read by the engine's block entry.
    std::atomic<int> performanceKeyBank { 0 };   // the performance keys play saved chops 64 x bank + 1 .. + 64
    ExploreState explore;
    DragPreviewState dragPreview;

    // Written by the engine's render pass, read by the views.
    CompressorMeterRings compressorMeterRings;   // one column per 5 ms
    VoiceDisplayStatus voiceDisplay;
    RenderStatistics renderStatistics;
    std::atomic<bool> playbackStopped { false };
    // The drum machine's last fired step, -1 while it stops: the render pass writes it for the
    // engine's status frame, where the views read it.
    std::atomic<int> drumStep { -1 };
    TrackVoiceStatus trackVoiceStatus;

    // Kept here for the main screen, which outlives none of the processor.
    std::atomic<juce::int64> playStampCounter { 0 };
    std::atomic<int> lastSeenNowPlayingCounter { 0 };
};
