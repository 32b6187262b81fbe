/*
 * Answers the top bar's yes-or-no questions and formats its tempo and key texts from the context
 * passed in. Nothing is cached: flags are loaded on each call, so two calls may differ if a job or
 * playback changes between them. Both the drawing and the click handlers ask here, which keeps
 * them in agreement.
 */
#include "TopBarRules.h"

#include "core/ProcessorScalars.h"

#include <cmath>

namespace TopBarRules
{
bool isGateBlocked (const ViewContext& context)
{
    const auto& frame = context.frame;
    const auto stopped = context.status.playbackStopped.load();
    const auto track = (int) frame.nowPlayingTrack;

    // The range tests on both sides keep getTrack from seeing an index outside the tracks; a
    // negative one means nothing plays. Transport play lifts the block only while playbackStopped
    // is false.
    return track >= 0
        && ! (frame.trackTransportPlaying && ! stopped)
        && track < numTracks
        && context.session.getTrack (track).triggerMode.mode.load() == Model::TrackTriggerMode::gate;
}

bool isSaveBlocked (const ViewContext& context)
{
    const auto& jobs = context.status.jobs;
    return context.status.externalRecord.externalRecordOpen.load()
        || jobs.exportRunning.load() || jobs.exportCancelRequested.load()
        || jobs.importRunning.load() || jobs.importCancelRequested.load();
}

bool isCaptureAvailable (const ViewContext& context)
{
    const auto& capture = context.status.externalRecord;
    return capture.captureSystemSupported.load() && capture.captureCompanionAvailable.load();
}

juce::String stopKeyLabel (int stopKey)
{
    return stopKey == Model::StopKey::shiftSpacebar ? "SHIFT+SPACE" : "SPACEBAR";
}

juce::String tempoText (float bpm)
{
    bpm = std::max (bpm, 0.01f);
    const auto whole = std::round (bpm);   // halves away from zero

    // For example 119.96 is 0.04 from 120 and shows "120", while 119.9 shows "119.9".
    if (std::abs (bpm - whole) < 0.05f)
        return juce::String ((int) whole);

    return juce::String (bpm, 1);
}

juce::String trackInfoText (const ViewContext& context, int track)
{
    const auto& record = context.session.getTrack (track);
    const auto bpm = TrackTuning::effectiveTempo (record.originalTempo.originalTempo.load(),
                                                  record.speed.speedSemitone.load(),
                                                  record.tempo.bpmPlusMinus.load());
    return context.commands.tuning.getTrackKeyText (track) + "  " + tempoText (bpm) + " BPM";
}

bool trackHasAudio (const ViewContext& context, int track)
{
    return context.peaks.audioLength (track) != 0;
}
}
