#include "StemStft.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <stdexcept>

namespace StemDsp
{
namespace
{
    // FFTW's planner is not thread-safe; running a plan on arrays of its own is.
    std::mutex& plannerMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    // Frames transformed together, so that the bin-major spectrum is written and read a cache
    // line at a time rather than one value per line.
    constexpr int blockFrames = 8;
}

// The real-to-complex and complex-to-real plans of one size and their aligned arrays: one real
// frame and blockFrames rows of nfft / 2 + 1 bins, each row padded to 64 bytes so that every row
// has the alignment the plans were made for.
struct StemStft::Plans
{
    explicit Plans (int size)
        : rowStride (((size / 2 + 1) + 7) / 8 * 8),
          realFrame (fftwf_alloc_real ((size_t) size)),
          rows (fftwf_alloc_complex ((size_t) (rowStride * blockFrames)))
    {
        if (realFrame == nullptr || rows == nullptr)
        {
            release();
            throw std::bad_alloc();
        }

        const std::lock_guard<std::mutex> lock (plannerMutex());
        forwardPlan = fftwf_plan_dft_r2c_1d (size, realFrame, rows, FFTW_MEASURE | FFTW_PRESERVE_INPUT);
        inversePlan = fftwf_plan_dft_c2r_1d (size, rows, realFrame, FFTW_MEASURE | FFTW_DESTROY_INPUT);

        if (forwardPlan == nullptr || inversePlan == nullptr)
        {
            releasePlans();
            release();
            throw std::runtime_error ("FFTW could not plan the spectrogram transform");
        }
    }

    ~Plans()
    {
        {
            const std::lock_guard<std::mutex> lock (plannerMutex());
            releasePlans();
        }
        release();
    }

    fftwf_complex* row (int index) noexcept { return rows + (size_t) index * (size_t) rowStride; }

    void releasePlans() noexcept
    {
        if (forwardPlan != nullptr)
            fftwf_destroy_plan (forwardPlan);
        if (inversePlan != nullptr)
            fftwf_destroy_plan (inversePlan);
        forwardPlan = inversePlan = nullptr;
    }

    void release() noexcept
    {
        fftwf_free (rows);
        fftwf_free (realFrame);
        rows = nullptr;
        realFrame = nullptr;
    }

    const int rowStride;
    float* realFrame = nullptr;
    fftwf_complex* rows = nullptr;
    fftwf_plan forwardPlan = nullptr;
    fftwf_plan inversePlan = nullptr;

    Plans (const Plans&) = delete;
    Plans& operator= (const Plans&) = delete;
};

StemStft::StemStft() = default;
StemStft::~StemStft() = default;

int StemStft::framesForLength (int length, int hopLength) noexcept
{
    return (length + hopLength - 1) / hopLength;
}

void StemStft::prepare (int newNfft, int newHop)
{
    if (newNfft < 4 || (newNfft & (newNfft - 1)) != 0 || newHop < 1)
        throw std::invalid_argument ("the spectrogram transform needs a power-of-two size and a positive hop");

    plans.reset();
    plans = std::make_unique<Plans> (newNfft);
    nfft = newNfft;
    hop = newHop;
    windowSquareFrames = -1;

    window.resize ((size_t) nfft);
    for (int k = 0; k < nfft; ++k)
        window[(size_t) k] = 0.5f * (1.0f - std::cos ((float) k * 6.2831855f / (float) nfft));
}

void StemStft::forward (const float* samples, int length, StemSpectrum& spectrum, int& frames)
{
    const auto bins = nfft / 2;
    const auto pad = (hop / 2) * 3;
    frames = framesForLength (length, hop);

    // Both pads are at least pad, so neither call can be refused.
    reflectPadDemucs (samples, length, pad, hop * frames + pad - length, reflectPadded);
    reflectPadDemucs (reflectPadded.data(), (int) reflectPadded.size(), nfft / 2, nfft / 2, centrePadded);

    spectrum.resize ((size_t) bins * (size_t) frames);
    const auto scale = 1.0f / std::sqrt ((float) nfft);
    auto* out = spectrum.data();

    for (int first = 0; first < frames; first += blockFrames)
    {
        const auto count = std::min (blockFrames, frames - first);

        // The first two frames of the centred transform are not kept.
        for (int j = 0; j < count; ++j)
        {
            const auto* frame = centrePadded.data() + (size_t) (first + j + 2) * (size_t) hop;
            for (int k = 0; k < nfft; ++k)
                plans->realFrame[k] = frame[k] * window[(size_t) k];

            fftwf_execute_dft_r2c (plans->forwardPlan, plans->realFrame, plans->row (j));
        }

        for (int b = 0; b < bins; ++b)
        {
            auto* destination = out + (size_t) b * (size_t) frames + (size_t) first;
            for (int j = 0; j < count; ++j)
            {
                const auto& value = plans->row (j)[b];
                destination[j] = { value[0] * scale, value[1] * scale };
            }
        }
    }
}

void StemStft::computeWindowSquareSum (int frames)
{
    if (windowSquareFrames == frames)
        return;

    // Two empty frame positions on each side count too, which is why the ends come back scaled down.
    windowSquareSum.assign ((size_t) (nfft + hop * (frames + 3)), 0.0f);
    for (int j = 0; j < frames + 4; ++j)
    {
        auto* sum = windowSquareSum.data() + (size_t) j * (size_t) hop;
        for (int k = 0; k < nfft; ++k)
            sum[k] += window[(size_t) k] * window[(size_t) k];
    }

    windowSquareFrames = frames;
}

void StemStft::inverse (const std::complex<float>* spectrum, int frames, int length, std::vector<float>& out)
{
    const auto bins = nfft / 2;
    const auto pad = (hop / 2) * 3;
    computeWindowSquareSum (frames);
    overlapSum.assign (windowSquareSum.size(), 0.0f);

    // The complex-to-real transform sums bins 1 ... N/2 - 1 twice (their mirror images) and takes
    // the real parts of bins 0 and N/2, which is the inverse of a spectrum extended by symmetry;
    // 1 / sqrt (N) undoes the forward normalisation.
    const auto scale = 1.0f / std::sqrt ((float) nfft);

    for (int first = 0; first < frames; first += blockFrames)
    {
        const auto count = std::min (blockFrames, frames - first);

        for (int b = 0; b < bins; ++b)
        {
            const auto* source = spectrum + (size_t) b * (size_t) frames + (size_t) first;
            for (int j = 0; j < count; ++j)
            {
                auto& value = plans->row (j)[b];
                value[0] = source[j].real();
                value[1] = source[j].imag();
            }
        }

        for (int j = 0; j < count; ++j)
        {
            auto& nyquist = plans->row (j)[bins];
            nyquist[0] = nyquist[1] = 0.0f;

            fftwf_execute_dft_c2r (plans->inversePlan, plans->row (j), plans->realFrame);

            auto* sum = overlapSum.data() + (size_t) (first + j + 2) * (size_t) hop;
            const auto* frame = plans->realFrame;
            for (int k = 0; k < nfft; ++k)
                sum[k] += frame[k] * scale * window[(size_t) k];
        }
    }

    out.resize ((size_t) std::max (length, 0));
    const auto offset = (size_t) (pad + nfft / 2);
    for (size_t k = 0; k < out.size(); ++k)
    {
        const auto weight = windowSquareSum[offset + k];
        out[k] = weight > 1.0e-11f ? overlapSum[offset + k] / weight : overlapSum[offset + k];
    }
}

bool reflectPadDemucs (const float* samples, int length, int left, int right, std::vector<float>& out)
{
    out.clear();

    if (left < 0 || right < 0 || length < 0 || (length == 0 && (left == 0 || right == 0)))
        return false;

    // A signal no longer than the larger pad is extended with zeros (right first) until it is one
    // sample longer, so that the mirror never runs past it.
    const auto longest = std::max (left, right);
    const auto extra = length <= longest ? longest - length + 1 : 0;
    const auto extraRight = std::min (right, extra);
    const auto extraLeft = extra - extraRight;
    const auto innerLeft = left - extraLeft;
    const auto innerRight = right - extraRight;
    const auto extended = length + extra;

    // The extended signal, read in place of a zero-extended copy.
    const auto at = [&] (int index) { return index >= extraLeft && index < extraLeft + length ? samples[index - extraLeft] : 0.0f; };

    out.resize ((size_t) length + (size_t) left + (size_t) right);
    auto* destination = out.data();

    for (int i = 0; i < innerLeft; ++i)
        *destination++ = at (innerLeft - i);

    std::fill_n (destination, extraLeft, 0.0f);
    destination = std::copy_n (samples, length, destination + extraLeft);
    destination = std::fill_n (destination, extraRight, 0.0f);

    for (int i = 0; i < innerRight; ++i)
        *destination++ = at (extended - 2 - i);

    return true;
}

void packCac (const StemSpectrum* spectra, int channels, int bins, int frames, float* destination)
{
    const auto plane = (size_t) bins * (size_t) frames;
    if (channels < 1 || plane == 0)
        return;

    for (int c = 0; c < channels; ++c)
    {
        const auto* values = spectra[c].data();
        auto* real = destination + (size_t) (2 * c) * plane;
        auto* imaginary = real + plane;

        for (size_t m = 0; m < plane; ++m)
        {
            real[m] = values[m].real();
            imaginary[m] = values[m].imag();
        }
    }
}

void packCac (const StemSpectrum* spectra, int channels, int bins, int frames, std::vector<float>& destination)
{
    destination.resize ((size_t) std::max (channels, 0) * 2 * (size_t) bins * (size_t) frames);
    packCac (spectra, channels, bins, frames, destination.data());
}

void unpackCac (const float* source, int channels, int bins, int frames, StemSpectrum* spectra)
{
    const auto plane = (size_t) bins * (size_t) frames;

    for (int c = 0; c < channels; ++c)
    {
        const auto* real = source + (size_t) (2 * c) * plane;
        const auto* imaginary = real + plane;
        auto& spectrum = spectra[c];
        spectrum.resize (plane);

        for (size_t m = 0; m < plane; ++m)
            spectrum[m] = { real[m], imaginary[m] };
    }
}
}
