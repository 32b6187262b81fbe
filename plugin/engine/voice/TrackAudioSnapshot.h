#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>

// A reader's hold on a track's audio as the engine last installed it. The buffers never change
// and stay alive while the snapshot (or a copy of a pointer) lives, whatever the audio thread
// installs meanwhile; they are freed by whichever thread drops the last hold, never the audio
// thread. A pointer is null when the track has no audio that readers may share.
struct TrackAudioSnapshot
{
    // What the engine knew of playable when it published it.
    struct Facts
    {
        float sampleRate = 0.0f;   // the rate playable is stored at; 0 when unknown
        int bitDepth = 0;          // the source file's depth; 0 when unknown
        bool reversed = false;     // playable holds the track's audio turned round
        float fileSampleRate = 0.0f;   // the rate of the file the audio came from; 0 when unknown
        int stemSelection = 0;         // the stem selection playable holds (normalised code); 0 the full mix
    };

    std::shared_ptr<const juce::AudioBuffer<float>> playable;   // the samples the track plays (session rate)
    std::shared_ptr<const juce::AudioBuffer<float>> source;     // the same audio at its file's own rate
    std::shared_ptr<const juce::AudioBuffer<float>> fullMix;    // the full mix while a stem plays; null otherwise
    int32_t audioGeneration = -1;                               // the track's audio generation that playable belongs to
    Facts facts;

    // The track's full mix, whichever stem plays.
    const std::shared_ptr<const juce::AudioBuffer<float>>& getFullMix() const noexcept { return fullMix != nullptr ? fullMix : playable; }

    bool hasPlayableAudio() const noexcept
    {
        return playable != nullptr && playable->getNumChannels() > 0 && playable->getNumSamples() > 0;
    }
};
