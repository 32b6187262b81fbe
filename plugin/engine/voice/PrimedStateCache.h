#pragma once

#include "PrimedContentHashes.h"
#include "PrimedStateKey.h"

#include "audio/PrimedStretchState.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include "core/TrackCount.h"
#include "core/PolyVoiceCount.h"

class VoiceTimeStretcher;

// One cache entry. Its state word is the hand-over point between the threads: a slot in state
// empty or building belongs to the message thread, prepared and ready ones to the audio thread.
// A writer fills every other field before it stores the state (release); a reader loads the state
// (acquire) before it reads the rest.
struct PrimedStateSlot
{
    enum State : int { empty = 0, prepared = 1, ready = 2, building = 3 };

    std::atomic<int> state { empty };
    float sampleRate = 0.0f;          // the rate its storage was reserved for
    PrimedStateKey key;               // valid when ready or building
    PrimedVoiceProgress progress;     // valid when ready
    PrimedStretchState snapshot;
    uint64_t useSequence = 0;         // the smaller, the longer unused
    int32_t ownerTrack = -1;
    int32_t ownerAudioGeneration = 0;
    uint64_t useStamp = 0;            // the sweep's pass at the last use
    int32_t pinCount = 0;             // stretchers still copying from it: never reused meanwhile
};

// Audio the sweep copied for the builders to build a state from. State word as for slots:
// unprepared belongs to the message thread, waiting to whichever builder takes it (the message
// thread's or a worker's, by exchanging it for building), building to that builder, idle to the
// audio thread.
struct PrimedBuildRequest
{
    enum State : int { unprepared = 0, idle = 1, waiting = 2, building = 3 };

    std::atomic<int> state { unprepared };

    // Asked for and not built yet (waiting, or being built).
    bool isPending() const noexcept
    {
        const auto s = state.load (std::memory_order_acquire);
        return s == waiting || s == building;
    }

    float sampleRate = 0.0f;          // the rate its buffer was sized for
    PrimedStateKey key;
    PrimedStateSlot* targetSlot = nullptr;
    int32_t track = 0;
    int32_t audioGeneration = 0;
    int32_t capturedStart = 0;        // the source frame of the buffer's first frame
    int32_t capturedFrames = 0;
    juce::AudioBuffer<float> audio;
};

// What the cache did, for the diagnostics: written by the thread that did it, read by anyone.
struct PrimedStateCounters
{
    std::atomic<int> held { 0 };         // slots ready
    std::atomic<int> hits { 0 };         // restores
    std::atomic<int> misses { 0 };       // keyed starts that found nothing ready
    std::atomic<int> saves { 0 };        // states captured on the audio thread
    std::atomic<int> built { 0 };        // states built on the message thread
    std::atomic<int> spreadLoads { 0 };  // restores that left a spread copy pending
    std::atomic<bool> settled { false }; // the sweep found everything primed and stable
};

// The engine's cache of primed stretcher states: snapshots of a voice stretcher right after its
// warm-up, keyed by everything that determined them, so that a later start with the same key
// restores the snapshot instead of warming up on the audio thread.
//
// Storage is reserved off the audio thread (prepareStorage on the message thread, reserveSlots on
// the builders' threads) and only copied into on the audio thread, which looks up, restores,
// captures, pins and resets; nothing is locked and nothing is allocated there.
class PrimedStateCache
{
public:
    // Room for every state a page can play: the performance page's saved chops (20 on each of nine
    // tracks), or a track page's chops and saved chops (85), with some to spare for starts off the
    // page. A slot's storage is reserved only once it is needed, and never beyond the rate's
    // storage budget: a stereo state takes 488 KiB at 44.1 and 48 kHz (every slot: 91.5 MiB),
    // 976 KiB at 88.2 and 96 kHz (183 MiB) and twice that again at 176.4 and 192 kHz, where the
    // budget grows with the rate so that a whole page still fits (every slot: 366 MiB at 192 kHz).
    static constexpr int numSlots = 192;
    static constexpr int64_t storageBudgetBytes = int64_t (192) << 20;   // up to 96 kHz
    static constexpr double budgetBaseRate = 96000.0;
    // Slots kept prepared ahead of need: enough for a batch of the sweep's requests and a few
    // starts' captures between two drains of the message thread's queue.
    static constexpr int slotsKeptPrepared = 24;
    // The sweep walking the page uses the first twelve requests, a batch for the builders (the
    // message thread's and the workers') between two drains of the message thread's queue; a held
    // chop set may use them all, enough for its usual candidates to be asked for in one block (see
    // ChopSetHold).
    static constexpr int numRequests = 16;
    static constexpr int numSweepRequests = 12;
    // The tracks' stretchers, then the poly voices'.
    static constexpr int numStretchers = numTracks + numPolyVoices;
    static constexpr int firstVoiceStretcher = numTracks;
    static constexpr uint32_t warmUpRandomState = 0x2b1d5eedu;
    static constexpr int seed = 1592612839;

    using Stretchers = std::array<VoiceTimeStretcher*, numStretchers>;

    // Message thread. Sizes every unprepared build request for `sampleRate`, makes it the rate
    // slots are reserved at, and reserves up to `mostSlots` of them itself (reserveSlots). Allocates.
    void prepareStorage (float sampleRate, int mostSlots = numSlots);

    // Any builder's thread (the message thread or a build worker), never the audio thread: reserves
    // snapshot storage at the rate last prepared for in up to `most` empty slots, while fewer than
    // slotsKeptPrepared (or as many as preparedWanted asks for) are prepared and the storage budget
    // allows. Builders reserve at once, each its own slots: writing a slot's storage (about 1 MiB at
    // 96 kHz) is most of the time a state costs, and the message thread alone would take tens of
    // milliseconds a batch. Returns how many it reserved. Allocates.
    int reserveSlots (int most);

    // The storage budget at a rate (it grows with rates above budgetBaseRate, as a state does), and
    // how many slots it allows there, from a state's size.
    static int64_t storageBudgetAt (double sampleRate) noexcept;
    static int slotsWithinBudget (int64_t bytesPerState, double sampleRate) noexcept;

    // Audio thread: whether prepareStorage has work for `sampleRate`.
    bool needsPreparation (float sampleRate) const noexcept;

    // Audio thread: the ready slot whose key (content hash included) equals `key`, or null.
    PrimedStateSlot* findReady (const PrimedStateKey& key) noexcept;

    // Audio thread: whether a ready slot's key equals `key` in every field but the content hash.
    bool holdsFieldsOf (const PrimedStateKey& key) const noexcept;

    // Audio thread: restores `slot` into `stretcher` (number `index` in the stretcher order) and
    // pins the slot while a spread copy is pending. False (nothing changed) when the snapshot does
    // not fit the stretcher.
    bool restore (PrimedStateSlot& slot, VoiceTimeStretcher& stretcher, int index) noexcept;

    // Audio thread: saves a stretcher (number `index` in the stretcher order) that has just warmed
    // up into an idle slot or the least recently used unpinned ready one, preferring one the
    // priming sweep has not met on the page in this pass or the last. Nothing happens when none is
    // free or its storage is short. A split-mode stretcher hands its storage to the slot and reads
    // it back over its next blocks, the slot pinned meanwhile, rather than copying it at once.
    void capture (VoiceTimeStretcher& stretcher, int index, const PrimedStateKey& key, const PrimedVoiceProgress& progress,
                  int ownerTrack, int ownerAudioGeneration) noexcept;

    // Audio thread, once a block after rendering: a pinned stretcher that did not run (or whose
    // voice is gone, `keep` false) completes or drops its copy; a finished copy releases its pin.
    void servicePin (int index, VoiceTimeStretcher* stretcher, bool ran, bool keep) noexcept;

    // Audio thread, on a change of the engine's rate: completes every spread copy, empties the
    // prepared and ready slots and the idle requests. What the message thread holds stays with it.
    void resetForRateChange (const Stretchers& stretchers) noexcept;

    // Audio thread: an unpinned slot to fill, prepared for `engineRate`; a ready slot qualifies
    // when `isVictim` agrees, the longest unused first, and is given up. Slots of another rate
    // become empty on the way.
    template <typename Predicate>
    PrimedStateSlot* takeSlot (float engineRate, Predicate&& isVictim) noexcept
    {
        PrimedStateSlot* oldest = nullptr;

        for (auto& slot : slots)
        {
            const auto state = slot.state.load (std::memory_order_acquire);

            if (slot.pinCount >= 1 || (state != PrimedStateSlot::prepared && state != PrimedStateSlot::ready))
                continue;

            if (slot.sampleRate != engineRate)
            {
                slot.state.store (PrimedStateSlot::empty, std::memory_order_release);
                continue;
            }

            if (state == PrimedStateSlot::prepared)
                return &slot;

            if (isVictim (slot) && (oldest == nullptr || slot.useSequence < oldest->useSequence))
                oldest = &slot;
        }

        if (oldest != nullptr)
            oldest->state.store (PrimedStateSlot::prepared, std::memory_order_release);

        return oldest;
    }

    int countReady() const noexcept;
    // Slots holding storage for `sampleRate` (prepared, ready or being built).
    int reservedAt (float sampleRate) const noexcept;
    void publishHeld() noexcept { counters.held = countReady(); }

    // Written by the audio thread while a chop set waits for its states, read by the message
    // thread: how many prepared slots the set is short of, and that the next build job should
    // build every waiting request at once rather than a few milliseconds' worth.
    std::atomic<int> preparedWanted { 0 };
    std::atomic<bool> buildAtOnce { false };

    // Written by the message thread's preparation, read by the audio thread: the slots the budget
    // allows at the rate last prepared for (numSlots until a preparation has said).
    std::atomic<int> slotsAllowed { numSlots };
    std::atomic<float> slotsAllowedRate { 0.0f };

    float engineSampleRate = 0.0f;   // audio thread: the rate captures are taken at
    uint64_t pass = 0;               // the priming sweep's pass number (the sweep advances it)
    uint64_t useSequence = 0;

    // Audio thread: the content hash of a start's key on `track` at its audio `generation`, from the
    // hashes kept or worked out from `audio` and kept.
    void hashContent (PrimedStateKey& key, const juce::AudioBuffer<float>& audio, int track, int generation,
                      int blockSamples, int intervalSamples) noexcept;

    std::array<PrimedStateSlot, numSlots> slots;
    std::array<PrimedBuildRequest, numRequests> requests;
    std::array<PrimedStateSlot*, numStretchers> pinned {};   // audio thread
    PrimedStateCounters counters;
    PrimedContentHashes contentHashes;

private:
    // What the builders reserve slots with. A slot is reserved while its state is still empty,
    // which the audio thread never touches, and is handed over as prepared.
    std::mutex reservation;
    float reservationRate = 0.0f;                               // guarded by reservation
    std::shared_ptr<const VoiceTimeStretcher> reservationModel; // guarded: a stereo stretcher at that rate
    std::array<bool, numSlots> reserving {};                    // guarded: slots a builder is reserving

    // Pins `slot` for stretcher `index` while the stretcher still copies from it, releasing the pin
    // that stretcher held before; true when it pinned.
    bool pinWhileLoading (PrimedStateSlot& slot, const VoiceTimeStretcher& stretcher, int index) noexcept;
};
