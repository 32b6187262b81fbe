#pragma once

#include "TrackStemState.h"

#include <juce_core/juce_core.h>

// What the stem buttons and the separation pill say while the pointer is over them: the track's
// stem situation and what a click (or a Ctrl-click) does there.
//
// Threads: any (pure functions).
namespace StemStatusText
{
    // Stem 1..4 by its number: "vocals", "drums", "other instruments", "bass" (its hint name).
    juce::String stemDisplayName (int stem);

    // The stems of a normalised selection in the order vocals, drums, bass, other instruments,
    // joined with ", " and a last " and "; "full track" for the full mix.
    juce::String describeStemSelection (int selection);

    // The text for stem 1..4 (a button) or 0 (the pill and the track in general); percentShown is
    // the pill's smoothed progress, shown clamped to 0..100.
    juce::String forStem (const TrackStemState& state, int percentShown, int stem);
}
