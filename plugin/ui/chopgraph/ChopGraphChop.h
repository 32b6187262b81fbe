#pragma once

#include "core/ChopEnvelopeParameters.h"
#include "ui/context/ViewContext.h"

// What both chop graphs read of the saved chop they show: a copy of the entry (the defaults for
// an index outside the pool), its envelope, its length in seconds of source audio and the
// global fade out that stands in for a chop without its own.
struct ChopGraphChop
{
    bool exists = false;
    SavedChop entry;
    ChopEnvelopeParameters envelope;
    float seconds = 0.0f;             // 0 without audio or a sample rate
    float defaultFadeOutSeconds = 0.0f;

    float startPercent() const noexcept   { return exists ? (float) entry.startPercent : 0.0f; }
    float endPercent() const noexcept     { return exists ? (float) entry.endPercent : 0.0f; }
    bool reversed() const noexcept        { return exists && entry.isReversed; }

    static ChopGraphChop load (const ViewContext& context, int track, int savedChopIndex);

    // The track's saved-chop edit revision (track clamped).
    static int revision (const ViewContext& context, int track);
};
