#pragma once

#include "ui/context/ViewContext.h"

class WaveformComponent;

// What a press on a track page's waveform plays while the button is held, and what its release
// lets go: the saved chop clicked (or the one that covers exactly the clicked chop), else the free
// gap under the pointer, else the chop there; on a track without markers the press moves the
// track's playhead instead. It posts engine requests and keeps the held state in the screen state.
//
// Threads: the message thread.
namespace WaveformClickPlay
{
    // The chop index played, -1, or -2 for a gap preview (which still wants its release).
    int press (const ViewContext& context, int track, float pos, int savedIndex, float gapStart, float gapEnd);
    void release (const ViewContext& context, int playHandle);

    // The chop under pos (percent) over ascending marker positions, with its span; -1 without markers.
    struct Segment { int chop = -1; double start = 0.0, end = 100.0; };
    Segment segmentAt (const std::vector<double>& positions, double percent);

    // Fills the waveform's onPlayPressed and onPlayReleased.
    void connect (WaveformComponent& waveform, const ViewContext& context);
}
