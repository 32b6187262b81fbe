#pragma once

#include "shared/PcmRing.h"

#include <cstddef>

// Whether a mapped region announced as the capture ring can be read as one: a whole header that
// the helper has finished, a power-of-two capacity, channels, and sample data that lies inside the
// region. Any failure is a refusal; nothing of a refused region is read again.
namespace CaptureRingCheck
{
    bool isUsable (const TavikCaptureIpc::PcmRingHeader& header, std::size_t regionBytes) noexcept;

    // The header alone fits: what must hold before isUsable may read the header.
    bool holdsHeader (std::size_t regionBytes) noexcept;
}
