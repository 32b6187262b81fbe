// One writer and the take recorder's reader at once: in another process over a named region (as
// the helper and the plug-in share it) and in another thread (for the thread sanitizer). The
// writer retries a refused block, as a test writer may; the reader checks every frame arrives once,
// in order, whole.

#include "shared/PcmRing.h"
#include "shared/TavikSharedMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace TavikCaptureIpc;

namespace
{
float leftOf (std::uint64_t frame) { return (float) (frame % 4000000); }
float rightOf (std::uint64_t frame) { return -(float) (frame % 4000000) - 0.5f; }

// Pushes totalFrames frames in blocks of blockFrames, retrying refused blocks; returns the refusals.
std::uint32_t writeFrames (const PcmRingView& ring, std::uint32_t totalFrames, std::uint32_t blockFrames)
{
    std::vector<float> block;
    std::uint32_t refusals = 0;

    for (std::uint32_t first = 0; first < totalFrames; first += blockFrames)
    {
        const auto count = std::min (blockFrames, totalFrames - first);
        block.clear();

        for (std::uint32_t f = first; f < first + count; ++f)
        {
            block.push_back (leftOf (f));
            block.push_back (rightOf (f));
        }

        // The timestamp is the frame total after the block, so a reader can see both agree.
        while (! pcmRingPushInterleaved (ring, block.data(), count, 2, (std::int64_t) (first + count)))
        {
            ++refusals;
            std::this_thread::sleep_for (std::chrono::microseconds (50));
        }
    }

    return refusals;
}

// The take recorder: starts at the current write index, consumes until totalFrames have come.
struct Consumer
{
    explicit Consumer (PcmRingHeader* ringToRead) : ring (ringToRead)
    {
        ring->readIndex.store (ring->writeIndex.load (std::memory_order_acquire), std::memory_order_release);
        ring->droppedBlocks.store (0, std::memory_order_relaxed);
        ring->consumerAttached.store (1, std::memory_order_release);
    }

    // Reads what is there; false when nothing new came.
    bool readAvailable()
    {
        const auto ringCapacity = ring->capacityFrames.load (std::memory_order_relaxed);
        const auto* samples = reinterpret_cast<const float*> (reinterpret_cast<const char*> (ring) + pcmRingDataOffset);
        auto readIndex = ring->readIndex.load (std::memory_order_relaxed);
        const auto writeIndex = ring->writeIndex.load (std::memory_order_acquire);

        if (readIndex == writeIndex)
            return false;

        for (; readIndex != writeIndex; ++readIndex, ++frames)
        {
            const auto* frame = samples + (std::size_t) (readIndex & (ringCapacity - 1)) * 2;
            mismatches += (frame[0] != leftOf (frames) || frame[1] != rightOf (frames)) ? 1u : 0u;
        }

        ring->readIndex.store (readIndex, std::memory_order_release);
        return true;
    }

    PcmRingHeader* ring;
    std::uint64_t frames = 0;
    std::uint64_t mismatches = 0;
};

bool readExactly (int fd, void* data, size_t size)
{
    auto* bytes = static_cast<char*> (data);

    while (size > 0)
    {
        const auto got = ::read (fd, bytes, size);

        if (got <= 0)
            return false;

        bytes += got;
        size -= (size_t) got;
    }

    return true;
}
}

TEST (PcmRingAcrossProcesses, AForkedWritersFramesAllArriveInOrderThroughTheNamedRegion)
{
    constexpr std::uint32_t totalFrames = 3 * pcmRingCapacityFrames + 12345;
    constexpr std::uint32_t blockFrames = 997;
    const auto name = "/tvkring." + std::to_string (::getpid());

    int toParent[2], toChild[2];
    ASSERT_EQ (::pipe (toParent), 0);
    ASSERT_EQ (::pipe (toChild), 0);

    const auto child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        // The writer, as the helper: create and initialise, announce, wait until mapped, unlink, push.
        TavikSharedMemory region;
        char go = 0;

        if (! region.createAndMap (name, pcmRingBytes, true))
            ::_exit (2);

        auto* ring = static_cast<PcmRingHeader*> (region.getAddress());
        pcmRingInitialise (ring);

        if (::write (toParent[1], "r", 1) != 1 || ! readExactly (toChild[0], &go, 1))
            ::_exit (3);

        region.unlinkName();
        const auto refusals = writeFrames (*pcmRingCheck (ring, pcmRingBytes), totalFrames, blockFrames);
        ::_exit (::write (toParent[1], &refusals, sizeof (refusals)) == (ssize_t) sizeof (refusals) ? 0 : 4);
    }

    char ready = 0;
    ASSERT_TRUE (readExactly (toParent[0], &ready, 1));

    TavikSharedMemory region;
    ASSERT_TRUE (region.openAndMap (name, pcmRingBytes));
    auto* ring = static_cast<PcmRingHeader*> (region.getAddress());
    ASSERT_EQ (ring->ready.load (std::memory_order_acquire), 1u);
    ASSERT_EQ (ring->capacityFrames.load(), pcmRingCapacityFrames);

    Consumer consumer (ring);
    ASSERT_EQ (::write (toChild[1], "g", 1), 1);

    while (consumer.frames < totalFrames)
    {
        if (consumer.readAvailable())
            continue;

        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, WNOHANG), 0) << "the writer ended after " << consumer.frames << " frames";
        std::this_thread::sleep_for (std::chrono::microseconds (100));
    }

    std::uint32_t refusals = 0;
    ASSERT_TRUE (readExactly (toParent[0], &refusals, sizeof (refusals)));
    int status = -1;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);

    EXPECT_EQ (consumer.frames, (std::uint64_t) totalFrames);
    EXPECT_EQ (consumer.mismatches, 0u);
    EXPECT_EQ (ring->droppedBlocks.load(), refusals);
    EXPECT_EQ (ring->pushedBlocks.load(), (totalFrames + blockFrames - 1) / blockFrames);
    EXPECT_EQ (pcmRingReadStatistics (ring).totalFrames, (std::uint64_t) totalFrames);

    TavikSharedMemory again;
    EXPECT_FALSE (again.openAndMap (name, pcmRingBytes));   // the writer removed the name once mapped

    for (auto fd : { toParent[0], toParent[1], toChild[0], toChild[1] })
        ::close (fd);
}

TEST (PcmRingAcrossThreads, AWriterThreadsFramesAndStatisticsReachTheReaders)
{
    // A small ring, so that the writer wraps often and meets a full ring.
    constexpr std::uint32_t ringCapacity = 4096;
    constexpr std::uint32_t totalFrames = 200000;
    std::vector<std::uint64_t> region (pcmRingBytes / 8);
    auto* ring = reinterpret_cast<PcmRingHeader*> (region.data());
    pcmRingInitialise (ring);
    ring->capacityFrames = ringCapacity;

    Consumer consumer (ring);
    std::atomic<bool> writing { true };
    std::uint64_t inconsistentStatistics = 0, backwards = 0;

    std::thread writer ([&, view = *pcmRingCheck (ring, pcmRingBytes)] { writeFrames (view, totalFrames, 333); writing = false; });
    std::thread statisticsReader ([&]
    {
        std::uint64_t last = 0;

        while (writing)
        {
            const auto stats = pcmRingReadStatistics (ring);
            inconsistentStatistics += stats.totalFrames != (std::uint64_t) stats.lastTimestamp ? 1 : 0;
            backwards += stats.totalFrames < last ? 1 : 0;
            last = stats.totalFrames;
        }
    });

    while (consumer.frames < totalFrames)
        if (! consumer.readAvailable())
            std::this_thread::yield();

    writer.join();
    statisticsReader.join();

    EXPECT_EQ (consumer.mismatches, 0u);
    EXPECT_EQ (inconsistentStatistics, 0u);
    EXPECT_EQ (backwards, 0u);
    EXPECT_EQ (pcmRingReadStatistics (ring).totalFrames, (std::uint64_t) totalFrames);
}
