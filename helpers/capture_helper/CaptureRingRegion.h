#pragma once

#include "shared/PcmRing.h"
#include "shared/TavikSharedMemory.h"

#include <juce_core/juce_core.h>

namespace TavikCapture
{
// The PCM ring of one connection, on the helper's side: a region under a fresh random name, created
// zero-filled, its header initialised, owned by this object (which removes the name once the
// plug-in has mapped the ring, or when it is destroyed). The ring is checked once, before anyone
// else knows its name; the writer indexes only with that check's copies (getView), never with the
// header the plug-in can rewrite.
//
// Created and announced on the message thread; the tap's audio thread pushes into getView().
class CaptureRingRegion
{
public:
    CaptureRingRegion() = default;

    // False when no random name could be made or the region could not be created.
    bool create();

    // A capture starts at this rate (above 0, else nothing is announced).
    void announceFormat (double sampleRate) noexcept;

    // The plug-in has mapped the ring: the name goes, the mapping stays.
    void unlinkName() { memory.unlinkName(); }

    TavikCaptureIpc::PcmRingHeader* getRing() const noexcept   { return view.header; }
    const TavikCaptureIpc::PcmRingView& getView() const noexcept { return view; }
    juce::String getName() const { return memory.getName(); }

private:
    TavikCaptureIpc::TavikSharedMemory memory;
    TavikCaptureIpc::PcmRingView view;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaptureRingRegion)
};
}
