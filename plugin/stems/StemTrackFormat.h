#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The shape a track plays its audio in; stems are brought to it before they reach the engine.
struct StemTrackFormat
{
    int frames = 0;
    int channels = 1;
    double sampleRate = 0.0;   // the engine's rate
    bool reversed = false;     // the track plays backwards
};

// Writes stem (at stemRate) into out in the track's format: out is sized to the track's channels
// and frames; output channel i takes stem channel min (i, last), so a mono stem feeds every output
// and extra stem channels are left out (no downmix); each channel is resampled with the stems'
// band-limited resampler (a copy at equal rates), then reversed when the track plays backwards.
// Worker threads (the separation, the cache load).
void convertStemToTrackFormat (const juce::AudioBuffer<float>& stem, double stemRate,
                               const StemTrackFormat& format, juce::AudioBuffer<float>& out);

// The same, taking the stem's memory over when it already has the track's channels, frames and
// rate (nothing to convert, so nothing is copied); the stem is left empty either way.
void convertStemToTrackFormat (juce::AudioBuffer<float>&& stem, double stemRate,
                               const StemTrackFormat& format, juce::AudioBuffer<float>& out);

// Reverses every channel in place (first sample with last, and so on); a buffer marked clear is
// left as it is.
void reverseStemChannels (juce::AudioBuffer<float>& buffer);
