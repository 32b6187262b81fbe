/*
 * Reverses the copy channel by channel, then passes it on with the track, slot and generation it
 * was made for.
 */
#include "StemReorientThread.h"

#include "MessageThreadDelivery.h"

#include <algorithm>

StemReorientThread::StemReorientThread (juce::AudioBuffer<float>&& slotCopy, int t, int s, int64_t generation,
                                        ResultHandler h)
    : juce::Thread ("Stem Reorient Thread"), buffer (std::move (slotCopy)), track (t), slot (s),
      stemGeneration (generation), handler (std::move (h))
{
}

// The buffer is moved into the result, so this can give the samples only once.
std::optional<StemReorientThread::Result> StemReorientThread::reverseCopy()
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        // Asked once per channel, so an exit request waits for at most one channel's reversal.
        if (threadShouldExit())
            return std::nullopt;

        // Asking for a write pointer would drop the buffer's clear mark.
        if (! buffer.hasBeenCleared())
        {
            auto* samples = buffer.getWritePointer (c);
            std::reverse (samples, samples + buffer.getNumSamples());
        }
    }

    Result result;
    result.ok = true;
    result.track = track;
    result.slot = slot;
    result.stemGeneration = stemGeneration;
    result.reversed = std::move (buffer);
    return result;
}

void StemReorientThread::run()
{
    if (auto result = reverseCopy())
        deliverOnMessageThread (handler, std::move (*result));
}
