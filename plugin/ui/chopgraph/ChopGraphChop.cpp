/*
 * Takes a snapshot of a saved chop and works out its length, so that a graph can draw without
 * going back to the pool.
 */
#include "ChopGraphChop.h"

#include <algorithm>

ChopGraphChop ChopGraphChop::load (const ViewContext& context, int track, int savedChopIndex)
{
    const auto t = SessionModel::clampTrack (track);
    const auto& pool = context.session.getTrack (t).savedChops.get();

    ChopGraphChop chop;
    // The count is capped at the capacity so that the index stays inside the array.
    chop.exists = savedChopIndex >= 0 && savedChopIndex < std::min (pool.count, Model::SavedChops::capacity);
    chop.entry = chop.exists ? pool.chops[(size_t) savedChopIndex] : SavedChop {};
    chop.envelope = chop.exists ? ChopEnvelopeParameters::of (chop.entry) : ChopEnvelopeParameters {};
    chop.defaultFadeOutSeconds = context.session.samplerEngineConfig.chopFadeOutSeconds.load();

    const auto length = context.peaks.audioLength (t);
    const auto rate = context.status.sampleRate.load();

    // For example, 441000 samples at 44100 Hz from 25 to 75 percent give 5 s. Reversed bounds give
    // 0.
    if (length > 0 && rate > 0.0f)
        chop.seconds = (float) ((double) length * std::max (chop.endPercent() - chop.startPercent(), 0.0f) / 100.0 / (double) rate);

    return chop;
}

int ChopGraphChop::revision (const ViewContext& context, int track)
{
    return context.session.getTrack (SessionModel::clampTrack (track)).savedChops.get().revision;
}
