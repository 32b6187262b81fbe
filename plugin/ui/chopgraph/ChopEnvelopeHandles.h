#pragma once

#include "core/ChopEnvelopeParameters.h"

#include <juce_core/juce_core.h>

// The envelope graph's four handles over a chop of chopSeconds: 0 attack, 1 decay and sustain,
// 2 release, 3 fade out. Times are seconds of source audio.
namespace ChopEnvelopeHandles
{
    enum Handle { attack = 0, decaySustain = 1, release = 2, fadeOut = 3 };

    // Where the decay handle sits: the decay, or for a decay of 0 halfway through what attack and
    // release leave free (at most 5 s).
    float decayHandleSeconds (const ChopEnvelopeParameters& envelope, float chopSeconds) noexcept;

    // The dragged handle's time at the press.
    float startValue (int handle, const ChopEnvelopeParameters& envelope, float chopSeconds, float defaultFadeOutSeconds) noexcept;

    // The envelope after a drag of `handle` by dtSeconds to the right (and, for the decay handle,
    // the sustain level moved by dLevel), from the envelope at the press. Each stage stays within
    // 5 s and what the other two leave of the chop (the decay moves only with sideways movement);
    // the fade out within 0.5 s and half the chop, and always becomes the chop's own.
    ChopEnvelopeParameters drag (int handle, const ChopEnvelopeParameters& atPress, float valueAtPress, float dtSeconds, float dLevel,
                                 float chopSeconds) noexcept;

    // "4.5 ms", "250 ms", "123.457 ms".
    juce::String formatMilliseconds (float seconds);

    // "Attack: 12 ms", "Decay: 40 ms, Sustain: 50%", "Release: ...", "Fade Out: ..."; empty for -1.
    juce::String formatHandleReadout (int handle, const ChopEnvelopeParameters& envelope, float chopSeconds, float defaultFadeOutSeconds);

    juce::String idleHint();
}
