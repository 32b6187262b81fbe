#pragma once

#include "core/SessionModel.h"

#include <juce_core/juce_core.h>

// The texts the information bar shows for the track page's waveform: what lies under the pointer
// and what a click would do there, a dragged marker, a moved saved chop, a frame and a frame that
// plays. Times are fractions of the track times its length in seconds; a chop past the pool shows
// an empty name.
//
// Threads: the message thread.
namespace WaveformHints
{
    // What the pointer hovers and the modes held, as the waveform reports them (-1 for absent).
    struct Hover
    {
        float pos = 0.0f;
        int savedChop = -1, frame = -1, splitTarget = -1;
        float poolGapStart = -1.0f, poolGapEnd = -1.0f;
        bool shift = false, poolSave = false, move = false, option = false;
    };

    juce::String hoverText (const SessionModel&, int track, float lengthSeconds, const Hover&);

    // "Chop 2 (Kick)  0s 500ms to 1s 0ms  (0s 500ms)": a saved chop over a span (fractions).
    juce::String savedChopSpanText (const SessionModel&, int track, float lengthSeconds, int savedChop, float start, float end);

    // The dragged marker's time, and the saved chop a drop there would split.
    juce::String markerDragText (const SessionModel&, int track, float lengthSeconds, float pos, int targetSavedChop);

    // "Frame  1s 0ms to 2s 0ms  (1s 0ms)", where the frame lies in track time; empty for no frame.
    juce::String frameLabelText (const SessionModel&, int track, float lengthSeconds, int frameIndex);

    // A frame that plays while held: its length as it plays, through the track's speed and tempo.
    juce::String framePlayText (const SessionModel&, int track, float lengthSeconds, int frameIndex);
}
