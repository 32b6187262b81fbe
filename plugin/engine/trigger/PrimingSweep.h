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
// the performance page, the first of each track first), works out the key a start of each would
// have (by a polyphonic voice or the track's chop slice, as the track plays it), and for each one
// the cache lacks copies the audio its warm-up reads into a build request for the message thread.
//
// Audio thread only (the block entry runs it): no allocation, no lock, no system call. It reads the
// tracks' audio, where that audio is only ever replaced, never edited.
class PrimingSweep
{
public:
    // Audio frames per candidate examined: while the page is not settled, a page of 180 saved chops
    // is walked in 60 ms at 48 kHz, so that its build requests keep the builders busy; once it is,
    // a quarter as fast, which still sees a change within a quarter of a second.
    static constexpr int framesPerStep = 16;
    static constexpr int settledFramesPerStep = 64;
    static constexpr int numHashes = 256;

    PrimingSweep (const EngineCore& engineCore, const EngineProcessors& engineProcessors, const VoiceSet& voiceSet,
                  const KeyMapCopies& keyMapCopies, const ChopTriggering& chopTriggering, PolyVoiceRenderer& polyVoiceRenderer,
                  PrimedStateCache& primedStateCache) noexcept;

    // Once a block after the preparation check: spends the block's frames on sweep steps. True when
    // a build request is waiting for the message thread.
    bool runBlock() noexcept;

    // A chop set held back until its states are built (ChopSetHold): examines every candidate the
    // shown page takes from `track` at once, as a pass would, and asks for what is missing in the
    // place of states the set does not use. Returns how many candidates are not ready yet (asked
    // for, being built, or without room).
    int primeAtOnce (int track) noexcept;

    // Whether the shown page takes candidates from `track` (its chops, or only its saved chops).
    bool showsChopsOf (int track) const noexcept;
    bool showsSavedChopsOf (int track) const noexcept;

private:
    struct Candidate
    {
        int track = 0;
        bool saved = false;
        int index = 0;
    };

    bool nextCandidate (Candidate& candidate) noexcept;
    bool nextOnTrackPage (Candidate& candidate) noexcept;
    bool step() noexcept;   // false when it ended a pass
    void examine (const Candidate& candidate, int position) noexcept;
    void endPass() noexcept;
    void rewind() noexcept;

    // The key a start of the candidate would have; false when it would not be keyed.
    bool makeKey (const Candidate& candidate, PrimedStateKey& key) noexcept;
    bool isPolyphonicStart (int track) const noexcept;

    // The cache lookups: whether the candidate is primed, on its way, or neither. adoptByContent:
    // look for a state other audio of the same content made (which may wait for its hash).
    enum class Held { ready, pending, absent };
    Held held (const Candidate& candidate, PrimedStateKey& key, bool adoptByContent = true) noexcept;

    // Copies the candidate's audio into a free request; false when there was no room. For a held
    // chop set (heldSetFrom >= 0) any state last used at or before that use sequence gives way
    // first.
    bool request (const Candidate& candidate, const PrimedStateKey& key, int64_t heldSetFrom = -1) noexcept;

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
    int trackCursor = 0;    // a track page's track; on the performance page, the next track to look at
    int phase = 0;          // 0 chops, 1 saved chops
    int itemCursor = 0;     // the chop or saved chop
    int candidateCount = 0;
    int64_t stepBudget = 0;
    int64_t settleBudget = 0;
    bool passClean = true;
    std::array<uint64_t, numHashes> candidateHashes {};
    PolyVoice scratch;      // the candidate's voice, set up but never played
    MonoChopSlice scratchSlice;   // the same start as the track voice's chop slice
};
