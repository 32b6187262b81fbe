#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

// The shared-memory ring through which captured audio goes from the capture helper to the plug-in:
// a 448-byte header, then capacityFrames frames of channelCount interleaved 32-bit floats. The
// layout is a format of two programs: offsets and widths are fixed, fields that different threads
// write sit 64 bytes apart, and every byte not named stays 0.
//
// Either side's peer can rewrite every header word at any time, so neither side indexes with the
// header: each checks the region once (pcmRingCheck) and keeps its own copy of the capacity, the
// channel count and where the samples lie (PcmRingView); a header rewritten later changes nothing
// they touch.
//
// One writer (the helper's audio thread, through the push functions) and up to two readers in the
// plug-in (the take recorder, which owns readIndex and consumerAttached, and the monitor, which
// owns monitorIndex). No lock on either side: writeIndex is published with release ordering and
// read with acquire ordering, readIndex likewise the other way; the frame total and the timestamp
// are guarded by statsSequence, odd while they change.
namespace TavikCaptureIpc
{
    inline constexpr std::uint32_t pcmRingCapacityFrames = 524288;   // a power of two
    inline constexpr std::uint32_t pcmRingChannelCount = 2;
    inline constexpr std::uint32_t pcmRingDataOffset = 448;
    inline constexpr std::size_t pcmRingBytes = pcmRingDataOffset + (std::size_t) pcmRingCapacityFrames * pcmRingChannelCount * sizeof (float);

    using PcmRingWord = std::atomic<std::uint32_t>;

    struct PcmRingHeader
    {
        PcmRingWord ready;               // 1 once the header is initialised; written last
        PcmRingWord formatGeneration;    // one more at each capture start with a known rate
        PcmRingWord sampleRate;          // Hz, the fraction cut off; 0 before the first capture
        PcmRingWord channelCount;
        PcmRingWord capacityFrames;
        PcmRingWord dataOffset;          // of the first sample, from the region's start
        std::uint32_t reserved0[10];
        PcmRingWord writeIndex;          // frames written so far, modulo 2^32 (the writer's)
        std::uint32_t reserved1[15];
        PcmRingWord readIndex;           // frames the take recorder consumed, modulo 2^32
        std::uint32_t reserved2[15];
        PcmRingWord monitorIndex;        // the monitor's own position; the writer never reads it
        std::uint32_t reserved3[15];
        PcmRingWord consumerAttached;    // 1 while the take recorder consumes: nothing unread is overwritten
        std::uint32_t reserved4[15];
        PcmRingWord droppedBlocks;       // blocks refused
        PcmRingWord pushedBlocks;        // blocks written
        std::uint32_t reserved5[14];
        PcmRingWord statsSequence;       // odd while the four words below change
        PcmRingWord totalFramesLow;
        PcmRingWord totalFramesHigh;
        PcmRingWord lastTimestampLow;
        PcmRingWord lastTimestampHigh;
        std::uint32_t reserved6[11];
    };

    static_assert (PcmRingWord::is_always_lock_free, "the ring's words are shared between processes");
    static_assert (sizeof (PcmRingHeader) == pcmRingDataOffset);
    static_assert (pcmRingBytes == 0x4001C0);

    // A checked ring: the header it shares with its peer, and this side's own copies of what it
    // indexes with, taken once by pcmRingCheck.
    struct PcmRingView
    {
        PcmRingHeader* header = nullptr;
        float* samples = nullptr;
        std::uint32_t capacityFrames = 0;   // a power of two
        std::uint32_t channelCount = 0;
    };

    // The statistics of every block written, read consistently.
    struct PcmRingStatistics
    {
        std::uint64_t totalFrames = 0;
        std::int64_t lastTimestamp = 0;
    };

    // Sets up a freshly created, zero-filled region: the format fields, every index and counter at
    // 0, and last ready = 1.
    void pcmRingInitialise (PcmRingHeader* ring) noexcept;

    // A capture starts: a rate above 0 is stored (its fraction cut off) and the generation counts
    // one more, so that readers notice even when the rate stays the same.
    void pcmRingAnnounceFormat (PcmRingHeader* ring, double sampleRate) noexcept;

    // Whether a mapped region of mappedBytes bytes can be read as a ring: a whole header the writer
    // has finished (ready 1), a data offset at or past the header, channels, a power-of-two
    // capacity and sample data inside the region, in arithmetic that cannot wrap. Reads each
    // header word once; nothing when the region fails.
    std::optional<PcmRingView> pcmRingCheck (void* region, std::size_t mappedBytes) noexcept;

    // Push numFrames frames, whole or not at all. Returns true when the block was written or is
    // empty, false when it was refused (counted in droppedBlocks): larger than the ring, no source,
    // or, while the take recorder is attached, more than the room it has left. Mono input fills
    // every ring channel, channels beyond the ring's are dropped. No lock, no allocation, no
    // system call.
    bool pcmRingPushInterleaved (const PcmRingView& ring, const float* frames, std::uint32_t numFrames,
                                 std::uint32_t numChannels, std::int64_t timestamp) noexcept;

    // The same from one array per source channel; a null array stands for silence. channels must
    // hold at least one pointer.
    bool pcmRingPush (const PcmRingView& ring, const float* const* channels, std::uint32_t numFrames,
                      std::uint32_t numChannels, std::int64_t timestamp) noexcept;

    // Retries while the writer is changing the statistics.
    PcmRingStatistics pcmRingReadStatistics (const PcmRingHeader* ring) noexcept;
}
