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
};
