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
// hits after an import, or after an edit, are the ones a producer plays. A set is new when the
// model's chops change, and from the moment an import installs the track's audio (no state of the
// old audio fits the new). The held set takes the model's newest values (an import's chops reach
// the engine after its audio); the priming sweep asks for all its missing states at once and the
// message thread builds them in one job. The track plays its previous set meanwhile, and the keys
// asked to play the track wait for the new one (ChopTriggering).
//
// The set is taken up as soon as every state is ready. While states keep becoming ready it waits
// on, for at most maxHoldSeconds; once none has for stallSeconds it goes, whatever is still
// missing warming up as before (a page with more chops than the cache holds, a build that cannot
// run). While an import, a resample or a reversal runs nothing plays and nothing is primed: the
// hold waits without counting. A set is held only while the message thread is serving the engine
// (it drained its queue within servingSeconds): with it stalled, nothing would be built, and the
// set goes at once.
//
// Audio thread only (the block entry's model pickup and the import's install): no allocation, no
// lock, no system call.
class ChopSetHold
{
public:
    static constexpr double stallSeconds = 0.04;
    static constexpr double maxHoldSeconds = 0.25;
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

    // The import's install, once the track's new audio is in: the track's set waits for the states
    // of the new audio when the shown page takes candidates from it (a set already waiting starts
    // its wait again).
    void holdForNewAudio (int track) noexcept;

    // After the pickup: has the sweep prime every held set and takes up those that are ready or
    // have waited as long as they may. Returns the tracks (bit t) whose saved chops changed as they
    // were taken up.
    uint32_t serve() noexcept;

    bool isHolding (int track) const noexcept { return holding[(size_t) track]; }
    bool isHoldingAny() const noexcept;

    // The tracks (bit t) whose set waits.
    uint32_t heldTracks() const noexcept;

    // The set the track will play: the one waiting, else its own.
    const TrackModelTables& tablesOf (int track) const noexcept
    {
        return holding[(size_t) track] ? incoming[(size_t) track] : tracks[(size_t) track].tables;
    }

private:
    // How long a held set has waited, and the states it missed when last examined (-1 before).
    struct Wait
    {
        int64_t heldFrames = 0;
        int64_t stalledFrames = 0;
        int notReady = -1;
    };

    bool mayHold (int track) const noexcept;
    bool trackAudioChanging() const noexcept;
    void startHolding (int track) noexcept;
    bool takeUp (int track) noexcept;   // true when its saved chops changed

    // Primes the held set of the track; true when it is ready or may wait no longer. Adds what it
    // still misses to `missing`.
    bool primeHeldSet (int track, int& missing) noexcept;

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
    std::array<Wait, numTracks> waits {};
};
