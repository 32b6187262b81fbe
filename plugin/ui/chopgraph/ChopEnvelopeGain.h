#pragma once

#include "core/ChopEnvelopeParameters.h"

// The gain of a chop's envelope and fade out at a time of the chop, as the graphs draw it: the
// stages on a grid of whole milliseconds (scaled down together when they do not fit the chop),
// the fade out in seconds. defaultFadeOutSeconds stands for a negative fade out. 0..1.
float chopEnvelopeGainAt (const ChopEnvelopeParameters& envelope, float chopSeconds, float defaultFadeOutSeconds, float timeSeconds) noexcept;

// The fade out that applies: the chop's own, else the default, at most half the chop.
float effectiveChopFadeOut (const ChopEnvelopeParameters& envelope, float chopSeconds, float defaultFadeOutSeconds) noexcept;
