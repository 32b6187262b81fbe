#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Makes decoded audio safe to convert, play and draw: a sample that is not a number or is infinite
// becomes 0, and one beyond ±ceiling is clamped to it (float files may go above full scale, but not
// by more than this). Returns how many samples it changed.
struct SampleRepair
{
    static constexpr float ceiling = 16.0f;   // +24 dB over full scale

    static juce::int64 repair (juce::AudioBuffer<float>& audio) noexcept;
};
