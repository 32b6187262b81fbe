#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <vector>

// Onset analysis: one mono signal becomes two tables of 64 ranked chop points, transient points
// on strong hits and spacey points in the calm between them. Positions are percentages of the
// signal's length; priority 1 is the point chosen first. Deterministic: the same samples and rate
// always give the same tables.
namespace TavikChopAnalysis
{
constexpr int numRankedPoints = 64;

// Frames of the onset envelope: a 2048-point transform every 512 samples.
constexpr int frameSize = 2048;
constexpr int hopSize = 512;

struct RankedPoint
{
    float positionPercent = 0.0f;   // 0 <= p < 100
    juce::int32 priority = 0;       // 1..64, unique within a table
};

struct Result
{
    bool succeeded = false;         // both tables hold 64 points
    bool cancelled = false;         // stopped: the tables are not to be used
    RankedPoint transientPoints[numRankedPoints] {};   // ascending by position, ties by priority
    RankedPoint spaceyPoints[numRankedPoints] {};
    juce::int32 numRealTransients = 0;                 // entries from detected candidates; the rest is grid fill
    juce::int32 numRealSpaceyPoints = 0;
};

// A peak (transient) or dip (spacey) of the envelope that passed its local-mean test.
struct OnsetCandidate
{
    juce::int32 frame = 0;
    float strength = 0.0f;          // 0..1
    float seconds = 0.0f;           // start of the frame's window (the ranking's distances)
    float positionPercent = 0.0f;
};

// The normalised, smoothed half-wave rectified spectral flux of samples, one value per hop
// (empty for fewer than 2048 samples). Returns false, with envelope emptied, when cancel (may be
// null) was raised; it is tested once per frame.
bool computeOnsetEnvelope (const float* samples, std::size_t numSamples, const std::atomic<bool>* cancel,
                           std::vector<float>& envelope);

// Picks and ranks one table from the envelope of a signal of numSamples samples. Returns true with
// 64 sorted points in out, or false with cancelledOut set when it stopped on cancel (may be null;
// the caller clears cancelledOut first). numReal receives the number of detected points. Given the
// signal itself (samples), each detected transient point then moves from the start of its frame
// onto the attack inside that frame (see AttackLocator), never as far as the next detected point;
// the ranking stays as picked, looking only within the band of sourceRate (see AttackLocator).
// Without samples, points stay at their frames' starts.
bool pickRankedPoints (const std::vector<float>& envelope, juce::uint64 numSamples, bool transient,
                       const std::atomic<bool>* cancel, RankedPoint out[numRankedPoints], juce::int32& numReal,
                       double sampleRate, float minSpacingPercent, bool& cancelledOut, const float* samples = nullptr,
                       double sourceRate = 0.0);

// 50 ms in percent of a signal of numSamples samples at sampleRate.
float computeMinSpacingPercent (std::size_t numSamples, double sampleRate);

// The whole analysis of one signal on the calling thread: envelope, then both tables. With no
// samples or a rate <= 0 the result is neither succeeded nor cancelled. sourceRate: the rate of the
// file the signal was converted from (0 when unknown or not converted), for the attacks.
Result analyse (const float* samples, std::size_t numSamples, double sampleRate, const std::atomic<bool>* cancel,
                double sourceRate = 0.0);
}
