#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// The crossfade from where the track voice played before to where it plays now: armed by a
// direction change of the playing chop, a reverse toggle during play-through or a stem switch, and
// blended into the voice's source block by the track voice. Audio thread only.
struct RetriggerCrossfade
{
    bool pending = false;            // the new start position waits for the next read
    int32_t position = 0;            // the new start position
    bool previousReverse = false;    // direction of the old playback
    float previousGain = 1.0f;
    int32_t length = 0;
    int32_t done = 0;
    int32_t previousPosition = 0;    // where the old playback continues
    const juce::AudioBuffer<float>* previousBuffer = nullptr;   // null: the track's own audio
    bool linear = false;             // false: equal power
    float secondsOverride = 0.0f;    // 0 or less: the engine's retrigger crossfade

    void clear() noexcept { *this = {}; }

    // A play-through turning round at `from`: the old direction reads on from there and fades out
    // over 30 ms, linearly, under the new one.
    void armTurn (int32_t from, bool oldReverse) noexcept
    {
        previousReverse = oldReverse;
        previousGain = 1.0f;
        previousBuffer = nullptr;
        linear = true;
        secondsOverride = 0.03f;
        position = from;
        pending = true;
    }
    bool isRunning() const noexcept { return length > done; }
};
