/*
 * Moves audio from the mapped ring to the sink in short passes on a thread of its own. A pass
 * first settles the format, then the read position, and copies frames through the planar scratch
 * buffers once both hold. A changed format or too large a backlog sends it through align, which
 * picks a new position near the newest audio and announces the rate to the sink.
 */
#include "CaptureRingMonitor.h"

#include <algorithm>

class CaptureRingMonitor::MonitorThread final : public juce::Thread
{
public:
    explicit MonitorThread (CaptureRingMonitor& ownerToUse)
        : juce::Thread ("Browser Monitor Thread"), owner (ownerToUse) {}

    void run() override
    {
        while (! threadShouldExit())
        {
            owner.runPass();
            wait (passIntervalMs);
        }

        owner.setInactive();
    }

private:
    CaptureRingMonitor& owner;
};

CaptureRingMonitor::CaptureRingMonitor (ExternalRecordStatus& statusToUse, CaptureInputSink& sinkToUse)
    : status (statusToUse), sink (sinkToUse)
{
    for (auto& channel : planar)
        channel.resize ((size_t) scratchFrames);
}

CaptureRingMonitor::~CaptureRingMonitor()
{
    stop();
}

void CaptureRingMonitor::start (const Ring& newRing)
{
    stop();
    ring = newRing;
    // No valid rate equals 0, so the first pass that finds a format takes the changed-format
    // branch and aligns.
    seenFormatGeneration = 0;
    seenSampleRate = 0;
    thread = std::make_unique<MonitorThread> (*this);
    thread->startThread();
}

void CaptureRingMonitor::stop()
{
    synced = false;

    if (thread != nullptr)
    {
        thread->stopThread (-1);   // a pass never blocks: it sees the request within 3 ms
        thread.reset();
    }

    ring = {};
    status.captureMonitorActive = false;
}

void CaptureRingMonitor::setInactive()
{
    // The exchange makes passes without a usable format announce 0 once, not every 3 ms.
    if (synced.exchange (false))
        sink.announceFormat (0);

    status.captureMonitorActive = false;
}

void CaptureRingMonitor::runPass()
{
    auto* header = ring.header;
    const auto sampleRate = header != nullptr ? (int) header->sampleRate.load (std::memory_order_acquire) : 0;

    if (sampleRate <= 0 || (ring.channels != 1 && ring.channels != 2))
    {
        setInactive();
        return;
    }

    const auto generation = header->formatGeneration.load (std::memory_order_acquire);

    if (generation != seenFormatGeneration || sampleRate != seenSampleRate)
    {
        seenFormatGeneration = generation;
        seenSampleRate = sampleRate;
        align();
        return;
    }

    if (! synced.load())
    {
        align();
        synced = true;
        status.captureMonitorActive = true;
        return;
    }

    // A full sink ends the pass before monitorIndex moves, so the waiting frames stay in the ring
    // for a later pass.
    const auto room = (std::uint32_t) std::min (scratchFrames, sink.getFreeFrames());

    if (room < 1)
        return;

    const auto monitorIndex = header->monitorIndex.load();
    // Both indices run freely and wrap at 32 bits; the unsigned difference survives that:
    // writeIndex 5 less monitorIndex 4294967290 gives 11 frames.
    const auto backlog = header->writeIndex.load (std::memory_order_acquire) - monitorIndex;

    if (backlog > ring.capacity - ring.capacity / 2)
    {
        ++status.captureMonitorOverruns;
        align();
        return;
    }

    if (backlog == 0)
        return;

    const auto frames = std::min (backlog, room);
    copyFrames (monitorIndex, frames);

    // The helper may have lapped the frames while they were copied: they are no longer the ones
    // that were read.
    if (header->writeIndex.load (std::memory_order_acquire) - monitorIndex > ring.capacity)
    {
        ++status.captureMonitorOverruns;
        align();
        return;
    }

    // Stored after the lap check, so a discarded copy does not count as read.
    header->monitorIndex.store (monitorIndex + frames);

    const float* channels[2] = { planar[0].data(), planar[1].data() };
    sink.write (channels, (int) ring.channels, (int) frames);
}

void CaptureRingMonitor::copyFrames (std::uint32_t from, std::uint32_t frames)
{
    const auto* data = reinterpret_cast<const float*> (reinterpret_cast<const char*> (ring.header) + ring.dataOffset);
    const auto channels = ring.channels;

    for (std::uint32_t i = 0; i < frames; ++i)
    {
        // The mask turns the running index into a slot: with capacity 8, index 9 & 7 is slot 1.
        // Samples are interleaved, so a slot holds one value per channel.
        const auto slot = (from + i) & (ring.capacity - 1);

        for (std::uint32_t c = 0; c < channels; ++c)
            planar[c][i] = data[(size_t) slot * channels + c];
    }
}

void CaptureRingMonitor::align()
{
    auto* header = ring.header;
    const auto sampleRate = (std::uint32_t) header->sampleRate.load (std::memory_order_acquire);
    // At 48000 Hz this is 48000 * 60 / 1000 = 2880 frames, capped at the ring's capacity.
    const auto lead = std::min (ring.capacity, sampleRate * (std::uint32_t) leadMilliseconds / 1000u);

    header->monitorIndex.store (header->writeIndex.load (std::memory_order_acquire) - lead);
    ++resyncCount;
    sink.announceFormat ((int) sampleRate);
}
