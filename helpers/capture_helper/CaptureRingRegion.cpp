/*
 * Builds the ring in shared memory and hands out a view of it only once the initialised header has
 * passed the check. The order is name, mapping, header, check, view.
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

    TavikCaptureIpc::pcmRingInitialise (static_cast<TavikCaptureIpc::PcmRingHeader*> (memory.getAddress()));

    const auto checked = TavikCaptureIpc::pcmRingCheck (memory.getAddress(), memory.getSize());
    if (! checked.has_value())
    {
        // The view has not been assigned yet, so nothing refers to the mapping that is closed
        // here.
        memory.closeMapping();
        return false;
    }

    // Assigned last: a create that fails leaves the view as it was.
    view = *checked;
    return true;
}

void CaptureRingRegion::announceFormat (double sampleRate) noexcept
{
    if (auto* ring = getRing())
        TavikCaptureIpc::pcmRingAnnounceFormat (ring, sampleRate);
}
}
