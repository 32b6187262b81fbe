#pragma once

#include "core/SessionStatus.h"

#include <juce_core/juce_core.h>

class CaptureManager;
class CaptureCompanionClient;
struct PrimedStateCounters;

// The diagnostics report's External Record, reel recorder, pending-dialog and engine-counter
// lines, each starting with a line feed. Message thread; every value is read once, without locks,
// while the capture, reel and audio threads go on changing them.
namespace ReportStatusLines
{
    // What External Record's lines read besides the status: its objects (either may be missing),
    // the held take's file and the helper's installed path.
    struct CaptureObjects
    {
        const CaptureManager* manager = nullptr;
        const CaptureCompanionClient* client = nullptr;
        juce::String heldTakePath;
        juce::String companionPath;   // empty when not installed
    };

    juce::String externalRecordLines (const SessionStatus& status, const CaptureObjects& capture);

    struct ReelFacts
    {
        bool encoderAvailable = false;
        juce::String title, producerTag;
    };

    juce::String reelLines (const SessionStatus& status, const ReelFacts& reel);
    juce::String dialogLines (const SessionStatus& status);

    // "MostStepsInOneBlock=2 ForcedSteps=0 Bypass=No" and "Held=3 Hits=10 ..." (after their labels).
    juce::String stretcherValue (const SessionStatus& status);
    juce::String primedStatesValue (const PrimedStateCounters& counters);

    juce::String authorizationText (int code);
}
