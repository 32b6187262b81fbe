#include "audio/StretchFft.h"

#include "audio/FftwPlanner.h"
#include "audio/WrittenPages.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
constexpr double fullTurn = 6.283185307179586476925286766559;   // 2 pi, in radians

// Modified Bessel function of order 0 by its power series; the sum stops before the first term
// that is no longer above 1e-4 (absolute), which is plenty for a window stored as float.
double besselI0 (double z)
{
    const double quarterZ2 = z * z / 4.0;
    double sum = 1.0;
    double term = 1.0;

    for (int k = 1;; ++k)
    {
        term *= quarterZ2 / (double (k) * double (k));
        if (! (term > 0.0001))
            break;
        sum += term;
    }

    return sum;
}

// The even and odd samples' transforms A and B at band k, from the packed transform's values at k
// and j = half - 1 - k (A[j] and B[j] are their conjugates up to sign).
struct EvenOdd
{
    float ar, ai, br, bi;

    static EvenOdd of (const float* y, int k, int j) noexcept
    {
        const float zkr = y[2 * k], zki = y[2 * k + 1];
        const float zjr = y[2 * j], zji = y[2 * j + 1];
        return { 0.5f * (zkr + zjr), 0.5f * (zki - zji), 0.5f * (zki + zji), -0.5f * (zkr - zjr) };
    }
};
}

StretchFft::StretchFft()
{
    setSize (1, 1);
}

int StretchFft::transformSizeFor (int blockSamples) noexcept
{
    int n = (std::max (blockSamples, 1) + 1) / 2;
    int p = 1;

    while (n >= 32)
    {
        n = (n - 1) / 2 + 1;
        p *= 2;
    }

    static constexpr int smoothSizes[] = { 1, 2, 3, 4, 6, 8, 9, 12, 16, 18, 24, 32 };
    for (auto size : smoothSizes)
    {
        if (size >= n)
        {
            n = size;
            break;
        }
    }

    return 2 * p * n;
}

void StretchFft::setSize (int newBlockSamples, int newIntervalSamples)
{
    blockSamples = std::max (1, newBlockSamples);
    intervalSamples = std::max (1, newIntervalSamples);
    fftSize = transformSizeFor (blockSamples);
    offset = blockSamples / 2;

    computeWindow();

    const int half = fftSize / 2;
    forwardPlan = FftwPlanner::complexTransform (half, FFTW_FORWARD);
    inversePlan = FftwPlanner::complexTransform (half, FFTW_BACKWARD);

    packRe.resize ((size_t) half);
    packIm.resize ((size_t) half);
    halfRe.resize ((size_t) half);
    halfIm.resize ((size_t) half);

    for (int m = 0; m < half; ++m)
    {
        const double a = -fullTurn * m / fftSize;
        packRe[(size_t) m] = (float) std::cos (a);
        packIm[(size_t) m] = (float) std::sin (a);

        const double h = -fullTurn * (m + 0.5) / fftSize;
        halfRe[(size_t) m] = (float) std::cos (h);
        halfIm[(size_t) m] = (float) std::sin (h);
    }

    packed = allocateAligned (fftSize);
    transformed = allocateAligned (fftSize);
    timeScratch.assign ((size_t) fftSize, 0.0f);
}

void StretchFft::AlignedFree::operator() (float* data) const noexcept
{
    fftwf_free (data);
}

StretchFft::AlignedFloats StretchFft::allocateAligned (int count)
{
    AlignedFloats data (fftwf_alloc_real ((size_t) count));
    if (data == nullptr)
        throw std::bad_alloc();
    WrittenPages::clear (data.get(), (size_t) count);
    return data;
}

void StretchFft::computeWindow()
{
    // Kaiser window whose bandwidth follows the overlap, in double precision.
    const double overlap = double (blockSamples) / intervalSamples;
    double bandwidth = overlap + 8.0 / ((overlap + 3.0) * (overlap + 3.0))
                       + 0.25 * std::max (0.0, 3.0 - overlap);
    bandwidth = std::max (2.0, bandwidth);
    const double beta = 3.14159265358979323846 * std::sqrt (bandwidth * bandwidth / 4.0 - 1.0);
    const double norm = besselI0 (beta);

    window.assign ((size_t) fftSize, 0.0f);
    for (int i = 0; i < blockSamples; ++i)
    {
        const double x = (2.0 * i + 1.0) / blockSamples - 1.0;
        window[(size_t) i] = (float) (besselI0 (beta * std::sqrt (1.0 - x * x)) / norm);
    }

    // Scale each residue class of the hop so that the squared windows of all hops overlapping a
    // sample sum to one: analysis then synthesis with the same window reconstructs exactly.
    for (int j = 0; j < intervalSamples && j < blockSamples; ++j)
    {
        double sum = 0.0;
        for (int i = j; i < blockSamples; i += intervalSamples)
            sum += (double) (window[(size_t) i] * window[(size_t) i]);

        const double scale = sum > 0.0 ? 1.0 / std::sqrt (sum) : 0.0;
        for (int i = j; i < blockSamples; i += intervalSamples)
            window[(size_t) i] = (float) (window[(size_t) i] * scale);
    }

    synthesisWindow.resize ((size_t) fftSize);
    for (int i = 0; i < fftSize; ++i)
        synthesisWindow[(size_t) i] = window[(size_t) i] / (float) fftSize;
}

void StretchFft::forward (const float* input, Complex* spectrum) noexcept
{
    forward (input, spectrum, getBands());
}

void StretchFft::forward (const float* input, Complex* spectrum, int lowBands) noexcept
{
    const int half = fftSize / 2;
    float* __restrict z = packed.get();
    const float* __restrict pr = packRe.data();
    const float* __restrict pi = packIm.data();

    // Pack even and odd samples as one complex sequence, pre-rotated by e^(-2 pi i m / N) so that
    // its plain transform lands on the half bins.
    for (int m = 0; m < half; ++m)
    {
        const float xr = input[2 * m], xi = input[2 * m + 1];
        z[2 * m] = xr * pr[m] - xi * pi[m];
        z[2 * m + 1] = xr * pi[m] + xi * pr[m];
    }

    fftwf_execute_dft (forwardPlan, reinterpret_cast<fftwf_complex*> (packed.get()),
                       reinterpret_cast<fftwf_complex*> (transformed.get()));

    // Separate the even and odd parts (A, B) and join them: X[k] = A[k] + w_k B[k]. Bands k and
    // j = half - 1 - k read the same two values, and their A and B differ only in sign, so each
    // pair is done at once.
    const float* __restrict y = transformed.get();
    const float* __restrict hr = halfRe.data();
    const float* __restrict hi = halfIm.data();
    auto* __restrict out = reinterpret_cast<float*> (spectrum);

    // Fewer bands than the pairs: each band alone, in the same arithmetic.
    if (lowBands < (half + 1) / 2)
    {
        for (int k = 0; k < lowBands; ++k)
        {
            const auto [ar, ai, br, bi] = EvenOdd::of (y, k, half - 1 - k);
            out[2 * k] = ar + (br * hr[k] - bi * hi[k]);
            out[2 * k + 1] = ai + (br * hi[k] + bi * hr[k]);
        }
        return;
    }

    for (int k = 0; k < (half + 1) / 2; ++k)
    {
        const int j = half - 1 - k;
        const auto [ar, ai, br, bi] = EvenOdd::of (y, k, j);
        out[2 * k] = ar + (br * hr[k] - bi * hi[k]);
        out[2 * k + 1] = ai + (br * hi[k] + bi * hr[k]);
        out[2 * j] = ar + (br * hr[j] + bi * hi[j]);
        out[2 * j + 1] = -ai + (br * hi[j] - bi * hr[j]);
    }
}

void StretchFft::inverse (const Complex* spectrum, float* output) noexcept
{
    inverse (spectrum, output, getBands());
}

void StretchFft::inverse (const Complex* spectrum, float* output, int lowBands) noexcept
{
    const int half = fftSize / 2;
    const auto* __restrict in = reinterpret_cast<const float*> (spectrum);
    float* __restrict z = packed.get();
    const float* __restrict hr = halfRe.data();
    const float* __restrict hi = halfIm.data();

    // Mirror of forward: rebuild 2A and 2B from the half spectrum and pack them as 2A + i 2B,
    // bands k and j = half - 1 - k at once.
    const auto packPair = [&] (int k, float ykr, float yki, float yjr, float yji)
    {
        const int j = half - 1 - k;
        const float ar = ykr + yjr, ai = yki - yji;
        const float dr = ykr - yjr, di = yki + yji;
        const float br = dr * hr[k] + di * hi[k], bi = di * hr[k] - dr * hi[k];
        const float bjr = di * hi[j] - dr * hr[j], bji = di * hr[j] + dr * hi[j];

        z[2 * k] = ar - bi;
        z[2 * k + 1] = ai + br;
        z[2 * j] = ar - bji;
        z[2 * j + 1] = -ai + bjr;
    };

    const int pairs = (half + 1) / 2;
    if (lowBands <= half / 2)
    {
        // Every upper band of a pair is 0, and so are both bands of the pairs beyond lowBands.
        for (int k = 0; k < lowBands; ++k)
            packPair (k, in[2 * k], in[2 * k + 1], 0.0f, 0.0f);
        std::fill (z + 2 * lowBands, z + 2 * (half - lowBands), 0.0f);
    }
    else if (lowBands >= half)
    {
        for (int k = 0; k < pairs; ++k)
        {
            const int j = half - 1 - k;
            packPair (k, in[2 * k], in[2 * k + 1], in[2 * j], in[2 * j + 1]);
        }
    }
    else
    {
        for (int k = 0; k < pairs; ++k)
        {
            const int j = half - 1 - k;
            const bool upperIn = j < lowBands;
            packPair (k, in[2 * k], in[2 * k + 1], upperIn ? in[2 * j] : 0.0f, upperIn ? in[2 * j + 1] : 0.0f);
        }
    }

    fftwf_execute_dft (inversePlan, reinterpret_cast<fftwf_complex*> (packed.get()),
                       reinterpret_cast<fftwf_complex*> (transformed.get()));

    const float* __restrict y = transformed.get();
    const float* __restrict pr = packRe.data();
    const float* __restrict pi = packIm.data();

    for (int m = 0; m < half; ++m)
    {
        const float zr = y[2 * m], zi = y[2 * m + 1];
        output[2 * m] = zr * pr[m] + zi * pi[m];
        output[2 * m + 1] = zi * pr[m] - zr * pi[m];
    }
}

void StretchFft::analyse (const float* block, Complex* spectrum) noexcept
{
    analyse (block, spectrum, getBands());
}

void StretchFft::analyse (const float* block, Complex* spectrum, int lowBands) noexcept
{
    // Rotate so that the block centre is sample 0: the first half wraps to the end, negated,
    // which keeps the half-bin phases referenced to the centre.
    float* t = timeScratch.data();
    const float* w = window.data();
    const int h = offset;

    for (int i = h; i < fftSize; ++i)
        t[i - h] = i < blockSamples ? block[i] * w[i] : 0.0f;
    for (int i = 0; i < h; ++i)
        t[i + fftSize - h] = -block[i] * w[i];

    forward (t, spectrum, lowBands);
}

void StretchFft::synthesise (const Complex* spectrum, float* out) noexcept
{
    synthesise (spectrum, out, getBands());
}

void StretchFft::synthesise (const Complex* spectrum, float* out, int lowBands) noexcept
{
    float* y = timeScratch.data();
    inverse (spectrum, y, lowBands);

    const float* w = synthesisWindow.data();
    const int h = offset;

    for (int i = 0; i < h; ++i)
        out[i] = -y[i + fftSize - h] * w[i];
    for (int i = h; i < blockSamples; ++i)
        out[i] = y[i - h] * w[i];
}
