/*
 * Checks the short-time Fourier transform, its reflect padding and the packing of complex spectra
 * into real planes, using small worked rows and round trips. A signal goes through forward, which
 * reports the frame count, and inverse takes that count with the spectrum and the wanted length.
 * Spectra are stored bin by bin with the frames of one bin side by side, and the index arithmetic
 * in these tests rests on that.
 */
#include "stem_helper/StemStft.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace StemDsp;

namespace
{
    std::vector<float> sine (int length, double cyclesPerSample, float amplitude = 0.5f)
    {
        std::vector<float> samples ((size_t) length);
        for (int i = 0; i < length; ++i)
            samples[(size_t) i] = amplitude * (float) std::sin (2.0 * M_PI * cyclesPerSample * i);
        return samples;
    }

    // The pipeline's transform: 4096-point frames every 1024 samples.
    struct PreparedStft : StemStft
    {
        PreparedStft() { prepare (4096, 1024); }
    };
}

TEST (StemStft, FramesAreTheCeilingOfLengthOverHop)
{
    struct Row { int length; int frames; };
    // A started hop counts as a whole frame: 1025 samples need 2 frames, and 343980 / 1024 = 335.9
    // gives 336.
    for (const auto& row : { Row { 1024, 1 }, Row { 1025, 2 }, Row { 10000, 10 }, Row { 1, 1 }, Row { 343980, 336 } })
        EXPECT_EQ (StemStft::framesForLength (row.length, 1024), row.frames) << row.length;
}

TEST (StemStft, ReflectPaddingMirrorsWithoutRepeatingTheEdge)
{
    // The mirror leaves out the edge sample, so { 1, 2, 3 } padded by 2 starts 3, 2, 1 and not 2,
    // 1, 1. In the too-short row { 1, 2 } first grows to { 0, 1, 2, 0 }, and the two left samples
    // still owed mirror about the new leading zero, giving 2, 1, 0, 1, 2, 0.
    struct Row { const char* name; std::vector<float> input; int left, right; std::vector<float> expected; };
    const Row rows[] = {
        { "both sides", { 1, 2, 3 }, 2, 2, { 3, 2, 1, 2, 3, 2, 1 } },
        { "too short: zeros first", { 1, 2 }, 3, 1, { 2, 1, 0, 1, 2, 0 } },
        { "no padding", { 4, 5 }, 0, 0, { 4, 5 } },
        { "one side only", { 1, 2, 3, 4 }, 0, 2, { 1, 2, 3, 4, 3, 2 } },
        { "empty signal", {}, 2, 2, { 0, 0, 0, 0 } },
        { "single sample", { 7 }, 1, 1, { 0, 7, 0 } },
    };

    for (const auto& row : rows)
    {
        std::vector<float> out;
        ASSERT_TRUE (reflectPadDemucs (row.input.data(), (int) row.input.size(), row.left, row.right, out)) << row.name;
        EXPECT_EQ (out, row.expected) << row.name;
    }
}

TEST (StemStft, ReflectPaddingRefusesWhatHasNothingToMirrorAbout)
{
    struct Row { const char* name; int length, left, right; };
    const float sample = 1.0f;
    for (const auto& row : { Row { "empty, no left pad", 0, 0, 3 }, Row { "empty, no right pad", 0, 3, 0 },
                             Row { "empty, no pads", 0, 0, 0 }, Row { "negative pad", 1, -1, 2 } })
    {
        // Starts non-empty, so the check below proves that a refused call clears the output.
        std::vector<float> out { 1.0f };
        EXPECT_FALSE (reflectPadDemucs (&sample, row.length, row.left, row.right, out)) << row.name;
        EXPECT_TRUE (out.empty()) << row.name;
    }
}

TEST (StemStft, ForwardGivesHalfTheBinsByTheFrames)
{
    PreparedStft transform;
    const auto signal = sine (10000, 0.01);
    StemSpectrum spectrum;
    int frames = 0;
    transform.forward (signal.data(), 10000, spectrum, frames);

    EXPECT_EQ (frames, 10);
    EXPECT_EQ (spectrum.size(), (size_t) 2048 * 10);
}

TEST (StemStft, InverseReturnsTheSignalAwayFromTheEndsAndScalesTheEndsDown)
{
    PreparedStft transform;
    const int length = 20000;
    const auto frames = StemStft::framesForLength (length, 1024);
    const auto signal = sine (length, 0.013);
    const std::vector<float> constant ((size_t) length, 0.25f);

    for (const auto* input : { &signal, &constant })
    {
        StemSpectrum spectrum;
        int count = 0;
        std::vector<float> back;
        transform.forward (input->data(), length, spectrum, count);
        transform.inverse (spectrum.data(), count, length, back);

        ASSERT_EQ (back.size(), (size_t) length);
        // The 20 frames span 20480 samples, so the range compared is 1536 to 18943, inside the
        // 20000 samples. Nearer the ends fewer frames overlap and the level drops.
        for (int i = 1536; i < frames * 1024 - 1536; ++i)
            ASSERT_NEAR (back[(size_t) i], (*input)[(size_t) i], 1.0e-4f) << i;
    }

    // At sample 0 two real frames carry 0.75 of a window-square sum of 1.5.
    StemSpectrum spectrum;
    int count = 0;
    std::vector<float> back;
    transform.forward (constant.data(), length, spectrum, count);
    transform.inverse (spectrum.data(), count, length, back);
    // 0.25 * 0.75 / 1.5 = 0.125: the sum is divided by the full window weight although some of the
    // overlapping frames are absent.
    EXPECT_NEAR (back[0], 0.125f, 1.0e-5f);
    EXPECT_LT (back[1000], 0.25f);
    EXPECT_GT (back[1000], back[0]);
}

TEST (StemStft, TheImaginaryPartOfBinZeroHasNoEffect)
{
    PreparedStft transform;
    const auto signal = sine (8000, 0.02);
    StemSpectrum spectrum;
    int frames = 0;
    transform.forward (signal.data(), 8000, spectrum, frames);

    std::vector<float> plain, shifted;
    transform.inverse (spectrum.data(), frames, 8000, plain);
    // The first entries, one for each frame, are bin 0, so this loop touches no other bin.
    for (int t = 0; t < frames; ++t)
        spectrum[(size_t) t] += std::complex<float> (0.0f, 3.0f);
    transform.inverse (spectrum.data(), frames, 8000, shifted);

    EXPECT_EQ (plain, shifted);
}

TEST (StemStft, RepeatedCallsGiveTheSameSpectrum)
{
    PreparedStft transform;
    const auto first = sine (12000, 0.03);
    const auto second = sine (5000, 0.07);
    StemSpectrum a, b, c;
    int frames = 0;
    transform.forward (first.data(), 12000, a, frames);
    // A shorter signal between the two equal calls would show up in the third spectrum if forward
    // kept anything from an earlier call.
    transform.forward (second.data(), 5000, b, frames);
    transform.forward (first.data(), 12000, c, frames);
    EXPECT_EQ (a, c);
}

TEST (StemStft, ComplexAsChannelsPlanesRealThenImaginaryPerChannel)
{
    const int bins = 3, frames = 2;
    StemSpectrum spectra[2];
    // No two values are equal: the real parts are 0 to 5 and 100 to 105, the imaginary parts -1 to
    // -6 and -101 to -106, so a swapped channel, part, bin or frame shows.
    for (int c = 0; c < 2; ++c)
        for (int m = 0; m < bins * frames; ++m)
            spectra[c].push_back ({ (float) (100 * c + m), (float) (-100 * c - m - 1) });

    std::vector<float> packed;
    packCac (spectra, 2, bins, frames, packed);
    ASSERT_EQ (packed.size(), (size_t) 2 * 2 * bins * frames);

    // Channel c, part p, bin b, frame t at ((2c + p) * bins + b) * frames + t.
    for (int c = 0; c < 2; ++c)
        for (int b = 0; b < bins; ++b)
            for (int t = 0; t < frames; ++t)
            {
                const auto& value = spectra[c][(size_t) (b * frames + t)];
                EXPECT_EQ (packed[(size_t) (((2 * c) * bins + b) * frames + t)], value.real());
                // Channel 1, bin 2, frame 1 lands at ((2 + 1) * 3 + 2) * 2 + 1 = 23, the last of
                // the 24 floats, and holds -106.
                EXPECT_EQ (packed[(size_t) (((2 * c + 1) * bins + b) * frames + t)], value.imag());
            }

    // One spectrum starts too small and one too large, so unpackCac has to set the size to 6
    // itself.
    StemSpectrum unpacked[2] = { StemSpectrum (1), StemSpectrum (99) };
    unpackCac (packed.data(), 2, bins, frames, unpacked);
    EXPECT_EQ (unpacked[0], spectra[0]);
    EXPECT_EQ (unpacked[1], spectra[1]);
}

TEST (StemStft, PackingNothingWritesNothing)
{
    StemSpectrum spectrum { { 1.0f, 2.0f } };
    float destination[2] = { 5.0f, 6.0f };
    packCac (&spectrum, 0, 1, 1, destination);
    packCac (&spectrum, 1, 0, 1, destination);
    EXPECT_EQ (destination[0], 5.0f);
    EXPECT_EQ (destination[1], 6.0f);

    unpackCac (destination, 1, 0, 4, &spectrum);
    EXPECT_TRUE (spectrum.empty());
}
