#pragma once

#include <juce_core/juce_core.h>

// xorshift64*: the fuzzers' source of choices. The same seed gives the same inputs on every machine.
class FuzzRandom
{
public:
    explicit FuzzRandom (juce::uint64 seed) : state (seed != 0 ? seed : 1) {}

    juce::uint64 next()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 2685821657736338717ull;
    }

    size_t below (size_t bound) { return bound == 0 ? 0 : (size_t) (next() % bound); }
    bool chance (int percent) { return (int) below (100) < percent; }

private:
    juce::uint64 state;
};
