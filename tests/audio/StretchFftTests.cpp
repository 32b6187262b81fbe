/*
 * Checks StretchFft against slow, direct calculations of the same results. Band k lies at (k +
 * 0.5) / N cycles per sample, so N real samples give N / 2 complex bands and none of them sits at
 * zero frequency. Tests that transform call setSize first and take their buffer lengths from the
 * object afterwards, because the transform can be longer than the block. They feed it seeded noise
 * or cosines and cover each direction alone, the window, the full analyse and synthesise round
 * trip, and transforms limited to the low bands.
 */
#include "audio/StretchFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

// The same seed gives the same samples on each run, so a failing tolerance can be reproduced.
std::vector<float> seededNoise (int count, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> result ((size_t) count);
    for (auto& x : result)
        x = uniform (generator);
    return result;
}

// The half-bin transform straight from its definition, in double precision.
std::vector<std::complex<double>> naiveForward (const std::vector<float>& x)
{
    // Half the bands are enough for real input: band n - 1 - k lies at n - (k + 0.5), which makes
    // it the complex conjugate of band k.
    const auto n = (int) x.size();
    std::vector<std::complex<double>> result ((size_t) n / 2);
    for (int k = 0; k < n / 2; ++k)
    {
        // A rotating phasor, renewed every 256 terms to keep its rounding far below float's.
        const auto step = std::polar (1.0, -twoPi * (k + 0.5) / n);
        // rotation starts at zero but is set before its first use, because i = 0 passes the i %
        // 256 test.
        std::complex<double> sum, rotation;
        for (int i = 0; i < n; ++i)
        {
            if (i % 256 == 0)
                rotation = std::polar (1.0, -twoPi * (k + 0.5) * i / n);
            sum += double (x[(size_t) i]) * rotation;
            rotation *= step;
        }
        result[(size_t) k] = sum;
    }
    return result;
}
}

TEST (StretchFftTest, TransformSizeFollowsTheSmoothSizeRule)
{
    struct Row { int block; int fftSize; };
    // Each expected size is a power of two or three times one, and the smallest even number of
    // that kind that holds the block. 2646 passes 2048 and lands on 3 * 1024 = 3072, while 64
    // already fits and stays 64.
    const Row rows[] = {
        { 960, 1024 }, { 2646, 3072 }, { 5292, 6144 }, { 5760, 6144 }, { 10584, 12288 },
        { 11520, 12288 }, { 23040, 24576 }, { 40, 48 }, { 1, 2 }, { 62, 64 }, { 64, 64 },
    };

    for (const auto& row : rows)
        EXPECT_EQ (StretchFft::transformSizeFor (row.block), row.fftSize) << "block " << row.block;
}

TEST (StretchFftTest, ForwardAndInverseMatchTheDefinition)
{
    for (int block : { 40, 960, 2646, 5292 })
    {
        StretchFft fft;
        fft.setSize (block, block / 4);
        const int n = fft.getFftSize();
        const auto x = seededNoise (n, (unsigned) block);

        std::vector<StretchFft::Complex> spectrum ((size_t) fft.getBands());
        fft.forward (x.data(), spectrum.data());
        const auto expected = naiveForward (x);

        // The worst error is judged against the strongest band, not band by band, since rounding
        // noise follows the overall level and a band that happens to be near zero would fail a
        // relative test of its own.
        double peak = 0.0, worst = 0.0;
        for (int k = 0; k < n / 2; ++k)
        {
            peak = std::max (peak, std::abs (expected[(size_t) k]));
            worst = std::max (worst, std::abs (std::complex<double> (spectrum[(size_t) k]) - expected[(size_t) k]));
        }
        EXPECT_LT (worst / peak, 1e-5) << "forward, fftSize " << n;

        // The inverse of the forward transform of x is N x.
        std::vector<float> back ((size_t) n);
        fft.inverse (spectrum.data(), back.data());
        double error = 0.0;
        for (int i = 0; i < n; ++i)
            error = std::max (error, std::abs (double (back[(size_t) i]) / n - x[(size_t) i]));
        EXPECT_LT (error, 1e-5) << "inverse, fftSize " << n;
    }
}

TEST (StretchFftTest, InverseMatchesTheDefinitionForAnArbitrarySpectrum)
{
    StretchFft fft;
    fft.setSize (40, 10);
    const int n = fft.getFftSize();
    // One noise value for each real and each imaginary part: a block of 40 gives a transform of
    // 48, hence 24 bands and 48 values.
    const auto values = seededNoise (n, 7);

    std::vector<StretchFft::Complex> spectrum ((size_t) n / 2);
    for (int k = 0; k < n / 2; ++k)
        spectrum[(size_t) k] = { values[(size_t) (2 * k)], values[(size_t) (2 * k + 1)] };

    std::vector<float> y ((size_t) n);
    fft.inverse (spectrum.data(), y.data());

    for (int i = 0; i < n; ++i)
    {
        std::complex<double> sum;
        for (int k = 0; k < n / 2; ++k)
            sum += std::complex<double> (spectrum[(size_t) k]) * std::polar (1.0, twoPi * (k + 0.5) * i / n);
        // The sum runs over half the bands. The other half are their conjugates, and each pair
        // adds up to twice the real part.
        EXPECT_NEAR (y[(size_t) i], 2.0 * sum.real(), 1e-4) << "sample " << i;
    }
}

TEST (StretchFftTest, WindowOfOverlapFourHasTheDocumentedShapeAndSquaresSumToOne)
{
    StretchFft fft;
    fft.setSize (5292, 1323);
    const auto& w = fft.getWindow();

    // The window covers the 5292 samples of the block; the remaining 852 up to the transform size
    // are zero padding.
    ASSERT_EQ ((int) w.size(), 6144);
    for (int i = 5292; i < 6144; ++i)
        ASSERT_EQ (w[(size_t) i], 0.0f);

    EXPECT_NEAR (w[2645], w[2646], 1e-6);   // symmetric about the block centre
    EXPECT_LT (w[0], 0.03f * w[2646]);   // Kaiser edge, about 1 / I0 (beta) before normalising

    // Samples one interval apart meet in the overlap-add, for j = 0 those at 0, 1323, 2646 and
    // 3969. A window applied in both analysis and synthesis weights by its square, so these
    // squares must add up to 1 for the level to stay constant. The step of 97 samples 14 of the
    // 1323 residues.
    for (int j = 0; j < 1323; j += 97)
    {
        double sum = 0.0;
        for (int i = j; i < 5292; i += 1323)
            sum += double (w[(size_t) i]) * w[(size_t) i];
        EXPECT_NEAR (sum, 1.0, 1e-6) << "residue " << j;
    }
}

TEST (StretchFftTest, OverlapAddOfUnchangedSpectraReconstructsTheInput)
{
    struct Row { int block; int interval; const char* name; };
    // The middle row is the uneven case: 4 * 661 = 2644 is two short of the block, so a few
    // positions lie under five windows instead of four.
    const Row rows[] = { { 5292, 1323, "44.1 kHz" }, { 2646, 661, "22.05 kHz" }, { 40, 10, "tiny" } };

    for (const auto& row : rows)
    {
        StretchFft fft;
        fft.setSize (row.block, row.interval);
        const int hops = 12;
        // Leaves room for hops + 1 blocks, as the last start is 12 * interval. For the first row
        // that is 5292 + 15876 = 21168 samples.
        const int length = row.block + hops * row.interval;
        const auto x = seededNoise (length, 3);

        std::vector<float> sum ((size_t) length + (size_t) row.block, 0.0f);
        std::vector<float> block ((size_t) fft.getFftSize(), 0.0f), out ((size_t) row.block);
        std::vector<StretchFft::Complex> spectrum ((size_t) fft.getBands());

        for (int start = 0; start + row.block <= length; start += row.interval)
        {
            std::copy (x.begin() + start, x.begin() + start + row.block, block.begin());
            fft.analyse (block.data(), spectrum.data());
            fft.synthesise (spectrum.data(), out.data());
            for (int i = 0; i < row.block; ++i)
                sum[(size_t) (start + i)] += out[(size_t) i];
        }

        // Samples covered by every overlapping hop.
        double error = 0.0;
        // A whole block is left out at each end, because samples near the ends lie under fewer
        // windows and cannot add up to the input. The first row checks samples 5292 to 15875.
        for (int i = row.block; i < length - row.block; ++i)
            error = std::max (error, std::abs (double (sum[(size_t) i]) - x[(size_t) i]));
        EXPECT_LT (error, 2e-5) << row.name;
    }
}

TEST (StretchFftTest, CosineAtABandCentrePeaksInThatBand)
{
    StretchFft fft;
    fft.setSize (5292, 1323);
    const int n = fft.getFftSize();

    // 0 and 3071 are the outermost of the 3072 bands, where a peak lies right beside its own
    // mirror image.
    for (int band : { 0, 1, 100, 1234, 3071 })
    {
        std::vector<float> block ((size_t) n, 0.0f);
        for (int i = 0; i < 5292; ++i)
            block[(size_t) i] = (float) std::cos (twoPi * (band + 0.5) * i / n);

        std::vector<StretchFft::Complex> spectrum ((size_t) fft.getBands());
        fft.analyse (block.data(), spectrum.data());

        int best = 0;
        for (int k = 1; k < fft.getBands(); ++k)
            if (std::abs (spectrum[(size_t) k]) > std::abs (spectrum[(size_t) best]))
                best = k;
        EXPECT_EQ (best, band);
    }
}

// Only the low bands: the forward transform writes the first lowBands of the full one, and the
// inverse of a spectrum cut there equals the full inverse of it with the bands
// above set to 0, whatever they hold. A quarter, past half and all of the bands.
TEST (StretchFftTest, TheLowBandsAloneMatchTheWholeTransform)
{
    StretchFft fft;
    fft.setSize (5292, 1323);
    const int n = fft.getFftSize(), bands = fft.getBands();
    const auto x = seededNoise (n, 11);

    std::vector<StretchFft::Complex> whole ((size_t) bands);
    fft.forward (x.data(), whole.data());

    // With 3072 bands these are 768, 1636 and 3072.
    for (int lowBands : { bands / 4, bands / 2 + 100, bands })
    {
        SCOPED_TRACE (lowBands);
        std::vector<StretchFft::Complex> low ((size_t) bands);
        fft.forward (x.data(), low.data(), lowBands);
        for (int k = 0; k < lowBands; ++k)
            ASSERT_EQ (low[(size_t) k], whole[(size_t) k]) << k;

        std::vector<StretchFft::Complex> cut (whole);
        std::fill (cut.begin() + lowBands, cut.end(), StretchFft::Complex());
        std::vector<float> expected ((size_t) n), back ((size_t) n);
        fft.inverse (cut.data(), expected.data());

        std::vector<StretchFft::Complex> unread (whole);
        // NaN spreads through any arithmetic and never compares equal, so a single read of a band
        // at or above lowBands would fail the comparison below.
        std::fill (unread.begin() + lowBands, unread.end(), StretchFft::Complex (NAN, NAN));
        fft.inverse (unread.data(), back.data(), lowBands);
        for (int i = 0; i < n; ++i)
            ASSERT_FLOAT_EQ (back[(size_t) i], expected[(size_t) i]) << i;
    }
}
