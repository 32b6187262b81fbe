/*
 * Stretches audio block by block through the inherited phase vocoder, with each output length
 * worked out from the input length and the ratio. The constructor configures the vocoder from the
 * members' initial values, which lets prepare() redo only the parts whose settings changed. Call
 * prepare() before process() when the layout, pitch or ratio changes.
 */
#include "audio/OfflineTimeStretcher.h"

#include "audio/StretchTiming.h"

#include <cmath>
#include <vector>

OfflineTimeStretcher::OfflineTimeStretcher()
    : PhaseVocoderStretcher (seed)
{
    configure (channels, StretchTiming::blockSamplesFor (sampleRate), StretchTiming::intervalSamplesFor (sampleRate),
               StretchTiming::bandLimitFractionFor (sampleRate));
    setTransposition (StretchTiming::transposeFactorFor (semitones), tonalityHz / sampleRate);
}

void OfflineTimeStretcher::prepare (int newChannels, float newSampleRate, float newSemitones, float newRatio)
{
    // Compare before storing: a mono render after a stereo one must reconfigure.
    const bool layoutChanged = newChannels != channels || newSampleRate != sampleRate;
    // The tonality limit is passed as a fraction of the sample rate, so a new rate alone also
    // requires setting it again.
    const bool transpositionChanged = newSemitones != semitones || newSampleRate != sampleRate;

    channels = newChannels;
    sampleRate = newSampleRate;
    semitones = newSemitones;
    ratio = newRatio;

    if (layoutChanged)
    {
        resetState();
        configure (channels, StretchTiming::blockSamplesFor (sampleRate), StretchTiming::intervalSamplesFor (sampleRate),
               StretchTiming::bandLimitFractionFor (sampleRate));
        // A remainder from the old layout must not lengthen the first block of the new one.
        carriedFraction = 0.0;
    }

    if (transpositionChanged)
        setTransposition (StretchTiming::transposeFactorFor (semitones), tonalityHz / sampleRate);
}

void OfflineTimeStretcher::process (const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out)
{
    const int inputFrames = in.getNumSamples();
    // Carrying the fraction keeps rounding from adding up: at ratio 1.5, 333 frames want 499.5 and
    // give 499, then the next 333 want 500 and give 500.
    const double wanted = (double) ratio * inputFrames + carriedFraction;
    const int frames = wanted >= 1.0 ? (int) std::floor (wanted) : 0;
    carriedFraction = juce::jlimit (0.0, 1.0, wanted - frames);

    if (out.getNumChannels() != in.getNumChannels() || out.getNumSamples() != frames)
        out.setSize (in.getNumChannels(), frames);

    if (in.getNumChannels() < getChannels())
    {
        // Fewer channels than prepared for: nothing sensible to stretch.
        jassertfalse;
        out.clear();
        return;
    }

    // The pointers are taken after setSize(), which may move the output's memory.
    std::vector<const float*> inputs ((size_t) in.getNumChannels());
    std::vector<float*> outputs ((size_t) out.getNumChannels());
    for (int c = 0; c < in.getNumChannels(); ++c)
    {
        inputs[(size_t) c] = in.getReadPointer (c);
        outputs[(size_t) c] = out.getWritePointer (c);
    }

    PhaseVocoderStretcher::process (inputs.data(), inputFrames, outputs.data(), frames);
}
