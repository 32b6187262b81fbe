/*
 * Turns a mono signal into two tables of ranked chop points, one on rises of the spectrum and one
 * in the dips between them. analyse runs the chain: computeOnsetEnvelope reduces the signal to one
 * flux value per hop, then pickRankedPoints runs over that envelope twice, first for peaks and
 * then for dips. Each run collects local extrema, ranks them greedily by strength and distance,
 * and fills the rest of the table from an even grid. The cancel flag is polled inside the long
 * loops, so a stopped run can leave a table half filled.
 */
#include "TavikChopAnalysis.h"

#include "AttackLocator.h"
#include "OnsetTransform.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace TavikChopAnalysis
{
namespace
{
constexpr int numBins = frameSize / 2;
constexpr int localMeanRadius = 20;
constexpr float acceptanceMargin = 0.05f;
constexpr float minDistanceSeconds = 0.05f;
constexpr float gridStep = 100.0f / (float) numRankedPoints;
constexpr float samePositionTolerance = 1.1920929e-5f;

bool isRaised (const std::atomic<bool>* flag) noexcept
{
    return flag != nullptr && flag->load (std::memory_order_relaxed);
}

std::vector<OnsetCandidate> findCandidates (const std::vector<float>& e, juce::uint64 numSamples, bool transient,
                                            const std::atomic<bool>* cancel, double sampleRate, bool& cancelledOut)
{
    std::vector<OnsetCandidate> candidates;
    const auto length = (int) e.size();

    // Both neighbours are needed, so the first and last values cannot be candidates. The signed
    // length lets an empty envelope skip the loop, where an unsigned length - 2 would wrap.
    for (int i = 1; i <= length - 2; ++i)
    {
        if (isRaised (cancel))
        {
            cancelledOut = true;
            return {};
        }

        // Strict on the left and loose on the right makes a plateau count once, at its first
        // frame: in 0.2, 0.6, 0.6, 0.3 the second 0.6 fails against its equal neighbour.
        const auto isExtremum = transient ? (e[(size_t) i - 1] < e[(size_t) i] && e[(size_t) i] >= e[(size_t) i + 1])
                                          : (e[(size_t) i - 1] > e[(size_t) i] && e[(size_t) i] <= e[(size_t) i + 1]);
        if (! isExtremum)
            continue;

        const auto first = std::max (0, i - localMeanRadius);
        const auto last = std::min (length - 1, i + localMeanRadius);
        float sum = 0.0f;

        for (int k = first; k <= last; ++k)
            sum += e[(size_t) k];

        // Near the ends the window is cut short, so the divisor is the number of values really
        // added: frame 5 of a long envelope averages frames 0 to 25, 26 values.
        const auto mean = sum / (float) (last - first + 1);
        const auto value = e[(size_t) i];

        // With a mean of 0.30 a peak needs more than 0.35 and a dip less than 0.25, which drops
        // the ripples of a steady passage.
        if (transient ? ! (value > mean + acceptanceMargin) : ! (value < mean - acceptanceMargin))
            continue;

        OnsetCandidate candidate;
        candidate.frame = i;
        candidate.strength = transient ? value : 1.0f - value;
        candidate.seconds = (float) ((double) i * hopSize / sampleRate);
        candidate.positionPercent = (float) ((double) i * hopSize / (double) numSamples * 100.0);
        candidates.push_back (candidate);
    }

    return candidates;
}

bool hasPointCloserThan (const RankedPoint* points, int count, float position, float spacing) noexcept
{
    for (int k = 0; k < count; ++k)
        if (std::abs (points[k].positionPercent - position) < spacing)
            return true;

    return false;
}

// Moves each detected point from the start of its frame onto the attack that the frame covers,
// short of the next point's frame. Positions only move forward, so the order is kept.
void moveOntoAttacks (RankedPoint* points, const juce::int32* frames, int count, const float* samples,
                      juce::uint64 numSamples, double sampleRate, double sourceRate)
{
    // Points arrive in rank order, but the limit for each is its neighbour in time. Sorting
    // indices keeps points and frames parallel and leaves each priority with its entry.
    std::vector<int> byPosition ((size_t) count);

    for (int k = 0; k < count; ++k)
        byPosition[(size_t) k] = k;

    std::sort (byPosition.begin(), byPosition.end(), [frames] (int a, int b) { return frames[a] < frames[b]; });

    for (size_t k = 0; k < byPosition.size(); ++k)
    {
        const auto start = (juce::uint64) frames[byPosition[k]] * hopSize;
        // A frame spans four hops, so windows can overlap. Points at frames 10 and 12 start at
        // 5120 and 6144, so the first searches only up to 6144 instead of 7168.
        auto end = start + frameSize;

        if (k + 1 < byPosition.size())
            end = std::min (end, (juce::uint64) frames[byPosition[k + 1]] * hopSize);

        // Rounding to float must not carry a point at the very end of a long signal up to 100 %.
        const auto attack = AttackLocator::chopStart (samples, numSamples, start, end, sampleRate, sourceRate);
        const auto position = (float) ((double) attack / (double) numSamples * 100.0);
        points[byPosition[k]].positionPercent = std::min (position, std::nextafter (100.0f, 0.0f));
    }
}

bool hasPointWithin (const RankedPoint* points, int count, float position, float tolerance) noexcept
{
    for (int k = 0; k < count; ++k)
        if (std::abs (points[k].positionPercent - position) <= tolerance)
            return true;

    return false;
}
}

// A signal of 2 s gives 2.5 %, one of 10 s gives 0.5 %. Both arguments must be above zero, which
// analyse checks before calling.
float computeMinSpacingPercent (std::size_t numSamples, double sampleRate)
{
    const auto duration = (double) numSamples / sampleRate;
    return (float) ((double) minDistanceSeconds / duration * 100.0);
}

bool computeOnsetEnvelope (const float* samples, std::size_t numSamples, const std::atomic<bool>* cancel,
                           std::vector<float>& envelope)
{
    envelope.clear();

    // Too short for one frame is no failure: the envelope stays empty and pickRankedPoints fills
    // its table from the grid alone.
    if (numSamples < (std::size_t) frameSize)
        return true;

    // Only whole frames count: 4096 samples give (4096 - 2048) / 512 + 1 = 5 frames. Up to 511
    // samples at the end go unread.
    const auto numFrames = (numSamples - (std::size_t) frameSize) / hopSize + 1;
    envelope.reserve (numFrames);

    std::vector<float> window ((size_t) frameSize);

    for (int k = 0; k < frameSize; ++k)
        window[(size_t) k] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * k / (frameSize - 1)));

    static_assert (OnsetTransform::frameSize == frameSize);
    OnsetTransform transform;
    auto* frame = transform.input();
    // Starting from silence makes the whole spectrum of frame 0 count as a rise. That frame cannot
    // become a candidate, but it still affects the maximum and the smoothed value of frame 1.
    std::vector<float> previous ((size_t) numBins, 0.0f);

    for (std::size_t frameIndex = 0; frameIndex < numFrames; ++frameIndex)
    {
        if (isRaised (cancel))
        {
            envelope.clear();
            return false;
        }

        const auto* x = samples + frameIndex * hopSize;

        for (int k = 0; k < frameSize; ++k)
            frame[k] = x[k] * window[(size_t) k];

        // Bins above 1023 take no part.
        const auto* spectrum = transform.forward();
        float flux = 0.0f;

        for (int k = 0; k < numBins; ++k)
        {
            const auto re = spectrum[2 * k];
            const auto im = spectrum[2 * k + 1];
            const auto magnitude = std::sqrt (re * re + im * im);
            const auto rise = magnitude - previous[(size_t) k];

            if (rise > 0.0f)
                flux += rise;

            previous[(size_t) k] = magnitude;
        }

        envelope.push_back (flux);
    }

    // The scale of the transform does not matter once the envelope is normalised to its maximum.
    const auto peak = *std::max_element (envelope.begin(), envelope.end());

    if (peak > 0.0f)
        for (auto& value : envelope)
            value /= peak;

    if (envelope.size() >= 3)
    {
        // The average must read unsmoothed neighbours, hence the copy. An end value stands in for
        // its absent neighbour: 1.0, 0.4, 0.1 starts with (1.0 + 1.0 + 0.4) / 3 = 0.8. The highest
        // value may therefore end below 1.
        const auto original = envelope;
        const auto last = original.size() - 1;

        for (std::size_t k = 0; k <= last; ++k)
            envelope[k] = (original[k == 0 ? 0 : k - 1] + original[k] + original[std::min (k + 1, last)]) / 3.0f;
    }

    return true;
}

bool pickRankedPoints (const std::vector<float>& envelope, juce::uint64 numSamples, bool transient,
                       const std::atomic<bool>* cancel, RankedPoint out[numRankedPoints], juce::int32& numReal,
                       double sampleRate, float minSpacingPercent, bool& cancelledOut, const float* samples,
                       double sourceRate)
{
    const auto candidates = findCandidates (envelope, numSamples, transient, cancel, sampleRate, cancelledOut);

    if (cancelledOut)
        return false;

    // Greedy ranking: strong candidates far from the points already chosen come first.
    constexpr auto infinity = std::numeric_limits<float>::infinity();
    std::vector<float> distance (candidates.size(), infinity);
    std::vector<bool> marked (candidates.size(), false);
    juce::int32 chosenFrames[numRankedPoints] {};
    int chosen = 0;

    while (chosen < numRankedPoints)
    {
        if (isRaised (cancel))
        {
            cancelledOut = true;
            return false;
        }

        int best = -1;
        float bestScore = 0.0f;

        for (size_t i = 0; i < candidates.size(); ++i)
        {
            if (marked[i])
                continue;

            // Distances only shrink as points are added, so a candidate under 50 ms can be dropped
            // for good.
            if (distance[i] < minDistanceSeconds)
            {
                marked[i] = true;
                continue;
            }

            const auto& c = candidates[i];
            // The first choice goes by strength alone. Later ones weigh distance by 0.2 to 1.0:
            // strength 0.5 at 2 s scores 2 * 0.6 = 1.2 and beats strength 1.0 at 1 s, which
            // spreads the points out.
            const auto score = distance[i] == infinity ? c.strength : distance[i] * (0.8f * c.strength + 0.2f);

            // Scanned in frame order, so an equal score and strength keeps the earlier frame.
            if (best < 0 || score > bestScore || (score == bestScore && c.strength > candidates[(size_t) best].strength))
            {
                best = (int) i;
                bestScore = score;
            }
        }

        if (best < 0)
            break;

        const auto& winner = candidates[(size_t) best];
        // Marked before the spacing test, so that a refused winner is not picked again; each pass
        // uses up a candidate, which ends the loop.
        marked[(size_t) best] = true;

        if (hasPointCloserThan (out, chosen, winner.positionPercent, minSpacingPercent))
            continue;

        out[chosen] = { winner.positionPercent, chosen + 1 };
        chosenFrames[chosen] = winner.frame;
        ++chosen;

        for (size_t i = 0; i < candidates.size(); ++i)
            if (! marked[i])
                distance[i] = std::min (distance[i], std::abs (candidates[i].seconds - winner.seconds));
    }

    numReal = chosen;

    // After the ranking, so that where a point lands cannot change which points are chosen.
    if (transient && samples != nullptr)
        moveOntoAttacks (out, chosenFrames, chosen, samples, numSamples, sampleRate, sourceRate);

    // Too few detections: top up with an even grid, then with the grid's half steps.
    for (int k = 0; k < numRankedPoints && chosen < numRankedPoints; ++k)
    {
        const auto position = (float) k * gridStep;

        // On signals under 3.2 s the 50 ms spacing exceeds the grid step of 1.5625 %, so this pass
        // can leave the table short even when nothing was detected.
        if (! hasPointCloserThan (out, chosen, position, minSpacingPercent))
        {
            out[chosen] = { position, chosen + 1 };
            ++chosen;
        }
    }

    for (int k = 0; k < numRankedPoints && chosen < numRankedPoints; ++k)
    {
        const auto position = ((float) k + 0.5f) * gridStep;

        // Spacing is given up here and only a coinciding point blocks. Each point already in the
        // table can block at most one of the 64 half steps, so enough remain to reach 64 entries.
        if (! hasPointWithin (out, chosen, position, samePositionTolerance))
        {
            out[chosen] = { position, chosen + 1 };
            ++chosen;
        }
    }

    jassert (chosen == numRankedPoints);

    // Entries have to stay in order of choice until now, since chosenFrames runs parallel to them;
    // priority keeps that order after the sort.
    std::sort (out, out + numRankedPoints, [] (const RankedPoint& a, const RankedPoint& b)
    {
        return a.positionPercent < b.positionPercent || (a.positionPercent == b.positionPercent && a.priority < b.priority);
    });

    return true;
}

Result analyse (const float* samples, std::size_t numSamples, double sampleRate, const std::atomic<bool>* cancel,
                double sourceRate)
{
    Result result;

    if (sampleRate <= 0.0 || samples == nullptr || numSamples == 0)
        return result;

    const auto minSpacingPercent = computeMinSpacingPercent (numSamples, sampleRate);
    std::vector<float> envelope;

    if (! computeOnsetEnvelope (samples, numSamples, cancel, envelope))
    {
        result.cancelled = true;
        return result;
    }

    bool cancelled = false;

    if (! pickRankedPoints (envelope, numSamples, true, cancel, result.transientPoints, result.numRealTransients,
                            sampleRate, minSpacingPercent, cancelled, samples, sourceRate))
    {
        result.cancelled = true;
        return result;
    }

    // Without samples the spacey points stay at their frames' starts: they mark calm, so there is
    // no attack to move onto.
    if (! pickRankedPoints (envelope, numSamples, false, cancel, result.spaceyPoints, result.numRealSpaceyPoints,
                            sampleRate, minSpacingPercent, cancelled))
    {
        result.cancelled = true;
        return result;
    }

    result.succeeded = true;
    return result;
}
}
