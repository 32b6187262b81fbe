#pragma once

#include <atomic>

// Dialogs a view asks the dialog host to open for one track: clearing the track's saved chops and
// markers, and placing a frame of an exact musical length. The requester writes the track, then
// raises the flag; the dialog host polls the flag, opens its dialog on the rising edge and, when
// the dialog closes, lowers the flag and sets the track back to -1.
//
// Threads: written on the message thread by the chop column and the dialog host; read there.
struct DialogRequests
{
    struct TrackRequest
    {
        std::atomic<bool> raised { false };
        std::atomic<int> track { -1 };

        void raise (int forTrack) noexcept
        {
            track = forTrack;
            raised = true;
        }

        void clear() noexcept
        {
            raised = false;
            track = -1;
        }
    };

    TrackRequest clearChops;
    TrackRequest fixedLengthFrame;
};
