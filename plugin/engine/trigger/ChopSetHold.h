#pragma once

#include "PrimingSweep.h"

#include "engine/voice/EngineBlockSettings.h"
#include "engine/voice/EngineProcessors.h"
#include "engine/voice/MessageThreadQueue.h"
#include "engine/voice/PrimedStateCache.h"
#include "engine/voice/TrackModelTables.h"
#include "engine/voice/TrackRealtimeState.h"

#include "core/TrackCount.h"

#include <array>
#include <cstdint>

// Holds a new chop set of a track on the shown page back until the primed states of its chops and
// saved chops are built, so that no start on the shown page warms up on the audio thread: the first
// hits after an import's chops arrive, or after an edit, are the ones a producer plays. The held
// set takes the model's newest values; the priming sweep asks for all its missing states at once
// and the message thread builds them in one job. The set is taken up as soon as every state is
// ready, when a key asks the track to play, and after maxHoldSeconds at the latest, whatever is still missing then warming up as
// before. The track plays its previous set meanwhile. A set is held only while the message thread
// is serving the engine (it drained its queue within servingSeconds): with it stalled, nothing
// would be built, and the set goes at once.
//
// Audio thread only (the block entry's model pickup): no allocation, no lock, no system call.
class ChopSetHold
{
public:
    // Kept short of 50 ms with a block and the build job's wait to spare.
    static constexpr double maxHoldSeconds = 0.04;
    static constexpr double servingSeconds = 0.1;

    ChopSetHold (const EngineBlockSettings& blockSettings, const EngineProcessors::Shape& blockShape,
                 std::array<TrackRealtimeState, numTracks>& trackStates, PrimingSweep& primingSweep,
                 PrimedStateCache& primedStateCache, const MessageThreadQueue& messageThreadQueue) noexcept
        : settings (blockSettings), shape (blockShape), tracks (trackStates), sweep (primingSweep), cache (primedStateCache),
          messageThread (messageThreadQueue)
    {
    }

    // The tables a track's model values of this block go into: its own, or the held copy while a
    // set of it waits (a set that changes what the shown page would prime starts to wait here).
    TrackModelTables& tablesFor (int track, const Model::ChopPoints& points, const Model::SavedChops& saved,
                                 int chopCount) noexcept;

    // After the pickup: has the sweep prime every held set and takes up those that are ready, have
    // waited long enough, or are asked to play in this block (`tracksAsked`, bit t): a key pressed
    // meanwhile plays the new set at once, warming up if it must, rather than the old set or
    // nothing. Returns the tracks (bit t) whose saved chops changed as they were taken up.
    uint32_t serve (uint32_t tracksAsked) noexcept;

    bool isHolding (int track) const noexcept { return holding[(size_t) track]; }

    // The set the track will play: the one waiting, else its own.
    const TrackModelTables& tablesOf (int track) const noexcept
    {
        return holding[(size_t) track] ? incoming[(size_t) track] : tracks[(size_t) track].tables;
    }
    bool isHoldingAny() const noexcept;

private:
    bool mayHold (int track) const noexcept;
    bool takeUp (int track) noexcept;   // true when its saved chops changed

    const EngineBlockSettings& settings;
    const EngineProcessors::Shape& shape;
    std::array<TrackRealtimeState, numTracks>& tracks;
    PrimingSweep& sweep;
    PrimedStateCache& cache;
    const MessageThreadQueue& messageThread;
    uint32_t drainsSeen = 0;
    int64_t framesSinceDrain = -1;   // -1: no drain seen yet

    std::array<TrackModelTables, numTracks> incoming {};
    std::array<bool, numTracks> holding {};
    std::array<int64_t, numTracks> heldFrames {};
};
