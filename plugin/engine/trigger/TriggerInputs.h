#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// What the audio callback and the engine's commands leave for the block entry to start or release:
// the pending trigger, the note-on and note-off lists and the release requests, and the tracks
// whose starts must wait. Written and read on the audio thread only (the callback and the task
// bodies run there); the pending code is an atomic so that the views may peek at it.

// Bits 0-7 the chop or saved-chop index, 8-11 the track, bit 12 the saved-chop flag, 13-19 a
// frame index; all bits set means none.
using TriggerCode = uint32_t;

namespace TriggerCodes
{
    inline constexpr TriggerCode none = 0xffffffffu;
    inline constexpr TriggerCode savedChopFlag = 0x1000u;

    constexpr TriggerCode chop (int track, int index) noexcept
    {
        return ((TriggerCode) track << 8) | ((TriggerCode) index & 0xffu);
    }

    constexpr TriggerCode savedChop (int track, int index) noexcept
    {
        return savedChopFlag | chop (track, index);
    }

    // The track a code plays, as a bit (bit t for track t); none plays no track.
    constexpr uint32_t trackBit (TriggerCode code) noexcept
    {
        return code == none ? 0u : 1u << ((code >> 8) & 0xfu);
    }
}

struct PendingTrigger
{
    std::atomic<TriggerCode> code { TriggerCodes::none };
    int key = -1;        // the MIDI key the views highlight, -1 for none
    float gain = 1.0f;   // linear 0..1
    int offset = 0;      // sample position inside the block
};

struct NoteOnEntry
{
    TriggerCode code = TriggerCodes::none;
    int key = -1;
    float gain = 1.0f;
    int offset = 0;
};

struct NoteOffEntry
{
    static constexpr int atBlockStart = 2147483647;   // release at the start of the block
    int key = 0;
    int offset = 0;
};

// A list of at most 32 events in arrival order; further events are dropped.
template <typename Entry>
struct EventList
{
    static constexpr int capacity = 32;

    std::array<Entry, capacity> entries {};
    int count = 0;

    bool append (const Entry& entry) noexcept
    {
        if (count >= capacity)
            return false;

        entries[(size_t) count++] = entry;
        return true;
    }

    void clear() noexcept { count = 0; }
};

struct ReleaseRequests
{
    bool allKeys = false;
    bool frameSpan = false;
    bool frameSpanForce = false;
    bool gapSpan = false;
    bool holdEndCheck = false;
};

struct TriggerInputs
{
    PendingTrigger pending;
    EventList<NoteOnEntry> noteOns;
    EventList<NoteOffEntry> noteOffs;
    ReleaseRequests releases;

    // The tracks (bit t) that cannot play a start yet: their chop set waits for its primed states,
    // or a restore's audio is on its way. The block entry sets them before the triggers are
    // consumed; starts asked of them wait (ChopTriggering).
    uint32_t waitingTracks = 0;
};

// The host's transport as the audio callback saw it at the start of the block.
struct HostTransport
{
    bool positionKnown = false;
    bool isPlaying = true;
    double bpm = 0.0;
    bool ppqKnown = false;
    double ppqPosition = 0.0;
};
