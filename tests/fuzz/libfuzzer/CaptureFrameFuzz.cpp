// libFuzzer target: the capture connection's frame reader over streams a peer might send (see
// CaptureFrameFuzzInput for the input's layout). Fails when a single allocation exceeded the
// reader's cap, whatever the frames announced or counted, when a message came out of a stream
// after its first broken frame, when before a hello anything but one hello passed the helper's
// hello gate, or when an icon's pixels lay outside the bytes that carried them.

#include "../CaptureFrameFuzzInput.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    const auto outcome = CaptureFrameFuzzInput::run (data, size);

    if (! outcome.holds())
    {
        std::fprintf (stderr, "capture frames: largest allocation %zu bytes for a cap of %u; message after the end: %d; "
                              "past the hello gate: %d; icon past its pixels: %d\n",
                      outcome.largestAllocation, (unsigned) outcome.payloadLimit, (int) outcome.messageAfterStreamEnded,
                      (int) outcome.strangerPassedTheGate, (int) outcome.iconPastItsPixels);
        std::abort();
    }

    return 0;
}
