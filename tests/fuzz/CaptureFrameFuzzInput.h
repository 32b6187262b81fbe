#pragma once

#include <juce_core/juce_core.h>

// One input of the capture frame fuzzers: byte 0 chooses the reader's cap (bit 0 set: the cap after
// a hello, else the one before) and how the stream arrives (bits 1 to 7: pieces of that many bytes,
// 0: all at once); the rest is the stream as a peer would send it. Before a hello the messages go
// through the helper's hello gate; every processIcon goes through the plug-in's icon reader.
namespace CaptureFrameFuzzInput
{
    struct Outcome
    {
        juce::uint32 payloadLimit = 0;
        size_t largestAllocation = 0;   // the largest single allocation while the reader ran
        int messages = 0;
        bool messageAfterStreamEnded = false;
        bool strangerPassedTheGate = false;   // before hello: more than one message, or not a hello, went on
        bool iconPastItsPixels = false;       // an icon's pixels claimed more than the block holds

        // Nothing larger than the cap was allocated, nothing was read past a broken frame, before
        // a hello only one hello reached the session, and no icon's pixels lay outside its block.
        bool holds() const
        {
            return largestAllocation <= payloadLimit && ! messageAfterStreamEnded && ! strangerPassedTheGate && ! iconPastItsPixels;
        }
    };

    Outcome run (const juce::uint8* data, size_t size);

    // The first byte of an input: the cap and the piece size.
    juce::uint8 control (bool afterHello, int pieceSize);
}
