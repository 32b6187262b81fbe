#pragma once

#include <atomic>

// MIDI explore of one saved-chop parameter: the chop editor arms it, the audio callback writes the
// value and the change counter from notes, and the chop editor and the engine read it.
struct ExploreState
{
    std::atomic<bool> active { false };
    std::atomic<int> track { -1 };
    std::atomic<int> savedChopIndex { -1 };
    std::atomic<int> parameter { -1 };   // 0 speed, 1 pitch, 2 tempo
    std::atomic<float> value { 0.0f };
    std::atomic<int> changeCounter { 0 };

    void reset()
    {
        active = false;
        track = -1;
        savedChopIndex = -1;
        parameter = -1;
        value = 0.0f;
        changeCounter = 0;
    }
};

// The live preview of a dragged chop-editor knob: written by the chop editor (fields first and
// `active` last; cleared `active` first), read by the engine every block.
struct DragPreviewState
{
    std::atomic<bool> active { false };
    std::atomic<int> track { -1 };
    std::atomic<int> chop { -1 };
    std::atomic<int> parameter { -1 };   // 0 speed, 1 pitch, 2 tempo, 3 volume; -1 idle
    std::atomic<float> value { 0.0f };

    void reset()
    {
        active = false;
        track = -1;
        chop = -1;
        parameter = -1;
        value = 0.0f;
    }
};
