#pragma once

#include "core/WaveformPeak.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

// A min/max pyramid over every channel of one buffer, so that the peaks of any window cost the
// pyramid's blocks inside it plus the raw samples at its two edges. A window's result is the same
// as a raw scan's, bit for bit: both start from 0 and skip what a comparison skips (NaN).
//
// Level 0 holds one {min, max} per whole block of `baseBlock` samples; each level above holds one
// per `fan` whole blocks of the level below. Partial blocks at the end are left out: the raw edge
// scan covers them.
//
// Threads: built on any thread (a worker, never the audio thread); read-only afterwards, so any
// number of threads may scan with it.
class PeakPyramid
{
public:
    static constexpr int baseBlock = 32;
    static constexpr int fan = 8;

    PeakPyramid() = default;

    // Builds over `audio`. `keepGoing`, when set, is asked between stretches of samples; once it
    // answers false the build stops and gives an empty pyramid.
    static PeakPyramid build (const juce::AudioBuffer<float>& audio, const std::function<bool()>& keepGoing = {});

    bool isEmpty() const noexcept { return levels.empty(); }

    // Whether the pyramid describes audio of this shape (built over it, or over the same samples).
    bool matches (const juce::AudioBuffer<float>& audio) const noexcept;

    // {min, max} over [start, end) of `audio`, the buffer the pyramid was built over, both starting
    // from 0; the range is clamped to the buffer. An empty pyramid scans the raw samples.
    WaveformPeak scan (const juce::AudioBuffer<float>& audio, int start, int end) const noexcept;

    // The same by reading every sample.
    static WaveformPeak scanRaw (const juce::AudioBuffer<float>& audio, int start, int end) noexcept;

    // Bytes the pyramid holds.
    size_t getMemoryBytes() const noexcept;

private:
    int numSamples = 0, numChannels = 0;
    std::vector<std::vector<WaveformPeak>> levels;
};
