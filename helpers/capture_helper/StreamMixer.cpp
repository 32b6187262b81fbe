/*
 * Adds blocks of stereo frames from several streams into one ring buffer and hands the sum to a
 * callback in order. Positions count frames from construction and wrap only when they index the
 * ring, so they compare directly. addFrames sums a block at its stream's position, then passes on
 * what the slowest stream has completed or what the lag limit forces out; a leaving stream
 * triggers the same step.
 */
#include "StreamMixer.h"

#include <algorithm>

namespace TavikCapture
{
StreamMixer::StreamMixer (std::uint32_t capacityFrames, std::uint32_t maxLagFrames, Output outputToUse)
    : accumulator ((size_t) capacityFrames * channelCount, 0.0f),
      capacity (capacityFrames),
      maxLag (std::min (maxLagFrames, capacityFrames / 2)),
      output (std::move (outputToUse))
{
}

int StreamMixer::addStream() noexcept
{
    for (int i = 0; i < maxStreams; ++i)
    {
        if (! slots[(size_t) i].active)
        {
            slots[(size_t) i] = { true, emitted };
            return i;
        }
    }

    return -1;
}

void StreamMixer::removeStream (int slot) noexcept
{
    if (slot < 0 || slot >= maxStreams || ! slots[(size_t) slot].active)
        return;

    slots[(size_t) slot].active = false;

    // The slot is already inactive, so it no longer holds the others back. When it was the last
    // one, its remaining frames are flushed, as no later block would push them out.
    if (getActiveStreamCount() > 0)
        emitUpTo (slowestPosition());
    else
        emitUpTo (std::max (emitted, slots[(size_t) slot].position));
}

void StreamMixer::addFrames (int slot, const float* interleaved, std::uint32_t numFrames) noexcept
{
    if (slot < 0 || slot >= maxStreams || ! slots[(size_t) slot].active)
        return;

    auto& stream = slots[(size_t) slot];

    // A stream that fell behind what was passed on loses its late frames.
    const auto late = (std::uint32_t) std::min<std::uint64_t> (numFrames, emitted > stream.position ? emitted - stream.position : 0);
    // With emitted at 1000, position at 900 and 480 new frames, the first 100 are skipped and the
    // rest start at 1000. A block that is late as a whole only moves the position.
    stream.position += late;

    for (auto frame = late; frame < numFrames;)
    {
        // The quickest stream may not overtake what is still waiting to be passed on.
        if (stream.position - emitted >= capacity)
            emitUpTo (stream.position - capacity + 1);

        const auto offset = (size_t) (stream.position % capacity) * channelCount;

        if (interleaved != nullptr)
            for (std::uint32_t c = 0; c < channelCount; ++c)
                accumulator[offset + c] += interleaved[(size_t) frame * channelCount + c];

        ++stream.position;
        ++frame;
    }

    const auto slowest = slowestPosition();
    const auto quickest = quickestPosition();
    // With slowest 1000, quickest 10000 and maxLag 4800, output runs to 5200. The comparison keeps
    // the unsigned subtraction from wrapping near the start.
    emitUpTo (std::max (slowest, quickest > maxLag ? quickest - maxLag : 0));
}

int StreamMixer::getActiveStreamCount() const noexcept
{
    return (int) std::count_if (slots.begin(), slots.end(), [] (const Slot& s) { return s.active; });
}

std::uint64_t StreamMixer::slowestPosition() const noexcept
{
    auto slowest = quickestPosition();
    for (const auto& s : slots)
        if (s.active)
            slowest = std::min (slowest, s.position);
    return slowest;
}

std::uint64_t StreamMixer::quickestPosition() const noexcept
{
    auto quickest = emitted;
    for (const auto& s : slots)
        if (s.active)
            quickest = std::max (quickest, s.position);
    return quickest;
}

// Passes on [emitted, end) in at most two contiguous pieces and clears them for reuse.
void StreamMixer::emitUpTo (std::uint64_t end) noexcept
{
    while (emitted < end)
    {
        const auto start = (std::uint32_t) (emitted % capacity);
        // With capacity 1000, emitted 900 and end 1100, this gives 100 frames at 900, then 100 at
        // 0.
        const auto frames = (std::uint32_t) std::min<std::uint64_t> (end - emitted, capacity - start);
        auto* first = accumulator.data() + (size_t) start * channelCount;

        if (output)
            output (first, frames);

        // addFrames sums into the ring, so old frames must be zeroed even without an output. The
        // callback's pointer is therefore good only during its call.
        std::fill (first, first + (size_t) frames * channelCount, 0.0f);
        emitted += frames;
    }
}
}
