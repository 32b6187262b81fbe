/*
 * Feeds small blocks into the mixer's slots and compares what its callback has passed on after
 * each step. A frame goes out once each active stream has given it, or once the furthest stream is
 * ahead of it by more than the allowed lag; the tests pin both rules down with numbers. Stream
 * removal, gaps, ring wrap-around and the slot limit are covered as well.
 */
#include "helpers/capture_helper/StreamMixer.h"

#include <gtest/gtest.h>

using namespace TavikCapture;

namespace
{
// Keeps everything the mixer passes on, left channel only (the tests feed equal channels).
struct Collected
{
    std::vector<float> left;

    // The callback holds a pointer to this object, so the Collected must outlive its mixer and
    // must not move. The tests therefore declare it first.
    StreamMixer makeMixer (std::uint32_t capacity, std::uint32_t maxLag)
    {
        return StreamMixer (capacity, maxLag, [this] (const float* frames, std::uint32_t count)
        {
            for (std::uint32_t i = 0; i < count; ++i)
                left.push_back (frames[i * 2]);
        });
    }
};

std::vector<float> frames (std::initializer_list<float> values)
{
    std::vector<float> interleaved;
    for (const auto v : values)
    {
        interleaved.push_back (v);
        interleaved.push_back (v);
    }
    return interleaved;
}

// The count is in frames, not floats: three values make a block of six floats but are passed as 3.
void add (StreamMixer& mixer, int slot, std::initializer_list<float> values)
{
    const auto block = frames (values);
    mixer.addFrames (slot, block.data(), (std::uint32_t) values.size());
}

TEST (StreamMixer, OneStreamPassesStraightThrough)
{
    Collected out;
    auto mixer = out.makeMixer (16, 8);
    const auto a = mixer.addStream();

    add (mixer, a, { 1, 2, 3 });
    add (mixer, a, { 4 });

    EXPECT_EQ (out.left, (std::vector<float> { 1, 2, 3, 4 }));
}

TEST (StreamMixer, StreamsAreSummedFrameByFrameOnceEachHasGivenThem)
{
    Collected out;
    auto mixer = out.makeMixer (16, 8);
    const auto a = mixer.addStream();
    const auto b = mixer.addStream();

    add (mixer, a, { 1, 2, 3 });
    EXPECT_TRUE (out.left.empty());   // b has given nothing yet

    add (mixer, b, { 10, 20 });
    EXPECT_EQ (out.left, (std::vector<float> { 11, 22 }));

    // b's 30 meets the 3 that a gave earlier and makes 33; 40 stays back until a gives a fourth
    // frame.
    add (mixer, b, { 30, 40 });
    EXPECT_EQ (out.left, (std::vector<float> { 11, 22, 33 }));
}

TEST (StreamMixer, AStalledStreamHoldsTheOthersBackOnlyUpToTheLag)
{
    Collected out;
    auto mixer = out.makeMixer (16, 2);
    const auto a = mixer.addStream();
    const auto b = mixer.addStream();

    // With a lag of 2, five frames from a release 5 - 2 = 3, while 4 and 5 go on waiting for b.
    add (mixer, a, { 1, 2, 3, 4, 5 });
    EXPECT_EQ (out.left, (std::vector<float> { 1, 2, 3 }));   // b is heard as silence

    // b's block covers frames one to four. Three of them have already gone out and are dropped,
    // the fourth gives 4 + 100 = 104, and a's 5 still waits.
    add (mixer, b, { 100, 100, 100, 100 });   // its first three frames came too late
    EXPECT_EQ (out.left, (std::vector<float> { 1, 2, 3, 104 }));
}

TEST (StreamMixer, AGoneStreamReleasesWhatTheOthersGave)
{
    Collected out;
    auto mixer = out.makeMixer (16, 8);
    const auto a = mixer.addStream();
    const auto b = mixer.addStream();

    add (mixer, a, { 1, 2 });
    // With b gone, a is the only stream left to wait for, so its two frames go out during the
    // removal itself, without another addFrames.
    mixer.removeStream (b);
    EXPECT_EQ (out.left, (std::vector<float> { 1, 2 }));

    mixer.removeStream (a);
    EXPECT_EQ (mixer.getActiveStreamCount(), 0);
    add (mixer, a, { 9 });   // a removed stream adds nothing
    EXPECT_EQ (out.left.size(), 2u);
}

TEST (StreamMixer, AGapAddsSilenceAndTheRingWrapsAround)
{
    Collected out;
    auto mixer = out.makeMixer (4, 2);
    const auto a = mixer.addStream();

    add (mixer, a, { 1, 2, 3 });
    // A null block stands for silence of the given length. Eight frames in all pass through a ring
    // of four, so its positions are used twice over.
    mixer.addFrames (a, nullptr, 2);
    add (mixer, a, { 6, 7, 8 });

    EXPECT_EQ (out.left, (std::vector<float> { 1, 2, 3, 0, 0, 6, 7, 8 }));
}

TEST (StreamMixer, SlotsRunOut)
{
    Collected out;
    auto mixer = out.makeMixer (4, 2);

    // Slots are handed out from 0 upwards, and a full mixer answers -1.
    for (int i = 0; i < StreamMixer::maxStreams; ++i)
        EXPECT_EQ (mixer.addStream(), i);

    EXPECT_EQ (mixer.addStream(), -1);
}
}
