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
    void armTurn (int32_t from, bool oldReverse) noexcept { arm (nullptr, from, oldReverse, 0.03f); }

    // The old playback (in `previous`, null for the voice's own audio, in direction `oldReverse`)
    // reads on from `from` and fades out over `seconds` under the new one, linearly: both sides
    // carry what they share, and gains that sum to one keep its level.
    void arm (const juce::AudioBuffer<float>* previous, int32_t from, bool oldReverse, float seconds) noexcept
    {
        previousReverse = oldReverse;
        previousGain = 1.0f;
        previousBuffer = previous;
        linear = true;
        secondsOverride = seconds;
        position = from;
        pending = true;
    }
    bool isRunning() const noexcept { return length > done; }
};
