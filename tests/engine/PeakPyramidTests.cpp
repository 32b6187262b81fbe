#include "audio/PeakPyramid.h"
#include "engine/voice/SharedTrackAudio.h"
#include "engine/jobs/TrackPeakPyramids.h"
#include "engine/jobs/TrackRangePeaks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace
{
// Noise with a few samples a scan must treat exactly as a raw scan does: NaN, infinities, a lone
// extreme at a block edge.
juce::AudioBuffer<float> noise (int channels, int samples, unsigned seed)
{
    juce::AudioBuffer<float> audio (channels, samples);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> value (-0.9f, 0.9f);

    for (int c = 0; c < channels; ++c)
        for (int s = 0; s < samples; ++s)
            audio.setSample (c, s, value (random) * (s % 997 == 0 ? 1.1f : 0.5f));

    if (samples > 200)
    {
        audio.setSample (0, 130, std::numeric_limits<float>::quiet_NaN());
        audio.setSample (0, 128, std::numeric_limits<float>::infinity());
        audio.setSample (channels - 1, samples - 70, -std::numeric_limits<float>::infinity());
        audio.setSample (channels - 1, PeakPyramid::baseBlock * PeakPyramid::fan - 1, -1.0f);
    }

    return audio;
}

bool sameBits (const WaveformPeak& a, const WaveformPeak& b)
{
    return std::memcmp (&a.min, &b.min, sizeof (float)) == 0 && std::memcmp (&a.max, &b.max, sizeof (float)) == 0;
}

// The windows as the range-peak rule states them, read sample by sample (the reference).
std::vector<WaveformPeak> referenceWindows (const juce::AudioBuffer<float>& audio, int numPeaks, int start, int end)
{
    std::vector<WaveformPeak> peaks ((size_t) numPeaks);
    const auto step = std::max (1, (end - start) / numPeaks);

    for (int i = 0; i < numPeaks; ++i)
    {
        const auto from = std::min (end, start + i * step);
        const auto to = i == numPeaks - 1 ? end : std::min (end, from + step);

        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int s = from; s < to; ++s)
            {
                const auto v = audio.getSample (c, s);
                peaks[(size_t) i].min = v < peaks[(size_t) i].min ? v : peaks[(size_t) i].min;
                peaks[(size_t) i].max = v > peaks[(size_t) i].max ? v : peaks[(size_t) i].max;
            }
    }

    return peaks;
}
}

// Any window read through the pyramid equals a raw scan of the same samples, bit for bit: short
// buffers without a whole block, windows inside one block, across block and level edges, and the
// whole buffer, with NaN and infinities among the samples.
TEST (PeakPyramidTest, EveryWindowEqualsARawScan)
{
    constexpr int block = PeakPyramid::baseBlock, upper = PeakPyramid::baseBlock * PeakPyramid::fan;
    struct Case { const char* name; int channels, samples; };
    const Case cases[] = {
        { "empty", 2, 0 },             { "one sample", 1, 1 },                { "under a block", 2, block - 1 },
        { "one block", 2, block },     { "block and one", 1, block + 1 },     { "one upper block", 2, upper },
        { "three levels and change", 2, upper * PeakPyramid::fan * 8 + 17 },  { "mono, many levels", 1, 300007 },
    };

    for (const auto& c : cases)
    {
        const auto audio = noise (c.channels, c.samples, (unsigned) c.samples);
        const auto pyramid = PeakPyramid::build (audio);
        std::mt19937 random (7);
        std::uniform_int_distribution<int> at (0, c.samples);

        std::vector<std::pair<int, int>> windows { { 0, c.samples }, { 1, c.samples - 1 }, { block - 1, block + 1 }, { block, 2 * block }, { 0, upper },
                                                   { upper - 1, upper * PeakPyramid::fan + 1 }, { c.samples - 1, c.samples + 10 }, { -5, 3 } };
        for (int i = 0; i < 500; ++i)
        {
            const auto a = at (random), b = at (random);
            windows.emplace_back (std::min (a, b), std::max (a, b));
        }

        for (const auto& [from, to] : windows)
            ASSERT_TRUE (sameBits (pyramid.scan (audio, from, to), PeakPyramid::scanRaw (audio, from, to)))
                << c.name << ": [" << from << ", " << to << ")";
    }
}

// A pyramid made for other audio is not used: a buffer of another shape is scanned raw.
TEST (PeakPyramidTest, AnotherBufferIsScannedRaw)
{
    const auto built = noise (2, 10000, 1);
    const auto other = noise (2, 20000, 2);
    const auto pyramid = PeakPyramid::build (built);

    EXPECT_FALSE (pyramid.matches (other));
    EXPECT_TRUE (sameBits (pyramid.scan (other, 0, 20000), PeakPyramid::scanRaw (other, 0, 20000)));
}

// A build told to stop gives an empty pyramid, which still answers by scanning raw.
TEST (PeakPyramidTest, AStoppedBuildIsEmpty)
{
    const auto audio = noise (1, PeakPyramid::baseBlock * 4096 * 4, 3);
    const auto pyramid = PeakPyramid::build (audio, [] { return false; });

    EXPECT_TRUE (pyramid.isEmpty());
    EXPECT_TRUE (sameBits (pyramid.scan (audio, 5, 9000), PeakPyramid::scanRaw (audio, 5, 9000)));
}

// Range peaks through the pyramid equal the raw scan and the stated windows: the whole range, 1 %,
// the waveform's narrowest span, more columns than samples (the columns past the range's end read
// nothing), and the ranges that give nothing.
TEST (RangePeaksTest, PyramidAndRawScanGiveTheStatedWindows)
{
    const auto audio = noise (2, 480000, 11);
    const auto pyramid = PeakPyramid::build (audio);
    const auto n = audio.getNumSamples();

    struct Case { const char* name; int peaks; float from, to; int start, end; };
    const Case cases[] = {
        { "whole track", 1403, 0.0f, 100.0f, 0, n },
        { "one percent", 1403, 37.0f, 38.0f, 177600, 182400 },
        { "narrowest span", 2806, 50.0f, 50.0417f, 240000, 240200 },
        { "more columns than samples", 1403, 10.0f, 10.1f, 48000, 48480 },
        { "ten samples, sixteen columns", 16, 0.0f, 0.0020833f, 0, 10 },
        { "clamped above 100", 64, 90.0f, 250.0f, 432000, n },
        { "clamped below 0", 64, -20.0f, 1.0f, 0, 4800 },
        { "not finite counts as 0", 8, std::numeric_limits<float>::quiet_NaN(), 0.5f, 0, 2400 },
    };

    for (const auto& c : cases)
    {
        const auto raw = computeRangePeaks (audio, c.peaks, c.from, c.to);
        const auto fast = computeRangePeaks (audio, c.peaks, c.from, c.to, &pyramid);
        const auto reference = referenceWindows (audio, c.peaks, c.start, c.end);

        ASSERT_EQ (raw.size(), (size_t) c.peaks) << c.name;
        ASSERT_EQ (fast.size(), (size_t) c.peaks) << c.name;

        for (size_t i = 0; i < raw.size(); ++i)
        {
            ASSERT_TRUE (sameBits (fast[i], raw[i])) << c.name << " column " << i;
            ASSERT_TRUE (sameBits (raw[i], reference[i])) << c.name << " column " << i;
        }
    }

    // Past the range's end: ten samples over sixteen columns leave the last six empty.
    const auto short16 = computeRangePeaks (audio, 16, 0.0f, 0.0020833f, &pyramid);

    for (size_t i = 10; i < 16; ++i)
        EXPECT_TRUE (sameBits (short16[i], {})) << "column " << i;

    struct Empty { const char* name; int peaks; float from, to; };
    const Empty empties[] = {
        { "no peaks asked", 0, 0.0f, 100.0f }, { "swapped ends", 10, 60.0f, 40.0f },
        { "empty after clamping", 10, 120.0f, 150.0f }, { "one point", 10, 50.0f, 50.0f },
    };

    for (const auto& e : empties)
        EXPECT_TRUE (computeRangePeaks (audio, e.peaks, e.from, e.to, &pyramid).empty()) << e.name;
}

// The track's pyramid is built off the calling thread for the audio the track publishes; until it
// is ready, and after the audio changes, the same ranges are scanned raw from the snapshot.
TEST (TrackPeakPyramidsTest, BuildsForThePublishedAudioAndFollowsASwap)
{
    SharedTrackAudio shared;
    shared.sweep();   // spares for the swaps below
    TrackPeakPyramids pyramids (shared);

    const auto publish = [&shared] (juce::AudioBuffer<float>& playing, juce::AudioBuffer<float> incoming, int generation)
    {
        shared.adopt (incoming);
        std::swap (playing, incoming);
        std::array<const juce::AudioBuffer<float>*, SharedTrackAudio::numKept> kept {};
        kept[0] = &playing;
        shared.publish (2, playing, playing, kept, generation);
    };

    EXPECT_TRUE (pyramids.rangePeaks (2, 100, 0.0f, 100.0f).empty());

    juce::AudioBuffer<float> playing;
    publish (playing, noise (2, 200000, 5), 1);

    const auto expected = computeRangePeaks (*shared.snapshot (2).playable, 700, 3.0f, 91.0f);
    const auto beforeBuild = pyramids.rangePeaks (2, 700, 3.0f, 91.0f);
    ASSERT_TRUE (pyramids.waitUntilIdle (10000));
    EXPECT_TRUE (pyramids.isReady (2));
    const auto afterBuild = pyramids.rangePeaks (2, 700, 3.0f, 91.0f);

    for (size_t i = 0; i < expected.size(); ++i)
    {
        ASSERT_TRUE (sameBits (beforeBuild[i], expected[i]));
        ASSERT_TRUE (sameBits (afterBuild[i], expected[i]));
    }

    // New audio: the old pyramid no longer counts, and a new one is built for the new buffer.
    publish (playing, noise (2, 150000, 6), 2);
    EXPECT_FALSE (pyramids.isReady (2));
    const auto swapped = computeRangePeaks (*shared.snapshot (2).playable, 300, 0.0f, 100.0f);
    const auto read = pyramids.rangePeaks (2, 300, 0.0f, 100.0f);
    ASSERT_TRUE (pyramids.waitUntilIdle (10000));
    EXPECT_TRUE (pyramids.isReady (2));

    for (size_t i = 0; i < swapped.size(); ++i)
        ASSERT_TRUE (sameBits (read[i], swapped[i]));
}
