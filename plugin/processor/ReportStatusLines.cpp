/*
 * Formats the session's status flags and counters as labelled text. Three of the functions build
 * whole sections: each chains its lines through ReportFormats::Lines into a memory stream and
 * returns the collected string. The two value functions return only the text that follows a label
 * their caller writes. The numbers, yes/no words and shortened paths come from ReportFormats, so
 * that they look the same in each section. Values are loaded one after another while other threads
 * change them, so two lines of a section can describe slightly different moments.
 */
#include "ReportStatusLines.h"

#include "ReportFormats.h"

#include "engine/PrimedStateCache.h"
#include "record/CaptureCompanionClient.h"
#include "record/CaptureManager.h"

using namespace ReportFormats;

namespace
{
// The capture helper runs on the desktop's sound server; there is no system version to wait for.
constexpr const char* captureRequirement = "a PulseAudio or PipeWire sound server";

}

namespace ReportStatusLines
{
// The capture client stores 0 when it starts or forgets a session, so without a live session this
// reads "Unknown", as does any number outside 1 to 5.
juce::String authorizationText (int code)
{
    switch (code)
    {
        case 1:  return "Not Applicable";
        case 2:  return "Unavailable";
        case 3:  return "Not Determined";
        case 4:  return "Granted";
        case 5:  return "Denied";
        default: return "Unknown";
    }
}

// Either object in `capture` may be null. Each use tests its pointer first and falls back to "No"
// for the ring, "n/a" for the phase and an empty error detail, which then prints as "none".
juce::String externalRecordLines (const SessionStatus& status, const CaptureObjects& capture)
{
    const auto& record = status.externalRecord;
    // The authorization and the error code are each loaded once into a local because two lines use
    // them. Loading them again could print a code that contradicts the "Permission Blocked" line
    // below it.
    const auto authorization = relaxed (record.lastCaptureAuthorization);
    const auto errorCode = relaxed (record.captureErrorCode);
    const auto errorDetail = capture.client != nullptr ? capture.client->getLastErrorMessage() : juce::String();
    // The flag decides before the path does: a clear flag prints "none" even when a path was
    // passed in, and a set flag with an empty path prints "flagged, no file".
    const auto held = relaxed (record.captureTakeHeld);

    // "Permission Blocked" is derived here and not stored: authorization 5, which
    // authorizationText names Denied, or error code 12 is enough. With authorization 0 and error
    // 12 the section therefore shows "Unknown" next to a blocked permission. The monitor target is
    // fixed text, not a value read from the status.
    juce::MemoryOutputStream text;
    ReportFormats::Lines (text)
        .line ("Capture Companion Available: ", yesNo (relaxed (record.captureCompanionAvailable)))
        .line ("Capture System Supported: ", yesNo (relaxed (record.captureSystemSupported)) + " (needs " + captureRequirement + ")")
        .line ("Capture Session Connected: ", yesNo (relaxed (record.captureConnected)))
        .line ("Capture Launch In Progress: ", yesNo (relaxed (record.captureStarting)))
        .line ("Capture PCM Ring Attached: ", yesNo (capture.manager != nullptr && capture.manager->hasRing()))
        .line ("Capture Is Recording: ", yesNo (relaxed (record.captureRecording)))
        .line ("Capture Phase: ", capture.manager != nullptr ? integer (capture.manager->getTakeState()) : juce::String ("n/a"))
        .line ("Capture Recorded Seconds: ", integer (relaxed (record.captureSecondsRecorded)))
        .line ("Capture Ring Overruns: ", integer (relaxed (record.captureDroppedBlocks)))
        .line ("Capture Take Rendering: ", yesNo (relaxed (record.captureTakeRendering)))
        .line ("Capture Held Take: ", held ? orWord (privatePath (capture.heldTakePath), "flagged, no file") : juce::String ("none"))
        .line ("Capture Error Code: ", integer (errorCode))
        .line ("Capture Error Detail: ", orWord (privatePath (errorDetail), "none"))
        .line ("Capture Authorization: ", authorizationText (authorization))
        .line ("Capture Permission Blocked: ", yesNo (authorization == 5 || errorCode == 12))
        .line ("Capture Companion Path: ", orWord (privatePath (capture.companionPath), "not installed"))
        .line ("Capture Monitor Active: ", yesNo (relaxed (record.captureMonitorActive)))
        .line ("Capture Monitor Level: ", plain (relaxed (record.monitorGain)))
        .line ("Capture Monitor Fill Ms: ", integer (relaxed (record.monitorFillMs)))
        .line ("Capture Monitor Target Ms: ", "60")
        .line ("Capture Monitor Trim Ppm: ", integer (relaxed (record.monitorDriftPpm)))
        .line ("Capture Monitor Underruns: ", integer (relaxed (record.monitorUnderruns)))
        .line ("Capture Monitor Laps: ", integer (relaxed (record.captureMonitorOverruns)));
    return text.toString();
}

// The encoder flag, title and producer tag come from the caller, the other lines from the reel
// status. An empty title or tag prints as "(none)", so that a blank value can't be taken for a
// cut-off line.
juce::String reelLines (const SessionStatus& status, const ReelFacts& reel)
{
    const auto& r = status.reelCapture;
    juce::MemoryOutputStream text;
    ReportFormats::Lines (text)
        .line ("Reel Recording Active: ", yesNo (relaxed (r.recordingActive)))
        .line ("Reel Finalizing: ", yesNo (relaxed (r.finalizing)))
        .line ("Reel Export Progress: ", integer (relaxed (r.exportProgress)))
        .line ("Reel Captured Samples: ", integer (relaxed (r.capturedSamples)))
        .line ("Reel Dropped Frames: ", integer (relaxed (r.droppedFrames)))
        .line ("Reel Audio Xruns: ", integer (relaxed (r.audioXruns)))
        .line ("Reel Capture Paint Peak Ms: ", fixed (relaxed (r.capturePaintPeakMs), 2))
        .line ("Reel Frame Encode Peak Ms: ", fixed (relaxed (r.frameEncodePeakMs), 2))
        .line ("Reel Error Code: ", integer (relaxed (r.errorCode)))
        .line ("Reel FFmpeg Available: ", yesNo (reel.encoderAvailable))
        .line ("Reel Title: ", orWord (reel.title, "(none)"))
        .line ("Reel Producer Tag: ", orWord (reel.producerTag, "(none)"));
    return text.toString();
}

// The track numbers are printed whether or not a dialog is raised. Beside a "No" they are just
// what the request last held, and they are shown as stored, with nothing added.
juce::String dialogLines (const SessionStatus& status)
{
    const auto& d = status.dialogs;
    // Four dialogs carry just a raised flag and a target track, so they share this text: a request
    // raised for track 3 gives "Yes (Tgt=3)". The duplicate dialog adds a source and the stem
    // cache dialog has a size instead of a track, so those two write their own.
    const auto target = [] (const DialogRequest::TrackRequest& request)
    {
        return yesNo (relaxed (request.raised)) + " (Tgt=" + integer (relaxed (request.track)) + ")";
    };

    juce::MemoryOutputStream text;
    ReportFormats::Lines (text)
        .line ("Track Duplicate Finalizing: ", yesNo (relaxed (status.jobs.trackDuplicateRunning)))
        .line ("Duplicate Confirm Dialog: ", yesNo (relaxed (d.duplicateTrack)) + " (Src=" + integer (relaxed (d.duplicateTrackSource))
                                                 + " Tgt=" + integer (relaxed (d.duplicateTrackTarget)) + ")")
        .line ("Track Delete Finalizing: ", yesNo (relaxed (status.jobs.trackClearRunning)))
        .line ("Delete Confirm Dialog: ", target (d.deleteTrack))
        .line ("Clear Chops Confirm Dialog: ", target (d.clearChops))
        .line ("Clear Stem Cache Confirm Dialog: ", yesNo (relaxed (d.clearStemCache)) + " (Frees="
                                                        + juce::File::descriptionOfSizeInBytes (relaxed (d.clearStemCacheBytes)) + ")")
        .line ("Auto Round Off Confirm Dialog: ", target (d.autoRoundTempoOff))
        .line ("Fix Chop Length Dialog: ", target (d.fixChopLength));
    return text.toString();
}

// The first number stands without a name because the caller's label comes before it: 2 steps at
// most and none forced give "2 ForcedSteps=0 Bypass=No".
juce::String stretcherValue (const SessionStatus& status)
{
    // The stretcher has no bypass switch: it always runs.
    const auto& stats = status.renderStatistics;
    return integer (relaxed (stats.mostSplitStepsInOneBlock)) + " ForcedSteps=" + integer (relaxed (stats.forcedStepsTotal))
         + " Bypass=No";
}

// Starts with the bare held count, which follows the caller's label, as in "3 Hits=10 ...". The
// counters are separate loads, so the sums need not match exactly while the cache is in use.
juce::String primedStatesValue (const PrimedStateCounters& c)
{
    // No comparison, bypass or whole-load switch exists: the cache is always used and its
    // restores always spread, so those read 0 and No.
    return integer (relaxed (c.held)) + " Hits=" + integer (relaxed (c.hits)) + " Misses=" + integer (relaxed (c.misses))
         + " Saves=" + integer (relaxed (c.saves)) + " Built=" + integer (relaxed (c.built))
         + " Settled=" + yesNo (relaxed (c.settled)) + " Mismatches=0 Bypass=No LoadWhole=No"
         + " SpreadLoads=" + integer (relaxed (c.spreadLoads));
}
}
