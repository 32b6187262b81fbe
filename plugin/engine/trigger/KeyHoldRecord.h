#pragma once

#include <cstdint>

// What a held key (or the frame-span or gap-span click) started, so that its key-up can act on
// exactly that playback. Audio thread only.
struct KeyHoldRecord
{
    bool active = false;
    bool startedPolyVoice = false;
    int voiceSlot = -1;            // -1: the mono chop slice
    uint64_t voiceSerial = 0;
    uint64_t sliceSerial = 0;
    bool keyUpStopsLoopOnly = false;
    bool keyUpIgnored = false;
    uint64_t blockSerial = 0;      // the block of the press
    int pressOffset = 0;
    bool madeInGateMode = false;   // frame-span record only

    // A press that started the track's chop slice with `sliceSerial`, at `pressOffset` of block
    // `blockSerial`.
    static KeyHoldRecord forSlice (uint64_t sliceSerial, uint64_t blockSerial, int pressOffset) noexcept
    {
        KeyHoldRecord record;
        record.active = true;
        record.sliceSerial = sliceSerial;
        record.blockSerial = blockSerial;
        record.pressOffset = pressOffset;
        return record;
    }

    // A press that started the poly voice in `slot` with `voiceSerial`.
    static KeyHoldRecord forPolyVoice (int slot, uint64_t voiceSerial, uint64_t blockSerial, int pressOffset) noexcept
    {
        KeyHoldRecord record;
        record.active = true;
        record.startedPolyVoice = true;
        record.voiceSlot = slot;
        record.voiceSerial = voiceSerial;
        record.blockSerial = blockSerial;
        record.pressOffset = pressOffset;
        return record;
    }

    // The key-up only ends the loop; the playback runs on to its end.
    KeyHoldRecord stoppingLoopOnly (bool onlyTheLoop) const noexcept
    {
        auto record = *this;
        record.keyUpStopsLoopOnly = onlyTheLoop;
        return record;
    }

    // The key-up does nothing: the playback ends by itself.
    KeyHoldRecord ignoringKeyUp() const noexcept
    {
        auto record = *this;
        record.keyUpIgnored = true;
        return record;
    }

    KeyHoldRecord inGateMode (bool gate) const noexcept
    {
        auto record = *this;
        record.madeInGateMode = gate;
        return record;
    }
};
