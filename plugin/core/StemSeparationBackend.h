#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>

// Stem separation as the exports see it: a backend that splits a track's audio into four stems.
// The plug-in's own backend (the stem helper program) comes with stem separation; until then the
// processor offers none and the exports that need one are not offered.
namespace StemSeparation
{
    struct StemSeparationResult
    {
        juce::AudioBuffer<float> vocals, drums, bass, other;
        double sampleRate = 44100.0;
    };

    // Threads: `separate` runs on the calling worker thread; `progress` (0..100) and `cancelled`
    // are called there.
    class StemSeparationBackend
    {
    public:
        virtual ~StemSeparationBackend() = default;

        virtual bool separate (const juce::AudioBuffer<float>& source, double sampleRate, StemSeparationResult& result,
                               std::function<void (int)> progress, std::function<bool()> cancelled) = 0;
    };

    // Makes the backend a full export separates with; null when none is installed.
    using BackendFactory = std::function<std::unique_ptr<StemSeparationBackend>()>;
}
