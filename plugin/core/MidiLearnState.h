#pragma once

#include <atomic>

// MIDI learn: the main screen arms a target, the audio callback catches the first controller or
// bend into the learned binding, and the main screen stores that binding in the MIDI mapping.
struct MidiLearnState
{
    std::atomic<int> target { -1 };           // 0 speed, 1 pitch, 2 tempo, -1 not learning
    std::atomic<int> learnedTarget { -1 };
    std::atomic<int> learnedSource { 0 };     // 0 unbound, 1 controller, 2 pitch bend
    std::atomic<int> learnedCc { -1 };
    std::atomic<int> learnedChannel { 0 };

    void reset()
    {
        target = -1;
        learnedTarget = -1;
        learnedSource = 0;
        learnedCc = -1;
        learnedChannel = 0;
    }
};
