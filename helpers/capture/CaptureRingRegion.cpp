/*
 * Maps a shared memory ring for PCM audio under a generated name and initialises its header before
 * create() reports success. Without a mapped ring, announcing a sample rate does nothing.
 */
#include "CaptureRingRegion.h"

#include "shared/CaptureRandom.h"

namespace TavikCapture
{
bool CaptureRingRegion::create()
{
    const auto name = TavikCaptureIpc::makePcmRingName();

    if (name.isEmpty() || ! memory.createAndMap (name.toStdString(), TavikCaptureIpc::pcmRingBytes, true))
        return false;

    TavikCaptureIpc::pcmRingInitialise (getRing());
    return true;
}

void CaptureRingRegion::announceFormat (double sampleRate) noexcept
{
    if (auto* ring = getRing())
        TavikCaptureIpc::pcmRingAnnounceFormat (ring, sampleRate);
}

TavikCaptureIpc::PcmRingHeader* CaptureRingRegion::getRing() const noexcept
{
    return static_cast<TavikCaptureIpc::PcmRingHeader*> (memory.getAddress());
}
}
