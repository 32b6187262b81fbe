#include "engine_api/TripleBuffer.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

// Plain C++ (no framework): these also run under ThreadSanitizer.

namespace
{
// Every field follows the counter: a record mixed from two publishes shows.
struct Frame
{
    std::uint64_t counter = 0;
    std::array<std::uint64_t, 15> fields {};

    static Frame make (std::uint64_t counter)
    {
        Frame frame;
        frame.counter = counter;

        for (size_t i = 0; i < frame.fields.size(); ++i)
            frame.fields[i] = counter * 31 + i;

        return frame;
    }

    bool isWhole() const
    {
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i] != counter * 31 + i)
                return false;

        return true;
    }
};
}

TEST (TripleBuffer, NothingIsReadBeforeTheFirstPublish)
{
    TripleBuffer<Frame> buffer;
    auto frame = Frame::make (77);

    EXPECT_FALSE (buffer.read (frame));
    EXPECT_EQ (frame.counter, 77u) << "the reader's record is left alone";
    EXPECT_FALSE (buffer.read (frame));
}

TEST (TripleBuffer, TheReaderGetsTheNewestPublishedValue)
{
    // Each step publishes `published` values in a row (counting on from the last), then reads.
    struct Step { const char* name; int published; std::uint64_t expected; };
    const Step steps[] = {
        { "one publish",                         1, 1 },
        { "several publishes: the newest wins",  3, 4 },
        { "no new publish: the same value again", 0, 4 },
        { "a publish after a read",              1, 5 },
        { "more publishes than copies",          7, 12 },
        { "read again",                          0, 12 },
    };

    TripleBuffer<Frame> buffer;
    std::uint64_t counter = 0;

    for (const auto& step : steps)
    {
        for (int i = 0; i < step.published; ++i)
            buffer.publish (Frame::make (++counter));

        Frame frame;
        ASSERT_TRUE (buffer.read (frame)) << step.name;
        EXPECT_EQ (frame.counter, step.expected) << step.name;
        EXPECT_TRUE (frame.isWhole()) << step.name;
    }
}

// The writer publishes a rising counter while the reader reads as fast as it can: every value read
// is whole, and the counter never goes backwards.
TEST (TripleBuffer, AWriterAndAReaderConcurrently)
{
    constexpr std::uint64_t publishes = 200000;

    TripleBuffer<Frame> buffer;
    std::atomic<bool> writing { true };

    std::thread writer ([&]
    {
        for (std::uint64_t counter = 1; counter <= publishes; ++counter)
            buffer.publish (Frame::make (counter));

        writing = false;
    });

    std::uint64_t last = 0;
    bool allWhole = true, neverBackwards = true;
    Frame frame;

    auto readOnce = [&]
    {
        if (! buffer.read (frame))
            return;

        allWhole = allWhole && frame.isWhole();
        neverBackwards = neverBackwards && frame.counter >= last;
        last = frame.counter;
    };

    while (writing)
        readOnce();

    writer.join();
    readOnce();

    EXPECT_TRUE (allWhole);
    EXPECT_TRUE (neverBackwards);
    EXPECT_EQ (last, publishes) << "the last publish is what the reader ends with";
}
