#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The fades of both voice kinds, one place for each shape. Every sample's gain comes from its own
// place in the fade, so a fade that spans several blocks gives the same samples the same gains
// whatever the block size. Audio thread; nothing allocates.
struct GainRamp
{
    // Sample i of [start, start + count) gets the gain (from + step x i) / length: step 1 fades in
    // from `from`, step -1 fades out from `from` down.
    static void apply (juce::AudioBuffer<float>& buffer, int start, int count, int from, int step, int length) noexcept;

    // A stop's fade over [start, start + count): sample i gets 1 - i / count.
    static void fadeOut (juce::AudioBuffer<float>& buffer, int start, int count) noexcept;

    // A gain gliding over [0, count): sample i gets from + i x step.
    static void glide (juce::AudioBuffer<float>& buffer, int count, float from, float step) noexcept;
};
