/*
 * Builds one limiter per channel, runs buffers through them in channel order and can flush their
 * delay lines into a longer buffer. Each limiter carries its gain and delayed audio from block to
 * block, so appendTail belongs after the last processInPlace of a render.
 */
#include "LookaheadLimiterBank.h"

#include <algorithm>

LookaheadLimiterBank::LookaheadLimiterBank (double lookaheadMsToUse)
    : lookaheadMs (lookaheadMsToUse)
{
    prepare (numChannels, sampleRate);
}

void LookaheadLimiterBank::prepare (int channelsToUse, double rate)
{
    // The new set is built aside and moved in at the end, so a failed allocation leaves the old
    // limiters and settings in place.
    Limiters fresh;
    fresh.reserve ((std::size_t) std::max (0, channelsToUse));

    for (int c = 0; c < channelsToUse; ++c)
        fresh.push_back (std::make_unique<LookaheadLimiter> (lookaheadMs, rate));

    limiters = std::move (fresh);
    numChannels = channelsToUse;
    sampleRate = rate;
}

void LookaheadLimiterBank::processInPlace (juce::AudioBuffer<float>& buffer) noexcept
{
    analyseLookaheadLimiterPeaks (limiters.begin(), limiters.end(), buffer);
}

int LookaheadLimiterBank::getLargestLookaheadSamples() const noexcept
{
    int largest = 0;
    for (const auto& limiter : limiters)
        largest = std::max (largest, limiter->getLookaheadSamples());

    return largest;
}

void LookaheadLimiterBank::appendTail (juce::AudioBuffer<float>& buffer)
{
    const int tailLength = getLargestLookaheadSamples();
    const int channels = buffer.getNumChannels();
    const int oldLength = buffer.getNumSamples();

    if (tailLength == 0 || channels == 0)
        return;

    // Allocated before any limiter moves, so a failure leaves both the buffer and the limiters as they were.
    juce::AudioBuffer<float> longer (channels, oldLength + tailLength);
    longer.clear();

    for (int c = 0; c < channels; ++c)
    {
        // A buffer flagged as cleared holds only zeros, which longer already has.
        if (! buffer.hasBeenCleared())
            longer.copyFrom (c, 0, buffer, c, 0, oldLength);

        if (c >= (int) limiters.size())
            continue;

        auto& limiter = *limiters[(std::size_t) c];
        // Without lookahead a limiter delays nothing, so the tail stays at the zeros written by
        // clear.
        if (limiter.getLookaheadSamples() == 0)
            continue;

        auto* tail = longer.getWritePointer (c, oldLength);
        // Each zero pushed in brings out one delayed sample. With 220 samples of lookahead, 220
        // zeros empty the line.
        for (int i = 0; i < tailLength; ++i)
            tail[i] = (float) limiter.processSample (0.0);
    }

    buffer = std::move (longer);
}

void analyseLookaheadLimiterPeaks (LookaheadLimiterBank::Limiters::iterator first,
                                   LookaheadLimiterBank::Limiters::iterator last,
                                   juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();
    int channel = 0;

    // Stops at the shorter of the range and the channel count, so spare limiters keep their state
    // untouched.
    for (auto it = first; it != last && channel < buffer.getNumChannels(); ++it, ++channel)
        (*it)->process (buffer.getWritePointer (channel), numSamples);
}

void resetLookaheadLimiters (LookaheadLimiterBank::Limiters::iterator first,
                             LookaheadLimiterBank::Limiters::iterator last) noexcept
{
    for (auto it = first; it != last; ++it)
        (*it)->reset();
}
