#pragma once

#include "core/SavedChops.h"

#include <juce_core/juce_core.h>

// What the four playback-flag tiles show against the track's play mode (0 SHOT, 1 GATE, 2 HYBRID)
// and its OVERLAP pill: which are on, which can be chosen, and what each says under the pointer.
// REVERSE can always be chosen; LOOP in GATE and HYBRID; HOLD in HYBRID only (GATE already holds
// every chop, so its tile shows on); SELF OVERLAP on a polyphonic track outside GATE.
struct ChopFlagTiles
{
    bool reverseOn = false, loopOn = false, overlapOn = false, holdOn = false;
    bool loopUnavailable = true, overlapUnavailable = true, holdUnavailable = true;

    // chop: the edited entry, or null when none is edited (then every flag reads off and LOOP,
    // SELF OVERLAP and HOLD cannot be chosen).
    static ChopFlagTiles of (const SavedChop* chop, int triggerMode, bool polyphonic) noexcept;
};

namespace ChopFlagHints
{
    juce::String reverse();
    juce::String loop (bool unavailable);
    juce::String overlap (bool unavailable, bool loopOrHoldSaved);
    juce::String hold (bool unavailable, int triggerMode);
}
