#include "audio/StretchFft.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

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

// x times the twiddle w, conjugated for the inverse, in the passes' order of operations.
struct Twiddled
{
    float re, im;
};

template <bool isInverse>
inline Twiddled twiddled (float xr, float xi, float wr, float wi) noexcept
{
    const float sign = isInverse ? -1.0f : 1.0f;
    return { xr * wr - xi * wi * sign, xr * wi * sign + xi * wr };
}

// The butterflies of one group of a pass. The rows of a group never overlap each other or the
// twiddles; saying so (restrict) lets the compiler vectorise the loops, with the same operations
// on every element, so the results stay bit for bit those of the scalar loops.
template <bool isInverse>
inline void butterflies2 (int m, float* __restrict r0, float* __restrict i0, float* __restrict r1, float* __restrict i1,
                          const float* __restrict wr, const float* __restrict wi) noexcept
{
    for (int j = 0; j < m; ++j)
    {
        const auto [tr, ti] = twiddled<isInverse> (r1[j], i1[j], wr[j], wi[j]);
        const float ar = r0[j], ai = i0[j];
        r0[j] = ar + tr;
        i0[j] = ai + ti;
        r1[j] = ar - tr;
        i1[j] = ai - ti;
    }
}

template <bool isInverse>
inline void butterflies3 (int m, float* __restrict r0, float* __restrict i0, float* __restrict r1, float* __restrict i1,
                          float* __restrict r2, float* __restrict i2,
                          const float* __restrict w1r, const float* __restrict w1i,
                          const float* __restrict w2r, const float* __restrict w2i) noexcept
{
    // Forward: e^(-2 pi i / 3) = -0.5 - i 0.8660254; the inverse flips the sine.
    const float sine = isInverse ? 0.8660254f : -0.8660254f;

    for (int j = 0; j < m; ++j)
    {
        const float ar = r0[j], ai = i0[j];
        const auto [br, bi] = twiddled<isInverse> (r1[j], i1[j], w1r[j], w1i[j]);
        const auto [cr, ci] = twiddled<isInverse> (r2[j], i2[j], w2r[j], w2i[j]);

        const float sr = br + cr, si = bi + ci;
        const float dr = br - cr, di = bi - ci;
        const float mr = ar - 0.5f * sr, mi = ai - 0.5f * si;
        // i x sine x d
        const float er = -sine * di, ei = sine * dr;

        r0[j] = ar + sr;
        i0[j] = ai + si;
        r1[j] = mr + er;
        i1[j] = mi + ei;
        r2[j] = mr - er;
        i2[j] = mi - ei;
    }
}

template <bool isInverse>
inline void butterflies4 (int m, float* __restrict r0, float* __restrict i0, float* __restrict r1, float* __restrict i1,
                          float* __restrict r2, float* __restrict i2, float* __restrict r3, float* __restrict i3,
                          const float* __restrict w1r, const float* __restrict w1i,
                          const float* __restrict w2r, const float* __restrict w2i,
                          const float* __restrict w3r, const float* __restrict w3i) noexcept
{
    const float sign = isInverse ? -1.0f : 1.0f;

    for (int j = 0; j < m; ++j)
    {
        const float ar = r0[j], ai = i0[j];
        const auto [br, bi] = twiddled<isInverse> (r1[j], i1[j], w1r[j], w1i[j]);
        const auto [cr, ci] = twiddled<isInverse> (r2[j], i2[j], w2r[j], w2i[j]);
        const auto [dr, di] = twiddled<isInverse> (r3[j], i3[j], w3r[j], w3i[j]);

        const float t0r = ar + cr, t0i = ai + ci;
        const float t1r = ar - cr, t1i = ai - ci;
        const float t2r = br + dr, t2i = bi + di;
        const float t3r = br - dr, t3i = bi - di;

        r0[j] = t0r + t2r;
        i0[j] = t0i + t2i;
        r2[j] = t0r - t2r;
        i2[j] = t0i - t2i;
        r1[j] = t1r + sign * t3i;
        i1[j] = t1i - sign * t3r;
        r3[j] = t1r - sign * t3i;
        i3[j] = t1i + sign * t3r;
    }
}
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
    planComplexTransform (fftSize / 2);

    const int half = fftSize / 2;
    packRe.resize ((size_t) half);
    packIm.resize ((size_t) half);
    halfRe.resize ((size_t) half);
    halfIm.resize ((size_t) half);

    for (int m = 0; m < half; ++m)
    {
        const double a = -twoPi * m / fftSize;
        packRe[(size_t) m] = (float) std::cos (a);
        packIm[(size_t) m] = (float) std::sin (a);

        const double h = -twoPi * (m + 0.5) / fftSize;
        halfRe[(size_t) m] = (float) std::cos (h);
        halfIm[(size_t) m] = (float) std::sin (h);
    }

    scratchRe.assign ((size_t) half, 0.0f);
    scratchIm.assign ((size_t) half, 0.0f);
    timeScratch.assign ((size_t) fftSize, 0.0f);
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

void StretchFft::planComplexTransform (int size)
{
    // Factor by trial divisors; pairs of twos become radix-4 passes. A leftover two goes first,
    // where its sub-transforms have length 1 and need no twiddles.
    std::vector<int> factors;
    int remaining = size;
    for (int divisor = 2; remaining > 1;)
    {
        if (divisor * divisor > remaining)
        {
            factors.push_back (remaining);
            break;
        }
        if (remaining % divisor == 0)
        {
            factors.push_back (divisor);
            remaining /= divisor;
        }
        else
        {
            ++divisor;
        }
    }

    const auto twos = (int) std::count (factors.begin(), factors.end(), 2);
    std::vector<int> radices;
    if (twos % 2 == 1)
        radices.push_back (2);
    for (int i = 0; i < twos / 2; ++i)
        radices.push_back (4);
    for (auto f : factors)
        if (f != 2)
            radices.push_back (f);

    passes.clear();
    twiddleRe.clear();
    twiddleIm.clear();
    permutation.assign (1, 0);

    int subLength = 1;
    for (auto radix : radices)
    {
        // The last pass splits the input by its radix first, so each pass wraps the permutation
        // of the passes before it.
        std::vector<int> next ((size_t) (subLength * radix));
        for (int q = 0; q < radix; ++q)
            for (int i = 0; i < subLength; ++i)
                next[(size_t) (q * subLength + i)] = q + radix * permutation[(size_t) i];
        permutation.swap (next);

        Pass pass { radix, subLength, (int) twiddleRe.size() };
        for (int q = 1; q < radix; ++q)
        {
            for (int j = 0; j < subLength; ++j)
            {
                const double a = -twoPi * double (q) * double (j) / double (radix * subLength);
                twiddleRe.push_back ((float) std::cos (a));
                twiddleIm.push_back ((float) std::sin (a));
            }
        }

        passes.push_back (pass);
        subLength *= radix;
    }
}

template <bool isInverse>
void StretchFft::radix2Pass (const Pass& pass) noexcept
{
    const int m = pass.subLength;
    const int half = fftSize / 2;
    float* re = scratchRe.data();
    float* im = scratchIm.data();
    const float* wr = twiddleRe.data() + pass.twiddleOffset;
    const float* wi = twiddleIm.data() + pass.twiddleOffset;

    for (int base = 0; base < half; base += 2 * m)
        butterflies2<isInverse> (m, re + base, im + base, re + base + m, im + base + m, wr, wi);
}

template <bool isInverse>
void StretchFft::radix3Pass (const Pass& pass) noexcept
{
    const int m = pass.subLength;
    const int half = fftSize / 2;
    float* re = scratchRe.data();
    float* im = scratchIm.data();
    const float* w1r = twiddleRe.data() + pass.twiddleOffset;
    const float* w1i = twiddleIm.data() + pass.twiddleOffset;

    for (int base = 0; base < half; base += 3 * m)
        butterflies3<isInverse> (m, re + base, im + base, re + base + m, im + base + m, re + base + 2 * m,
                                 im + base + 2 * m, w1r, w1i, w1r + m, w1i + m);
}

template <bool isInverse>
void StretchFft::radix4Pass (const Pass& pass) noexcept
{
    const int m = pass.subLength;
    const int half = fftSize / 2;
    float* re = scratchRe.data();
    float* im = scratchIm.data();
    const float sign = isInverse ? -1.0f : 1.0f;

    if (m == 1)
    {
        for (int base = 0; base < half; base += 4)
        {
            float* r = re + base;
            float* i = im + base;
            const float t0r = r[0] + r[2], t0i = i[0] + i[2];
            const float t1r = r[0] - r[2], t1i = i[0] - i[2];
            const float t2r = r[1] + r[3], t2i = i[1] + i[3];
            const float t3r = r[1] - r[3], t3i = i[1] - i[3];
            // Forward: y1 = t1 - i t3, y3 = t1 + i t3; the inverse swaps them.
            r[0] = t0r + t2r;
            i[0] = t0i + t2i;
            r[2] = t0r - t2r;
            i[2] = t0i - t2i;
            r[1] = t1r + sign * t3i;
            i[1] = t1i - sign * t3r;
            r[3] = t1r - sign * t3i;
            i[3] = t1i + sign * t3r;
        }
        return;
    }

    const float* w1r = twiddleRe.data() + pass.twiddleOffset;
    const float* w1i = twiddleIm.data() + pass.twiddleOffset;

    for (int base = 0; base < half; base += 4 * m)
        butterflies4<isInverse> (m, re + base, im + base, re + base + m, im + base + m, re + base + 2 * m,
                                 im + base + 2 * m, re + base + 3 * m, im + base + 3 * m,
                                 w1r, w1i, w1r + m, w1i + m, w1r + 2 * m, w1i + 2 * m);
}

template <bool isInverse>
void StretchFft::runPasses() noexcept
{
    for (const auto& pass : passes)
    {
        switch (pass.radix)
        {
            case 2: radix2Pass<isInverse> (pass); break;
            case 3: radix3Pass<isInverse> (pass); break;
            default: radix4Pass<isInverse> (pass); break;
        }
    }
}

void StretchFft::forward (const float* input, Complex* spectrum) noexcept
{
    const int half = fftSize / 2;
    const int* perm = permutation.data();

    // Pack even and odd samples as one complex sequence, pre-rotated by e^(-2 pi i m / N) so that
    // its plain transform lands on the half bins.
    for (int p = 0; p < half; ++p)
    {
        const int m = perm[p];
        const float xr = input[2 * m], xi = input[2 * m + 1];
        scratchRe[(size_t) p] = xr * packRe[(size_t) m] - xi * packIm[(size_t) m];
        scratchIm[(size_t) p] = xr * packIm[(size_t) m] + xi * packRe[(size_t) m];
    }

    runPasses<false>();

    // Separate the even and odd parts (A, B) and join them: X[k] = A[k] + w_k B[k].
    auto* out = reinterpret_cast<float*> (spectrum);
    for (int k = 0; k < half; ++k)
    {
        const int j = half - 1 - k;
        const float zkr = scratchRe[(size_t) k], zki = scratchIm[(size_t) k];
        const float zjr = scratchRe[(size_t) j], zji = scratchIm[(size_t) j];

        const float ar = 0.5f * (zkr + zjr), ai = 0.5f * (zki - zji);
        const float br = 0.5f * (zki + zji), bi = -0.5f * (zkr - zjr);
        const float wr = halfRe[(size_t) k], wi = halfIm[(size_t) k];

        out[2 * k] = ar + (br * wr - bi * wi);
        out[2 * k + 1] = ai + (br * wi + bi * wr);
    }
}

void StretchFft::inverse (const Complex* spectrum, float* output) noexcept
{
    const int half = fftSize / 2;
    const int* perm = permutation.data();
    const auto* in = reinterpret_cast<const float*> (spectrum);

    // Mirror of forward: rebuild 2A and 2B from the half spectrum and pack them as 2A + i 2B.
    for (int p = 0; p < half; ++p)
    {
        const int k = perm[p];
        const int j = half - 1 - k;
        const float ykr = in[2 * k], yki = in[2 * k + 1];
        const float yjr = in[2 * j], yji = in[2 * j + 1];

        const float ar = ykr + yjr, ai = yki - yji;
        const float dr = ykr - yjr, di = yki + yji;
        const float wr = halfRe[(size_t) k], wi = -halfIm[(size_t) k];
        const float br = dr * wr - di * wi, bi = dr * wi + di * wr;

        scratchRe[(size_t) p] = ar - bi;
        scratchIm[(size_t) p] = ai + br;
    }

    runPasses<true>();

    for (int m = 0; m < half; ++m)
    {
        const float zr = scratchRe[(size_t) m], zi = scratchIm[(size_t) m];
        const float cr = packRe[(size_t) m], ci = -packIm[(size_t) m];
        output[2 * m] = zr * cr - zi * ci;
        output[2 * m + 1] = zr * ci + zi * cr;
    }
}

void StretchFft::analyse (const float* block, Complex* spectrum) noexcept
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

    forward (t, spectrum);
}

void StretchFft::synthesise (const Complex* spectrum, float* out) noexcept
{
    float* y = timeScratch.data();
    inverse (spectrum, y);

    const float* w = synthesisWindow.data();
    const int h = offset;

    for (int i = 0; i < h; ++i)
        out[i] = -y[i + fftSize - h] * w[i];
    for (int i = h; i < blockSamples; ++i)
        out[i] = y[i - h] * w[i];
}
