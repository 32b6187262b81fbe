#include "StemTestModel.h"

#include "stem_helper/StemStft.h"

namespace StemTesting
{
void referenceModel (const float* spectralIn, const float* waveformIn, float* spectralOut, float* waveformOut,
                     int segmentSamples, int frames)
{
    const auto plane = (size_t) modelBins * (size_t) frames;
    const auto length = (size_t) segmentSamples;

    for (int s = 0; s < modelSources; ++s)
    {
        for (int c = 0; c < modelChannels; ++c)
        {
            const auto other = 1 - c;
            for (int part = 0; part < 2; ++part)
            {
                const auto* in = spectralIn + (size_t) (2 * other + part) * plane;
                // Output planes run by source, then channel, then part: source 1, channel 0, part
                // 1 is plane 4 + 0 + 1 = 5, filled from input plane 3.
                auto* out = spectralOut + (size_t) (s * 2 * modelChannels + 2 * c + part) * plane;
                for (int b = 0; b < modelBins; ++b)
                    for (int t = 0; t < frames; ++t)
                    {
                        // The gain changes with source, bin and frame, so a misplaced value shows:
                        // s = 1, b = 2, t = 3 gives 0.2 + 0.05 * (12 % 7) = 0.45.
                        const auto gain = 0.1f * (float) (s + 1) + 0.05f * (float) ((b + 3 * t + s) % 7);
                        out[(size_t) b * (size_t) frames + (size_t) t] = gain * in[(size_t) b * (size_t) frames + (size_t) t];
                    }
            }

            const auto* in = waveformIn + (size_t) other * length;
            auto* out = waveformOut + (size_t) (s * modelChannels + c) * length;
            for (int k = 0; k < segmentSamples; ++k)
                out[k] = 0.05f * (float) (s + 1) * in[k] * (k < segmentSamples / 2 ? 1.0f : -0.5f);
        }
    }
}

ModelFunction bandSplitModel (int bassTop, int otherTop, int vocalsTop)
{
    // Model source order: drums, bass, other, vocals. Drums take what lies above the vocals' band.
    return [=] (const float* spectralIn, const float*, float* spectralOut, float* waveformOut, int segmentSamples, int frames)
    {
        const auto plane = (size_t) modelBins * (size_t) frames;
        // The tops are exclusive and tested from the lowest up, so they must ascend: with 10, 50
        // and 200, bin 9 is bass, bin 10 other, bin 199 vocals and bin 200 drums.
        const auto sourceOf = [&] (int bin) { return bin < bassTop ? 1 : bin < otherTop ? 2 : bin < vocalsTop ? 3 : 0; };

        for (int s = 0; s < modelSources; ++s)
            for (int p = 0; p < 2 * modelChannels; ++p)
            {
                const auto* in = spectralIn + (size_t) p * plane;
                auto* out = spectralOut + (size_t) (s * 2 * modelChannels + p) * plane;
                for (int b = 0; b < modelBins; ++b)
                    for (int t = 0; t < frames; ++t)
                        out[(size_t) b * (size_t) frames + (size_t) t] = sourceOf (b) == s ? in[(size_t) b * (size_t) frames + (size_t) t] : 0.0f;
            }

        std::fill (waveformOut, waveformOut + (size_t) modelSources * modelChannels * (size_t) segmentSamples, 0.0f);
    };
}

ModelFunctionInference::ModelFunctionInference (int samples, ModelFunction function)
    : segmentSamples (samples),
      frames (StemDsp::StemStft::framesForLength (samples, 1024)),
      model (std::move (function))
{
}

bool ModelFunctionInference::ensureLoaded (juce::String& error)
{
    if (loadError.isNotEmpty())
    {
        error = loadError;
        return false;
    }

    const auto spectral = (size_t) 2 * modelChannels * modelBins * (size_t) frames;
    const auto waveform = (size_t) modelChannels * (size_t) segmentSamples;
    spectralIn.assign (spectral, 0.0f);
    waveformIn.assign (waveform, 0.0f);
    spectralOut.assign (spectral * modelSources, 0.0f);
    waveformOut.assign (waveform * modelSources, 0.0f);
    return true;
}

bool ModelFunctionInference::runSegment (const Fill& fill, const Consume& consume, juce::String& error)
{
    // The counter moves on even for the failing call, so failingSegment = 2 fails the third call
    // alone and a later call runs again. The failing call reaches neither fill nor consume. The
    // default -1 never matches a count that starts at 0.
    if (segmentsRun++ == failingSegment)
    {
        error = "ov_infer_request_infer failed";
        return false;
    }

    fill (spectralIn.data(), waveformIn.data());
    model (spectralIn.data(), waveformIn.data(), spectralOut.data(), waveformOut.data(), segmentSamples, frames);
    consume (spectralOut.data(), waveformOut.data());
    return true;
}
}
