#pragma once

#include "ChopTriggering.h"
#include "engine/voice/EngineBlockSettings.h"
#include "engine/voice/EngineCore.h"
#include "engine/voice/EngineProcessors.h"
#include "KeyMapCopies.h"
#include "engine/voice/PolyVoiceRenderer.h"
#include "engine/voice/PrimedStateCache.h"
#include "engine/voice/TrackRealtimeState.h"
#include "engine/voice/TrackVoiceRenderer.h"
#include "engine/voice/TrackVoiceState.h"
#include "engine/voice/VoiceSet.h"

#include "core/TrackCount.h"

#include <array>
#include <cstdint>

// Fills the primed-state cache ahead of time. In small steps per block it walks the chops and saved
// chops the user is most likely to play next (the shown track's, or every track's saved chops on
// the performance page), works out the key a start of each would have (by a polyphonic voice or
// the track's chop slice, as the track plays it), and for each one the cache
// lacks copies the audio its warm-up reads into a build request for the message thread.
//
// Audio thread only (the block entry runs it): no allocation, no lock, no system call. It reads the
// tracks' audio, where that audio is only ever replaced, never edited.
class PrimingSweep
{
public:
    static constexpr int framesPerStep = 64;       // audio frames per candidate examined
    static constexpr int numHashes = 256;

    PrimingSweep (const EngineCore& engineCore, const EngineProcessors& engineProcessors, const VoiceSet& voiceSet,
                  const KeyMapCopies& keyMapCopies, const ChopTriggering& chopTriggering, PolyVoiceRenderer& polyVoiceRenderer,
                  PrimedStateCache& primedStateCache) noexcept;

    // Once a block after the preparation check: spends the block's frames on sweep steps. True when
    // a build request is waiting for the message thread.
    bool runBlock() noexcept;

private:
    struct Candidate
    {
        int track = 0;
        bool saved = false;
        int index = 0;
    };

    bool nextCandidate (Candidate& candidate) noexcept;
    void step() noexcept;
    void examine (const Candidate& candidate, int position) noexcept;
    void endPass() noexcept;
    void rewind() noexcept;

    // The key a start of the candidate would have; false when it would not be keyed.
    bool makeKey (const Candidate& candidate, PrimedStateKey& key) noexcept;
    bool isPolyphonicStart (int track) const noexcept;

    // The cache lookups: true when the candidate is primed or on its way.
    bool isHeld (const Candidate& candidate, PrimedStateKey& key) noexcept;
    void request (const Candidate& candidate, const PrimedStateKey& key) noexcept;

    const EngineBlockSettings& settings;
    const EngineProcessors::Shape& shape;
    const EngineProcessors& processors;
    const std::array<TrackRealtimeState, numTracks>& tracks;
    const KeyMapCopies& keyMap;
    const int& activeTrack;
    const ChopTriggering& triggering;
    PolyVoiceRenderer& polyRenderer;
    PrimedStateCache& cache;

    int shownPage = -1;
    int trackCursor = 0;
    int phase = 0;          // 0 chops, 1 saved chops
    int itemCursor = 0;
    int candidateCount = 0;
    int64_t stepBudget = 0;
    int64_t settleBudget = 0;
    bool passClean = true;
    std::array<uint64_t, numHashes> candidateHashes {};
    PolyVoice scratch;      // the candidate's voice, set up but never played
    MonoChopSlice scratchSlice;   // the same start as the track voice's chop slice
};
