#pragma once

#include "support/EngineRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace track_audio_job
{
inline juce::AudioBuffer<float> noise (int channels, int length, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> audio (channels, length);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            audio.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

    return audio;
}

inline bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}
}

// A stopped engine prepared at a session rate, whose track audio a test installs and whose
// audio-thread steps it runs by hand: the common ground of the reversal and resample tests.
class TrackAudioJobTest : public EngineRigTest
{
protected:
    explicit TrackAudioJobTest (double rate) : sessionRate (rate) {}

    void SetUp() override
    {
        rig.prepare (sessionRate, 256);
        status.playbackStopped = true;
    }

    TrackRealtimeState& track (int t) { return parts().voice().tracks[(size_t) t]; }

    // Gives the track this audio as an install does: swapped in (so that readers can share it) at
    // the given rate, not reversed.
    void installAudio (int t, const juce::AudioBuffer<float>& audio, float rate)
    {
        juce::AudioBuffer<float> incoming (audio);
        parts().voice().sharedAudio.sweep();   // spare shared buffers, as the reaper makes them

        onAudioThread ([&]
        {
            parts().jobs().audioSwaps.swapTrackAudio (t, incoming);
            parts().voice().freeBins.parkOrRelease (incoming);
            track (t).recordedPosition = audio.getNumSamples();
            track (t).audioSampleRate = rate;
            track (t).isReversed = false;
        });
    }

    const double sessionRate;
};
