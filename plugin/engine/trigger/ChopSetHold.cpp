#include "ChopSetHold.h"

#include <algorithm>
#include <cmath>
#include <utility>

bool ChopSetHold::isHoldingAny() const noexcept
{
    return std::any_of (holding.begin(), holding.end(), [] (bool h) { return h; });
}

uint32_t ChopSetHold::heldTracks() const noexcept
{
    uint32_t held = 0;

    for (int t = 0; t < numTracks; ++t)
        if (holding[(size_t) t])
            held |= 1u << t;

    return held;
}

bool ChopSetHold::mayHold (int track) const noexcept
{
    const auto serving = framesSinceDrain >= 0 && (double) framesSinceDrain < servingSeconds * shape.sampleRate;
    return serving && tracks[(size_t) track].hasPlayableAudio() && shape.sampleRate > 0.0;
}

// Audio being imported, resampled or reversed is about to change: there is nothing to prime.
bool ChopSetHold::trackAudioChanging() const noexcept
{
    return settings.importRunning || settings.resampleRunning || settings.reversalRunning;
}

void ChopSetHold::startHolding (int track) noexcept
{
    incoming[(size_t) track] = tracks[(size_t) track].tables;
    holding[(size_t) track] = true;
    waits[(size_t) track] = {};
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

    if (! candidatesChange || trackAudioChanging() || ! mayHold (track))
        return own;

    startHolding (track);
    return incoming[(size_t) track];
}

void ChopSetHold::holdForNewAudio (int track) noexcept
{
    if (! sweep.showsSavedChopsOf (track) || ! mayHold (track))
        return;

    if (holding[(size_t) track])
        waits[(size_t) track] = {};
    else
        startHolding (track);
}

uint32_t ChopSetHold::serve() noexcept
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

    uint32_t savedChanged = 0;
    int missing = 0;

    for (int t = 0; t < numTracks; ++t)
    {
        // Nothing plays while the tracks' audio changes, and what would be primed is about to go.
        if (! holding[(size_t) t] || trackAudioChanging())
            continue;

        const auto ready = ! mayHold (t) || primeHeldSet (t, missing);

        if (ready && takeUp (t))
            savedChanged |= 1u << t;
    }

    // What the held sets still miss: room for their states, and a build job that builds them all.
    cache.preparedWanted.store (std::min (missing, PrimedStateCache::numSlots), std::memory_order_relaxed);
    cache.buildAtOnce.store (missing > 0, std::memory_order_release);
    return savedChanged;
}

bool ChopSetHold::primeHeldSet (int track, int& missing) noexcept
{
    // The sweep reads a track's candidates from its tables: the held set stands in for the
    // examination.
    auto& own = tracks[(size_t) track].tables;
    std::swap (own, incoming[(size_t) track]);
    const auto notReady = sweep.primeAtOnce (track);
    std::swap (own, incoming[(size_t) track]);

    if (notReady == 0)
        return true;

    // A state that became ready since the last look is the builder's progress: the wait goes on.
    auto& wait = waits[(size_t) track];
    const auto block = (int64_t) std::max (shape.blockSize, 0);
    wait.stalledFrames = wait.notReady >= 0 && notReady >= wait.notReady ? wait.stalledFrames + block : 0;
    wait.notReady = notReady;
    wait.heldFrames += block;

    if (wait.stalledFrames >= (int64_t) std::llround (stallSeconds * shape.sampleRate)
        || wait.heldFrames >= (int64_t) std::llround (maxHoldSeconds * shape.sampleRate))
        return true;

    missing += notReady;
    return false;
}

bool ChopSetHold::takeUp (int track) noexcept
{
    auto& own = tracks[(size_t) track].tables;
    const auto savedChanged = own.savedChopsRevisionSeen != incoming[(size_t) track].savedChopsRevisionSeen;
    own = incoming[(size_t) track];
    holding[(size_t) track] = false;
    return savedChanged;
}
