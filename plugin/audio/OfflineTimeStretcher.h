#pragma once

#include "audio/PhaseVocoderStretcher.h"

#include <juce_audio_basics/juce_audio_basics.h>

// Fixed-ratio time stretcher and pitch shifter for offline renders (exports).
//
// Each call produces ratio x input frames, carrying the fractional frame to the next call so that
// a long render split into many calls loses no time. Used on one export worker thread; process
// resizes the output buffer and so allocates.
class OfflineTimeStretcher : public PhaseVocoderStretcher
{
public:
    OfflineTimeStretcher();

    // Reconfigures (and clears) when the channel count or the sample rate changed; updates the
    // transposition when the semitones or the rate changed; the ratio (output frames per input
    // frame) takes effect from the next call.
    void prepare (int channels, float sampleRate, float semitones, float ratio);

    // out becomes in's channel count x the frames the ratio asks for (contents not kept).
    void process (const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out);

    float getRatio() const noexcept { return ratio; }
    float getSemitones() const noexcept { return semitones; }
    float getSampleRate() const noexcept { return sampleRate; }
    double getCarriedFraction() const noexcept { return carriedFraction; }

    static constexpr int seed = 1592612839;

private:
    int channels = 2;
    float semitones = 0.0f;
    float sampleRate = 44100.0f;
    float ratio = 1.0f;
    float tonalityHz = 8000.0f;
    double carriedFraction = 0.0;
};
