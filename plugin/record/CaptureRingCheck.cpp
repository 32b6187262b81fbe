/*
 * Decides whether a mapped region can be read as a PCM ring, by its size first and then by the
 * geometry its header states.
 */
#include "CaptureRingCheck.h"

namespace CaptureRingCheck
{
bool holdsHeader (std::size_t regionBytes) noexcept
{
    return regionBytes >= sizeof (TavikCaptureIpc::PcmRingHeader);
}

bool isUsable (const TavikCaptureIpc::PcmRingHeader& header, std::size_t regionBytes) noexcept
{
    if (! holdsHeader (regionBytes) || header.ready.load (std::memory_order_acquire) != 1)
        return false;

    const auto capacity = (std::uint64_t) header.capacityFrames.load();
    const auto channels = (std::uint64_t) header.channelCount.load();
    const auto dataOffset = (std::uint64_t) header.dataOffset.load();

    // A power of two shares no bit with the number below it: 65536 & 65535 is 0, 48000 & 47999 is
    // not. The monitor's slot mask relies on this.
    const auto powerOfTwo = capacity != 0 && (capacity & (capacity - 1)) == 0;

    return powerOfTwo
        && channels != 0
        && dataOffset >= sizeof (TavikCaptureIpc::PcmRingHeader)
        && dataOffset + capacity * channels * sizeof (float) <= (std::uint64_t) regionBytes;
}
}
