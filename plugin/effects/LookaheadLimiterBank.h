#pragma once

#include "LookaheadLimiter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

// One LookaheadLimiter per channel, limited independently (no linking). The engine keeps a 5 ms
// bank and a 0 ms bank after its racks; the exports use 5 ms banks and append the limiter's tail
// at the end of a render. One owner thread; no locks.
class LookaheadLimiterBank
{
public:
    using Limiters = std::vector<std::unique_ptr<LookaheadLimiter>>;

    // Ready for 44,100 Hz and 2 channels until prepared.
    explicit LookaheadLimiterBank (double lookaheadMs);

    // Allocates. Replaces every limiter with a new one for the rate; all earlier state is dropped.
    void prepare (int numChannels, double sampleRate);

    // Limits channel i with limiter i; channels without a limiter pass unchanged and undelayed.
    void processInPlace (juce::AudioBuffer<float>& buffer) noexcept;

    // Offline renders only (allocates): feeds T samples of silence through the limiters and makes
    // the buffer T samples longer, T being the largest lookahead, so that the audio still inside
    // the delay lines comes out under gain control. Throws std::bad_alloc with the buffer left as
    // it was when the larger buffer cannot be allocated. Channels without a limiter get silence.
    void appendTail (juce::AudioBuffer<float>& buffer);

    int getLargestLookaheadSamples() const noexcept;
    double getLookaheadMs() const noexcept { return lookaheadMs; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }

    Limiters& getLimiters() noexcept { return limiters; }
    Limiters::iterator begin() noexcept { return limiters.begin(); }
    Limiters::iterator end() noexcept { return limiters.end(); }

private:
    Limiters limiters;
    double sampleRate = 44100.0;
    int numChannels = 2;
    double lookaheadMs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookaheadLimiterBank)
};

// The bank's block pass over a range of its limiters: channel i of the buffer through the i-th
// limiter of the range, in place, delayed by that limiter's lookahead. Marks the buffer not clear.
void analyseLookaheadLimiterPeaks (LookaheadLimiterBank::Limiters::iterator first,
                                   LookaheadLimiterBank::Limiters::iterator last,
                                   juce::AudioBuffer<float>& buffer) noexcept;

// A clean start for every limiter of the range; no allocation.
void resetLookaheadLimiters (LookaheadLimiterBank::Limiters::iterator first,
                             LookaheadLimiterBank::Limiters::iterator last) noexcept;
