/*
 * Brings a stem to the channels, length, rate and direction a track plays in. The copying overload
 * resamples into out, while the moving one swaps buffers when the shapes already match and
 * otherwise calls the copying one.
 */
#include "StemTrackFormat.h"

#include "shared/stems/StemResampler.h"

#include <algorithm>

void convertStemToTrackFormat (const juce::AudioBuffer<float>& stem, double stemRate,
                               const StemTrackFormat& format, juce::AudioBuffer<float>& out)
{
    const auto channels = juce::jmax (0, format.channels);
    const auto frames = juce::jmax (0, format.frames);

    if (out.getNumChannels() != channels || out.getNumSamples() != frames)
        out.setSize (channels, frames);

    // Starting from silence means a stem without channels leaves out silent at the right size.
    if (! out.hasBeenCleared())
        out.clear();

    if (stem.getNumChannels() < 1 || frames == 0)
        return;

    for (int i = 0; i < channels; ++i)
    {
        const auto from = juce::jmin (i, stem.getNumChannels() - 1);
        StemDsp::resampleChannel (stem.getReadPointer (from), stem.getNumSamples(), stemRate,
                                  out.getWritePointer (i), frames, format.sampleRate);
    }

    if (format.reversed)
        reverseStemChannels (out);
}

void convertStemToTrackFormat (juce::AudioBuffer<float>&& stem, double stemRate,
                               const StemTrackFormat& format, juce::AudioBuffer<float>& out)
{
    if (format.channels > 0 && stem.getNumChannels() == format.channels && stem.getNumSamples() == format.frames
        && juce::approximatelyEqual (stemRate, format.sampleRate))
    {
        // The old memory of out lands in stem and is released by the reset at the end.
        std::swap (out, stem);

        if (format.reversed)
            reverseStemChannels (out);
    }
    else
    {
        // The const reference selects the copying overload; the stem's memory is still held until
        // the reset below.
        convertStemToTrackFormat (static_cast<const juce::AudioBuffer<float>&> (stem), stemRate, format, out);
    }

    stem = {};
}

void reverseStemChannels (juce::AudioBuffer<float>& buffer)
{
    // A cleared buffer is all zeros, so reversing changes nothing, and asking for a write pointer
    // would drop its cleared mark.
    if (buffer.hasBeenCleared() || buffer.getNumSamples() < 2)
        return;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* samples = buffer.getWritePointer (c);
        std::reverse (samples, samples + buffer.getNumSamples());
    }
}
