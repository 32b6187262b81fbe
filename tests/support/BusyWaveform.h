#pragma once

#include "ui/waveform/SavedChopLanes.h"
#include "ui/waveform/WaveformRenderStack.h"

// A busy track page for the waveform's pictures and its repaint benchmark: eight saved chops stacked
// over each other (eight lanes) and eight side by side, 64 chop markers (every ninth locked, every
// 17th frozen) and eight voices playing the stacked chops, each 60 % through.
inline void showBusyTrack (WaveformRenderStack& stack)
{
    std::vector<SavedChopBox> boxes;

    for (int i = 0; i < 8; ++i)
        boxes.push_back ({ 0.05f + 0.01f * (float) i, 0.45f - 0.01f * (float) i, i, 0, 1 });

    for (int i = 0; i < 8; ++i)
        boxes.push_back ({ 0.5f + 0.06f * (float) i, 0.55f + 0.06f * (float) i, 8 + i, 0, 1 });

    packSavedChopLanes (boxes);
    stack.setSavedChopBoxes (boxes);

    std::vector<ChopMarker> markers;

    for (int i = 0; i < 64; ++i)
        markers.push_back ({ (float) i / 64.0f, i % 9 == 0, i % 17 == 0 });

    stack.setChopMarkers (markers);

    std::array<VoicePlayhead, 8> voices {};
    std::array<PlayingRange, 8> ranges {};

    for (size_t v = 0; v < 8; ++v)
    {
        voices[v] = { boxes[v].start, boxes[v].end, (int) v, false, -1, false, 0, 1, true };
        ranges[v] = { boxes[v].start, boxes[v].start + (boxes[v].end - boxes[v].start) * 0.6f, true };
    }

    stack.setVoicePlayheads (voices);
    stack.setPlayingRanges (ranges);
}
