#pragma once

#include "ui/context/ViewContext.h"

// The decisions the top bar makes from the processor's flags and the engine's frame, kept apart
// from the drawing so that each reads as one rule.
//
// Threads: the message thread.
namespace TopBarRules
{
    // A chop plays in GATE mode outside the track's straight-through play: its key's release ends
    // it, so the stop control refuses it and shows blocked.
    bool isGateBlocked (const ViewContext& context);

    // Saving is refused while External Record is open or an import or export runs or cancels.
    bool isSaveBlocked (const ViewContext& context);

    // Capturing another application's audio can start on this system with its helper installed.
    bool isCaptureAvailable (const ViewContext& context);

    // The stop control's label: "SHIFT+SPACE" or "SPACEBAR".
    juce::String stopKeyLabel (int stopKey);

    // A track's tempo as its tab shows it: whole when within 0.05 of a whole number, else with one
    // decimal; never below 0.01 BPM.
    juce::String tempoText (float bpm);

    // The tab's second line: the key text, two spaces, the tempo and " BPM".
    juce::String trackInfoText (const ViewContext& context, int track);

    // A track has audio: the engine holds samples for it.
    bool trackHasAudio (const ViewContext& context, int track);
}
