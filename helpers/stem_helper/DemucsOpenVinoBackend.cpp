/*
 * Turns a recording into four stems by running a two-input, two-output model over overlapping
 * segments. Both public separations share separateSource, which checks the source and loads the
 * model, makes the 44.1 kHz mix, separates it and moves the stems into the result. The segment
 * length is known only after loading, so everything sized by it comes later. Within a segment, one
 * callback fills the model's inputs and another reads its outputs, sharing the same scratch
 * buffers. Failures travel up as a text that ends in lastError, and a cancellation leaves that
 * text empty.
 */
#include "DemucsOpenVinoBackend.h"

#include "OpenVinoCApi.h"
#include "OpenVinoSegmentInference.h"
#include "OverlapAccumulator.h"
#include "StemDspPipeline.h"
#include "StemStft.h"
#include "shared/stems/StemResampler.h"

#include <array>
#include <limits>

namespace StemSeparation
{
namespace
{
    // The model's geometry: the inference refuses any other (only the segment length is the model's).
    constexpr int modelChannels = 2;
    constexpr int modelSources = 4;
    constexpr int transformSize = 4096;
    constexpr int transformHop = 1024;
    // A real transform of 4096 points has 2049 bins; the model's spectra carry 2048 of them.
    constexpr int frequencyBins = transformSize / 2;
    constexpr double segmentOverlap = 0.25;
    constexpr double modelSampleRate = 44100.0;

    // The model's sources come as drums, bass, other, vocals.
    constexpr int modelDrums = 0, modelBass = 1, modelOther = 2, modelVocals = 3;
}

DemucsOpenVinoBackend::DemucsOpenVinoBackend (const DemucsBackendConfig& config)
    : DemucsOpenVinoBackend (config, std::make_unique<OpenVinoSegmentInference> (config))
{
}

DemucsOpenVinoBackend::DemucsOpenVinoBackend (const DemucsBackendConfig& config,
                                              std::unique_ptr<SegmentInference> inferenceToUse)
    : inference (std::move (inferenceToUse)),
      runtimeFolder (config.runtimeFolder),
      modelXmlFile (config.modelXmlFile),
      modelBinFile (config.modelBinFile),
      modelDigest1 (config.modelDigest1),
      modelDigest2 (config.modelDigest2)
{
    // The pipeline calls through this pointer without testing it again, so a caller must hand over
    // a real object.
    jassert (inference != nullptr);
}

DemucsOpenVinoBackend::~DemucsOpenVinoBackend() = default;

// Looks only at whether the files are there and, for the model, not empty. Nothing is loaded, so a
// load can still fail later in beginSeparation. reason is written only when the answer is false.
bool DemucsOpenVinoBackend::isAvailable (juce::String& reason) const
{
    if (! runtimeFolder.getChildFile (OpenVinoCApi::libraryFileName).existsAsFile())
    {
        reason = "OpenVINO runtime not installed at " + runtimeFolder.getFullPathName();
        return false;
    }

    if (! (modelXmlFile.existsAsFile() && modelXmlFile.getSize() > 0
           && modelBinFile.existsAsFile() && modelBinFile.getSize() > 0))
    {
        reason = "Demucs model files not installed at " + modelXmlFile.getParentDirectory().getFullPathName();
        return false;
    }

    return true;
}

StemProcessingIdentity DemucsOpenVinoBackend::getIdentity() const
{
    return makeDemucsOpenVinoIdentity (modelDigest1, modelDigest2);
}

bool DemucsOpenVinoBackend::separate (const juce::AudioBuffer<float>& source, double sourceSampleRate,
                                      StemSeparationResult& result, const ProgressCallback& progress,
                                      const CancelCallback& cancelled)
{
    return separateSource (source, sourceSampleRate, nullptr, result, progress, cancelled);
}

bool DemucsOpenVinoBackend::separateConsumingSource (juce::AudioBuffer<float>&& source, double sourceSampleRate,
                                                     StemSeparationResult& result, const ProgressCallback& progress,
                                                     const CancelCallback& cancelled)
{
    // The source goes in twice, as the const reference to read and as the pointer that permits
    // taking its memory. Both name the same buffer, so once takeModelMix has run the reference
    // sees an empty one.
    const auto separated = separateSource (source, sourceSampleRate, &source, result, progress, cancelled);
    // Also empties the source when the separation ended before takeModelMix, so the caller finds
    // the same state after success, failure and cancellation.
    source = juce::AudioBuffer<float>();
    return separated;
}

bool DemucsOpenVinoBackend::separateSource (const juce::AudioBuffer<float>& source, double sourceSampleRate,
                                            juce::AudioBuffer<float>* consumable, StemSeparationResult& result,
                                            const ProgressCallback& progress, const CancelCallback& cancelled)
{
    juce::String error;
    auto separated = false;
    int outFrames = 0;

    if (beginSeparation (source, sourceSampleRate, progress, cancelled, error, outFrames))
    {
        auto mix = takeModelMix (source, sourceSampleRate, outFrames, consumable);
        progress (8);

        std::vector<juce::AudioBuffer<float>> sources;
        // Cancellation is polled here because making the mix can take a while on a long source.
        // error stays empty on this path.
        separated = ! cancelled() && separateModelMix (mix, sources, progress, cancelled, error);

        if (separated)
            assignSamplerStems (sources, result);
    }

    if (! separated)
    {
        // Assigned even when error is empty, so a cancellation clears the text of an earlier
        // failure. result has not been touched at this point.
        lastError = error;
        return false;
    }

    progress (100);
    return true;
}

juce::AudioBuffer<float> DemucsOpenVinoBackend::takeModelMix (const juce::AudioBuffer<float>& source, double sourceSampleRate,
                                                              int outFrames, juce::AudioBuffer<float>* consumable) const
{
    juce::AudioBuffer<float> mix;

    // A source that may be consumed and already is the model mix is taken over; any other that may
    // is freed as soon as the mix is made, so that the two never wait through the inference together.
    if (consumable != nullptr && source.getNumChannels() == modelChannels && source.getNumSamples() == outFrames
        && juce::approximatelyEqual (sourceSampleRate, modelSampleRate))
    {
        // The tests above read source before this move empties it. Taking the buffer over skips
        // the resampling and avoids a second copy of the audio.
        mix = std::move (*consumable);
    }
    else
    {
        buildModelMix (source, sourceSampleRate, outFrames, mix);
    }

    if (consumable != nullptr)
        *consumable = juce::AudioBuffer<float>();

    return mix;
}

// Checks everything that can be checked before audio is processed. outFrames is written only on
// success; a false return with an empty error means cancelled.
bool DemucsOpenVinoBackend::beginSeparation (const juce::AudioBuffer<float>& source, double sourceSampleRate,
                                             const ProgressCallback& progress, const CancelCallback& cancelled,
                                             juce::String& error, int& outFrames)
{
    // A rate that is not a number fails here too: it would make the output length meaningless.
    if (source.getNumChannels() < 1 || ! (sourceSampleRate > 0.0) || source.getNumSamples() < 2)
    {
        error = "empty separation source";
        return false;
    }

    if (cancelled())
        return false;

    progress (1);

    if (! inference->ensureLoaded (error))
        return false;

    // A segment shorter than 2 samples has no stride and no triangle: the plan would never end.
    const auto segmentSamples = inference->getSegmentSamples();
    if (segmentSamples < 2)
    {
        error = "model segment length " + juce::String (segmentSamples) + " is too short";
        return false;
    }

    // JobThread reports a failure as a model load failure while the highest progress is below 4.
    // This value must therefore stay behind ensureLoaded and the segment length check, and ahead
    // of the errors about the source's length.
    progress (4);

    const auto frames = stemFramesFor (source.getNumSamples(), sourceSampleRate);
    if (frames <= 1)
    {
        error = "separation source too short";
        return false;
    }

    // The count is kept in 64 bits until here, because buffer sizes are int and a narrowed value
    // could pass as a valid length.
    if (frames > std::numeric_limits<int>::max())
    {
        error = "separation source too long";
        return false;
    }

    outFrames = (int) frames;
    return true;
}

void DemucsOpenVinoBackend::buildModelMix (const juce::AudioBuffer<float>& source, double sourceSampleRate,
                                           int outFrames, juce::AudioBuffer<float>& mix) const
{
    // A mono source feeds both model channels; channels beyond the second are not mixed in.
    mix.setSize (modelChannels, outFrames);
    for (int c = 0; c < modelChannels; ++c)
        StemDsp::resampleChannel (source.getReadPointer (std::min (c, source.getNumChannels() - 1)),
                                  source.getNumSamples(), sourceSampleRate,
                                  mix.getWritePointer (c), outFrames, modelSampleRate);
}

// Works in place on the mix and frees it before the stems are built, so the caller must not use it
// afterwards. sources is filled only on success, in the model's order.
bool DemucsOpenVinoBackend::separateModelMix (juce::AudioBuffer<float>& mix, std::vector<juce::AudioBuffer<float>>& sources,
                                              const ProgressCallback& progress, const CancelCallback& cancelled,
                                              juce::String& error)
{
    const auto outFrames = mix.getNumSamples();
    const auto segmentSamples = inference->getSegmentSamples();
    const auto frames = StemDsp::StemStft::framesForLength (segmentSamples, transformHop);
    // Floats in one source's spectral output: real and imaginary parts for 2 channels of 2048
    // bins, so 8192 for each transform frame.
    const auto spectralBlock = (size_t) (2 * modelChannels) * (size_t) frequencyBins * (size_t) frames;

    const auto normalization = StemDsp::computeMixNormalization (mix);
    // The normalization values must be kept until the end, where they are undone on each stem.
    StemDsp::normalizeInPlace (mix, normalization);

    const auto plan = StemDsp::makeSegmentPlan (outFrames, segmentSamples, segmentOverlap);
    const auto weights = StemDsp::makeTransitionWeight (segmentSamples);

    StemDsp::OverlapAccumulator accumulator;
    accumulator.prepare (modelSources, modelChannels, outFrames);
    StemDsp::StemStft transform;
    transform.prepare (transformSize, transformHop);

    juce::AudioBuffer<float> chunk (modelChannels, segmentSamples);
    juce::AudioBuffer<float> segmentOutput (modelChannels, segmentSamples);
    std::array<StemDsp::StemSpectrum, modelChannels> spectra;
    std::vector<float> inverseOutput;
    // These pointers reach into mix and hold only until it is replaced after the loop.
    const float* mixChannels[modelChannels] = { mix.getReadPointer (0), mix.getReadPointer (1) };
    const auto numSegments = (juce::int64) plan.starts.size();

    for (juce::int64 i = 0; i < numSegments; ++i)
    {
        if (cancelled())
            return false;

        const auto start = plan.starts[(size_t) i];
        // The last segment may run past the end: with 100000 frames, segments of 40000 and a start
        // of 90000, only 10000 samples are valid. The same count goes to the padding, the trim and
        // the accumulator, so that they agree on which samples are real.
        const auto valid = std::min (outFrames - start, segmentSamples);
        const auto trim = StemDsp::centerTrimOffset (segmentSamples, valid);

        StemDsp::extractPaddedChunk (mixChannels, modelChannels, outFrames, start, valid, segmentSamples, chunk);

        int transformFrames = 0;
        for (int c = 0; c < modelChannels; ++c)
            transform.forward (chunk.getReadPointer (c), segmentSamples, spectra[(size_t) c], transformFrames);

        // Lays the waveform out channel after channel: the second channel starts at
        // segmentSamples. spectra holds this segment's input only until consume runs, so the
        // inference has to call fill first.
        const auto fill = [&] (float* spectralInput, float* waveformInput)
        {
            for (int c = 0; c < modelChannels; ++c)
                std::copy_n (chunk.getReadPointer (c), segmentSamples, waveformInput + (size_t) c * (size_t) segmentSamples);

            StemDsp::packCac (spectra.data(), modelChannels, frequencyBins, frames, spectralInput);
        };

        // Each source's segment is its spectral branch transformed back plus its waveform branch.
        const auto consume = [&] (const float* spectralOutput, const float* waveformOutput)
        {
            for (int s = 0; s < modelSources; ++s)
            {
                // Overwrites the input spectra, which serve as scratch space from here on. Source
                // 2, for example, starts 2 * spectralBlock floats into the output.
                StemDsp::unpackCac (spectralOutput + (size_t) s * spectralBlock, modelChannels, frequencyBins, frames, spectra.data());

                for (int c = 0; c < modelChannels; ++c)
                {
                    transform.inverse (spectra[(size_t) c].data(), frames, segmentSamples, inverseOutput);

                    // Waveforms are ordered by source, then channel: source 3, channel 1 is block
                    // 3 * 2 + 1 = 7.
                    const auto* waveform = waveformOutput + (size_t) (s * modelChannels + c) * (size_t) segmentSamples;
                    auto* output = segmentOutput.getWritePointer (c);
                    for (int k = 0; k < segmentSamples; ++k)
                        output[k] = inverseOutput[(size_t) k] + waveform[k];
                }

                // segmentOutput is reused for the next source, so it has to be added before the
                // loop goes on.
                accumulator.addSegment (s, segmentOutput, trim, weights, start, valid);
            }
        };

        if (! inference->runSegment (fill, consume, error))
            return false;

        // Added once per segment, outside the source loop, because the four sources share the same
        // weights. It follows a successful run, so weights and audio cover the same segments.
        accumulator.addWeight (weights, start, valid);
        // Integer division after the multiplication: four segments report 31, 52, 73 and 95.
        progress ((int) (10 + 85 * (i + 1) / numSegments));
    }

    // The normalised mix is not needed any more; the stems take its place.
    mix = juce::AudioBuffer<float>();

    sources.clear();
    sources.resize ((size_t) modelSources);
    for (int s = 0; s < modelSources; ++s)
    {
        accumulator.finalize (s, sources[(size_t) s]);
        StemDsp::denormalizeInPlace (sources[(size_t) s], normalization);
    }

    progress (98);
    return true;
}

// Maps the model's order to named stems by moving the buffers, so sources must hold all four and
// is spent afterwards. JobThread accepts the stems only at this sample rate, with two channels and
// the expected length.
void DemucsOpenVinoBackend::assignSamplerStems (std::vector<juce::AudioBuffer<float>>& sources,
                                                StemSeparationResult& result)
{
    result.vocals = std::move (sources[(size_t) modelVocals]);
    result.drums = std::move (sources[(size_t) modelDrums]);
    result.bass = std::move (sources[(size_t) modelBass]);
    result.other = std::move (sources[(size_t) modelOther]);
    result.sampleRate = modelSampleRate;
}
}
