#pragma once

#include <juce_core/juce_core.h>

// One input of the capture frame fuzzers: byte 0 chooses the reader's cap (bit 0 set: the cap after
// a hello, else the one before) and how the stream arrives (bits 1 to 7: pieces of that many bytes,
// 0: all at once); the rest is the stream as a peer would send it.
namespace CaptureFrameFuzzInput
{
    struct Outcome
    {
        juce::uint32 payloadLimit = 0;
        size_t largestAllocation = 0;   // the largest single allocation while the reader ran
        int messages = 0;
        bool messageAfterStreamEnded = false;

        // Nothing larger than the cap was allocated, and nothing was read past a broken frame.
        bool holds() const { return largestAllocation <= payloadLimit && ! messageAfterStreamEnded; }
    };

    Outcome run (const juce::uint8* data, size_t size);

    // The first byte of an input: the cap and the piece size.
    juce::uint8 control (bool afterHello, int pieceSize);
}
