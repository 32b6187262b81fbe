// libFuzzer target: the capture connection's frame reader over streams a peer might send (see
// CaptureFrameFuzzInput for the input's layout). Fails when a single allocation exceeded the
// reader's cap, whatever the frames announced or counted, or when a message came out of a stream
// after its first broken frame.

#include "../CaptureFrameFuzzInput.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    const auto outcome = CaptureFrameFuzzInput::run (data, size);

    if (! outcome.holds())
    {
        std::fprintf (stderr, "capture frames: largest allocation %zu bytes for a cap of %u; message after the end: %d\n",
                      outcome.largestAllocation, (unsigned) outcome.payloadLimit, (int) outcome.messageAfterStreamEnded);
        std::abort();
    }

    return 0;
}
