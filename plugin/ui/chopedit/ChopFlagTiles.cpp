/*
 * Derives the playback-flag tiles' state from a saved chop, the track's trigger mode and its
 * polyphony, and words their hints. The hint functions take the unavailable flags as arguments, so
 * the caller passes on what of() worked out.
 */
#include "ChopFlagTiles.h"

namespace
{
    // Other mode numbers have no name here and are treated as SHOT.
    constexpr int gate = 1, hybrid = 2;
}

ChopFlagTiles ChopFlagTiles::of (const SavedChop* chop, int triggerMode, bool polyphonic) noexcept
{
    ChopFlagTiles tiles;

    // The member defaults already describe the state with no chop, so they are returned untouched.
    if (chop == nullptr)
        return tiles;

    tiles.reverseOn = chop->isReversed;
    tiles.loopOn = chop->shouldLoop;
    tiles.overlapOn = chop->allowOverlap;
    // GATE shows HOLD on whatever the chop has saved. With mode 1 and holdToSustain false, holdOn
    // and holdUnavailable are both true, so the tile is lit but cannot be chosen.
    tiles.holdOn = chop->holdToSustain || triggerMode == gate;
    tiles.loopUnavailable = triggerMode != gate && triggerMode != hybrid;
    tiles.overlapUnavailable = ! polyphonic || triggerMode == gate;
    tiles.holdUnavailable = triggerMode != hybrid;
    return tiles;
}

namespace ChopFlagHints
{
    juce::String reverse()
    {
        return "Flip this chop's playback direction (cancels an explore in progress)";
    }

    juce::String loop (bool unavailable)
    {
        if (unavailable)
            return "Looping needs this track in GATE or HYBRID mode; in SHOT mode every chop plays through once";

        return "Repeat this chop for as long as its note is held. Letting go finishes the current pass, or stops it at once "
               "with HOLD or the track's MIDI HOLD on. Turns SELF OVERLAP off";
    }

    juce::String overlap (bool unavailable, bool loopOrHoldSaved)
    {
        if (unavailable)
            return "Self Overlap needs this track's OVERLAP pill on and its MIDI HOLD pill off";

        // Reached only while the tile is available, so a track-level obstacle is explained before
        // a conflict between the chop's own flags.
        if (loopOrHoldSaved)
            return "Overlap is saved on this chop, but LOOP and HOLD take precedence: while either is on, a repeat press "
                   "restarts the chop instead of layering";

        return "Let this chop layer over its previous trigger instead of restarting it (Poly mode). Turns LOOP and HOLD off";
    }

    juce::String hold (bool unavailable, int triggerMode)
    {
        // The GATE case must come before the general one, which would otherwise catch it too.
        if (unavailable && triggerMode == gate)
            return "This track's MIDI HOLD is on, so every chop already plays only while held. Turn MIDI HOLD off to hold "
                   "chops one by one";

        if (unavailable)
            return "Holding is a per-chop choice in HYBRID mode only; GATE already stops every chop on release and SHOT "
                   "stops none";

        return "Sound this chop only while its key or mouse is held; letting go stops it (Hybrid mode). Turns SELF OVERLAP off";
    }
}
