#include "ConformanceSession.h"

#include <gtest/gtest.h>

#include <cmath>

// The same MIDI and the same session rendered at every block size a host may choose, including a
// new size on every call, through the full effects rack.

namespace
{
constexpr double rate = 48000.0;
constexpr int length = 96000;
constexpr int randomSizes = -1;   // a new size from 0 to 4096 on every call

// Four chops, two of them overlapping, at times that fall in different places of every block size.
const ConformanceSession::Score score { { 5000, 60, true }, { 30000, 60, false }, { 40000, 61, true },
                                        { 70000, 62, true }, { 70100, 63, true } };

juce::AudioBuffer<float> render (int blockSize, bool poly)
{
    ConformanceSession session;
    session.prepare (rate, blockSize == randomSizes ? 4096 : blockSize);
    session.loadTrack (rate);
    session.setPolyphonic (poly);
    session.enableFullRack();

    juce::Random random (20);
    return session.render (score, length, [&] { return blockSize == randomSizes ? random.nextInt (4097) : blockSize; });
}

const int blockSizes[] = { 1, 17, 64, 441, 4096, randomSizes };

std::string sizeName (int blockSize)
{
    return blockSize == randomSizes ? "random sizes" : std::to_string (blockSize) + "-sample blocks";
}
}

// Polyphonic voices start at their note's sample and every stage after them (racks, limiter)
// runs sample by sample, so the output is the same at any block size. Not bit for bit: the
// vectorised gain and mix loops group a block's samples differently at each length, which can
// change the last bit of a sum; 1e-6 is far below anything audible.
TEST (BlockSizeConformance, PolyphonicVoicesThroughTheFullRackSoundTheSameAtEveryBlockSize)
{
    const auto reference = render (512, true);
    ASSERT_GT (ConformanceSession::rms (reference), 0.05) << "the chops play";

    for (const auto blockSize : blockSizes)
        EXPECT_LE (ConformanceSession::largestDifference (reference, render (blockSize, true)), 1.0e-6f) << sizeName (blockSize);
}

// The track voice is monophonic and by design takes a retrigger, the end of its tail and its stop
// fades at the start or the end of the block in which they fall, so its output moves by up to a
// block; what a producer hears, each chop's loudness, stays within 1 dB at every block size.
TEST (BlockSizeConformance, TheTrackVoiceKeepsEachChopsLoudnessAtEveryBlockSize)
{
    const auto reference = render (512, false);

    struct Span
    {
        int first;
        int last;
        const char* name;
    };

    const Span spans[] = { { 5000, 25000, "first chop" }, { 40000, 64000, "second chop" }, { 70000, 96000, "retriggered chops" } };

    for (const auto blockSize : blockSizes)
    {
        const auto other = render (blockSize, false);

        for (const auto& span : spans)
        {
            const auto expected = ConformanceSession::rms (reference, 0, span.first, span.last);
            const auto actual = ConformanceSession::rms (other, 0, span.first, span.last);
            ASSERT_GT (expected, 0.03) << span.name;
            EXPECT_NEAR (20.0 * std::log10 (actual / expected), 0.0, 1.0) << sizeName (blockSize) << ", " << span.name;
        }
    }
}
