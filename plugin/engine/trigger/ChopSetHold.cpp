#include "ChopSetHold.h"

#include <algorithm>
#include <cmath>
#include <utility>

bool ChopSetHold::isHoldingAny() const noexcept
{
    return std::any_of (holding.begin(), holding.end(), [] (bool h) { return h; });
}

bool ChopSetHold::mayHold (int track) const noexcept
{
    // Audio being imported, resampled or reversed is about to change: there is nothing to prime.
    const auto serving = framesSinceDrain >= 0 && (double) framesSinceDrain < servingSeconds * shape.sampleRate;
    return serving && tracks[(size_t) track].hasPlayableAudio() && shape.sampleRate > 0.0
        && ! (settings.importRunning || settings.resampleRunning || settings.reversalRunning);
}

TrackModelTables& ChopSetHold::tablesFor (int track, const Model::ChopPoints& points, const Model::SavedChops& saved,
                                          int chopCount) noexcept
{
    auto& own = tracks[(size_t) track].tables;

    if (holding[(size_t) track])
        return incoming[(size_t) track];

    // The first values a track takes are its start, not an edit: nothing has been primed yet.
    if (own.pointsRevisionSeen < 0)
        return own;

    const auto savedChange = saved.revision != own.savedChopsRevisionSeen;
    const auto pointsChange = points.revision != own.pointsRevisionSeen || chopCount != own.chopCountSeen;
    const auto candidatesChange = (sweep.showsChopsOf (track) && (pointsChange || savedChange))
                               || (sweep.showsSavedChopsOf (track) && savedChange);

    if (! candidatesChange || ! mayHold (track))
        return own;

    incoming[(size_t) track] = own;
    holding[(size_t) track] = true;
    heldFrames[(size_t) track] = 0;
    return incoming[(size_t) track];
}

uint32_t ChopSetHold::serve (uint32_t tracksAsked) noexcept
{
    if (const auto drains = messageThread.drains.load (std::memory_order_relaxed); drains != drainsSeen)
    {
        drainsSeen = drains;
        framesSinceDrain = 0;
    }
    else if (framesSinceDrain >= 0)
    {
        framesSinceDrain += std::max (shape.blockSize, 0);
    }

    const auto limit = (int64_t) std::llround (maxHoldSeconds * shape.sampleRate);
    uint32_t savedChanged = 0;
    int missing = 0;

    for (int t = 0; t < numTracks; ++t)
    {
        if (! holding[(size_t) t])
            continue;

        auto ready = ! mayHold (t) || heldFrames[(size_t) t] >= limit || ((tracksAsked >> t) & 1u) != 0;

        if (! ready)
        {
            // The sweep reads a track's candidates from its tables: the held set stands in for
            // the examination.
            auto& own = tracks[(size_t) t].tables;
            std::swap (own, incoming[(size_t) t]);
            const auto notReady = sweep.primeAtOnce (t);
            std::swap (own, incoming[(size_t) t]);

            heldFrames[(size_t) t] += std::max (shape.blockSize, 0);
            ready = notReady == 0;
            missing += notReady;
        }

        if (ready && takeUp (t))
            savedChanged |= 1u << t;
    }

    // What the held sets still miss: room for their states, and a build job that builds them all.
    cache.preparedWanted.store (std::min (missing, PrimedStateCache::numSlots), std::memory_order_relaxed);
    cache.buildAtOnce.store (missing > 0, std::memory_order_release);
    return savedChanged;
}

bool ChopSetHold::takeUp (int track) noexcept
{
    auto& own = tracks[(size_t) track].tables;
    const auto savedChanged = own.savedChopsRevisionSeen != incoming[(size_t) track].savedChopsRevisionSeen;
    own = incoming[(size_t) track];
    holding[(size_t) track] = false;
    return savedChanged;
}
