/*
 * Moves blocks of audio frames into a ring in shared memory and keeps their statistics readable
 * without a lock. pcmRingInitialise prepares the header, and pcmRingCheck turns a mapped region
 * into the view that both push functions need. They share one path: test the room, copy the
 * samples in one or two parts, update the statistics, then publish the new write index. Indices
 * count frames and run on past the capacity, being reduced to a slot only when a block is placed.
 * The push path relies on there being a single writer.
 */
#include "PcmRing.h"

#include <cstring>
#include <initializer_list>

namespace TavikCaptureIpc
{
namespace
{
    constexpr auto relaxed = std::memory_order_relaxed;
    constexpr auto acquire = std::memory_order_acquire;
    constexpr auto release = std::memory_order_release;

    // Where a block lands: first frames from slot start on, the rest from slot 0.
    struct Placement
    {
        std::uint32_t start, first, rest;
    };

    bool refuse (PcmRingHeader* ring) noexcept
    {
        ring->droppedBlocks.fetch_add (1, relaxed);
        return false;
    }

    // While the take recorder is attached, a block must fit into what it has not read yet.
    bool hasRoom (const PcmRingHeader* ring, std::uint32_t capacity, std::uint32_t writeIndex, std::uint32_t numFrames) noexcept
    {
        // Tested even when no reader is attached: a block longer than the ring would wrap more
        // than once, which a Placement cannot express.
        if (capacity < numFrames)
            return false;

        // Without an attached recorder the writer overwrites old frames freely and does not look
        // at readIndex.
        if (ring->consumerAttached.load (acquire) != 1)
            return true;

        const auto readIndex = ring->readIndex.load (acquire);
        // Unsigned subtraction gives the unread frames even after writeIndex has wrapped. With
        // capacity 8, writeIndex 2 and readIndex 4294967294, 4 frames are unread and 4 still fit.
        return capacity - (writeIndex - readIndex) >= numFrames;
    }

    Placement place (std::uint32_t capacity, std::uint32_t writeIndex, std::uint32_t numFrames) noexcept
    {
        // The mask stands for a modulo and needs a power-of-two capacity. With capacity 8,
        // writeIndex 14 and 5 frames, start is 6, first is 2 and rest is 3.
        const auto start = writeIndex & (capacity - 1);
        const auto first = capacity - start < numFrames ? capacity - start : numFrames;
        return { start, first, numFrames - first };
    }

    // Every ring channel c of every frame takes source channel c, or source channel 0 when the
    // source has fewer channels.
    template <typename Source>
    void copyChannelwise (float* data, std::uint32_t ringChannels, Placement where, std::uint32_t numChannels, Source sample) noexcept
    {
        const auto copyPart = [&] (std::uint32_t slot, std::uint32_t count, std::uint32_t sourceFrame)
        {
            auto* out = data + (std::size_t) slot * ringChannels;

            for (std::uint32_t i = 0; i < count; ++i)
                for (std::uint32_t c = 0; c < ringChannels; ++c)
                    *out++ = sample (sourceFrame + i, c < numChannels ? c : 0);
        };

        // The second part continues in the source where the first stopped; when the block does not
        // wrap, its count is 0 and it copies nothing.
        copyPart (where.start, where.first, 0);
        copyPart (0, where.rest, where.first);
    }

    void addStatistics (PcmRingHeader* ring, std::uint32_t numFrames, std::int64_t timestamp) noexcept
    {
        // A relaxed load is enough, as only the writer changes this word. It goes, say, from 4 to
        // 5 while the words change and to 6 when they are done.
        const auto sequence = ring->statsSequence.load (relaxed);
        ring->statsSequence.store (sequence + 1, relaxed);

        // Each word is stored with release, so a reader that sees one of them sees the odd count
        // before it (fences would do the same, but the thread checker cannot follow them).
        const auto total = ((std::uint64_t) ring->totalFramesHigh.load (relaxed) << 32 | ring->totalFramesLow.load (relaxed)) + numFrames;
        // The sum is formed in 64 bits before it is split, so a carry reaches the high word: a low
        // word of 4294967295 plus 2 frames becomes 1, and the high word grows by one.
        ring->totalFramesLow.store ((std::uint32_t) total, release);
        ring->totalFramesHigh.store ((std::uint32_t) (total >> 32), release);
        ring->lastTimestampLow.store ((std::uint32_t) (std::uint64_t) timestamp, release);
        ring->lastTimestampHigh.store ((std::uint32_t) ((std::uint64_t) timestamp >> 32), release);

        ring->statsSequence.store (sequence + 2, release);
    }

    // The shared steps of both push forms around the copy of the samples. Only the view's own
    // copies size and place the copy; the header gives the indices and the room.
    template <typename Copy>
    bool push (const PcmRingView& ring, std::uint32_t numFrames, std::int64_t timestamp, Copy copySamples) noexcept
    {
        auto* header = ring.header;
        const auto writeIndex = header->writeIndex.load (relaxed);

        if (! hasRoom (header, ring.capacityFrames, writeIndex, numFrames))
            return refuse (header);

        copySamples (ring.samples, ring.channelCount, place (ring.capacityFrames, writeIndex, numFrames));
        addStatistics (header, numFrames, timestamp);
        // Comes after the copy: a reader that loads the new index with acquire also sees the
        // samples before it. Published earlier, it would expose frames not yet written.
        header->writeIndex.store (writeIndex + numFrames, release);
        header->pushedBlocks.fetch_add (1, relaxed);
        return true;
    }

    // Zero needs its own test because it would pass the mask: 8 & 7 is 0, 6 & 5 is 4, but 0 &
    // anything is 0 as well.
    bool isPowerOfTwo (std::uint32_t value) noexcept { return value != 0 && (value & (value - 1)) == 0; }
}

void pcmRingInitialise (PcmRingHeader* ring) noexcept
{
    ring->capacityFrames.store (pcmRingCapacityFrames, relaxed);
    ring->channelCount.store (pcmRingChannelCount, relaxed);
    ring->sampleRate.store (0, relaxed);
    ring->dataOffset.store (pcmRingDataOffset, relaxed);

    for (auto* word : { &ring->writeIndex, &ring->readIndex, &ring->monitorIndex, &ring->consumerAttached,
                        &ring->droppedBlocks, &ring->pushedBlocks, &ring->statsSequence, &ring->totalFramesLow,
                        &ring->totalFramesHigh, &ring->lastTimestampLow, &ring->lastTimestampHigh })
        word->store (0, relaxed);

    // Release pairs with the acquire load in pcmRingCheck: whoever sees 1 there also sees the
    // fields stored above.
    ring->ready.store (1, release);
}

void pcmRingAnnounceFormat (PcmRingHeader* ring, double sampleRate) noexcept
{
    // Written as a negation so that NaN, which fails every comparison, is turned away along with
    // zero and negative rates.
    if (! (sampleRate > 0.0))
        return;

    // The rate is stored before the generation is raised with release, so a reader that acquires
    // the new generation does not get the older rate.
    ring->sampleRate.store ((std::uint32_t) sampleRate, relaxed);
    ring->formatGeneration.fetch_add (1, release);
}

std::optional<PcmRingView> pcmRingCheck (void* region, std::size_t mappedBytes) noexcept
{
    constexpr auto headerBytes = sizeof (PcmRingHeader);

    if (region == nullptr || mappedBytes < headerBytes)
        return {};

    auto* header = static_cast<PcmRingHeader*> (region);

    if (header->ready.load (acquire) != 1)
        return {};

    const auto capacity = header->capacityFrames.load (relaxed);
    const auto channels = header->channelCount.load (relaxed);
    const auto dataOffset = header->dataOffset.load (relaxed);

    // These tests guard the next steps: zero channels would divide by zero, and an offset past the
    // region would make the subtraction wrap.
    if (! isPowerOfTwo (capacity) || channels == 0 || dataOffset < headerBytes || dataOffset > mappedBytes)
        return {};

    // capacity × channels × 4 ≤ what lies past the offset, asked by division so nothing can wrap.
    const auto framesThatFit = (mappedBytes - dataOffset) / sizeof (float) / channels;

    // For a region of pcmRingBytes, 4194304 bytes follow the header; divided by 4 and then by 2
    // channels they hold 524288 frames, exactly the capacity.
    if (capacity > framesThatFit)
        return {};

    return PcmRingView { header, reinterpret_cast<float*> (static_cast<char*> (region) + dataOffset), capacity, channels };
}

bool pcmRingPushInterleaved (const PcmRingView& ring, const float* frames, std::uint32_t numFrames,
                             std::uint32_t numChannels, std::int64_t timestamp) noexcept
{
    // An empty block succeeds before the source is looked at and leaves the counters and the
    // timestamp as they were.
    if (numFrames == 0)
        return true;

    if (frames == nullptr || numChannels == 0)
        return refuse (ring.header);

    return push (ring, numFrames, timestamp, [&] (float* data, std::uint32_t ringChannels, Placement where)
    {
        // With equal channel counts both sides have the same interleaved layout, so whole runs of
        // frames can be copied at once.
        if (numChannels == ringChannels)
        {
            const auto frameBytes = (std::size_t) ringChannels * sizeof (float);
            std::memcpy (data + (std::size_t) where.start * ringChannels, frames, where.first * frameBytes);
            std::memcpy (data, frames + (std::size_t) where.first * ringChannels, where.rest * frameBytes);
            return;
        }

        copyChannelwise (data, ringChannels, where, numChannels, [&] (std::uint32_t frame, std::uint32_t channel)
        {
            return frames[(std::size_t) frame * numChannels + channel];
        });
    });
}

bool pcmRingPush (const PcmRingView& ring, const float* const* channels, std::uint32_t numFrames,
                  std::uint32_t numChannels, std::int64_t timestamp) noexcept
{
    if (numFrames == 0)
        return true;

    return push (ring, numFrames, timestamp, [&] (float* data, std::uint32_t ringChannels, Placement where)
    {
        copyChannelwise (data, ringChannels, where, numChannels, [&] (std::uint32_t frame, std::uint32_t channel)
        {
            // The null test is made for each sample, so one missing channel gives silence while
            // the others are still copied.
            return channels[channel] != nullptr ? channels[channel][frame] : 0.0f;
        });
    });
}

PcmRingStatistics pcmRingReadStatistics (const PcmRingHeader* ring) noexcept
{
    for (;;)
    {
        // Acquire loads keep the second look at the count after the words it vouches for.
        const auto before = ring->statsSequence.load (acquire);
        const auto totalLow = ring->totalFramesLow.load (acquire);
        const auto totalHigh = ring->totalFramesHigh.load (acquire);
        const auto timeLow = ring->lastTimestampLow.load (acquire);
        const auto timeHigh = ring->lastTimestampHigh.load (acquire);

        // An odd count means the writer was in the middle of an update, and a changed one, such as
        // 4 before and 6 after, that an update came between the loads. Either way the four words
        // may not belong together and are read again.
        if ((before & 1) == 0 && ring->statsSequence.load (relaxed) == before)
            return { (std::uint64_t) totalHigh << 32 | totalLow, (std::int64_t) ((std::uint64_t) timeHigh << 32 | timeLow) };
    }
}
}
