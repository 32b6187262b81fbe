#include "audio/ChopAnalysisThread.h"
#include "audio/StudioImportingManager.h"
#include "audio/TavikChopAnalysis.h"
#include "support/GeneratedDrumLoops.h"
#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

using namespace TavikChopAnalysis;

namespace
{
constexpr double rate = 44100.0;

// The table as (position, priority) pairs, for readable failures.
std::vector<std::pair<float, int>> entries (const RankedPoint* table)
{
    std::vector<std::pair<float, int>> list;

    for (int i = 0; i < numRankedPoints; ++i)
        list.emplace_back (table[i].positionPercent, table[i].priority);

    return list;
}

// The grid fill: pass 1 places k * 1.5625 % unless a point already lies closer than the spacing,
// pass 2 the half steps; priorities in order of placement.
std::vector<std::pair<float, int>> gridTable (float minSpacingPercent)
{
    std::vector<std::pair<float, int>> list;

    for (int k = 0; k < 64; ++k)
    {
        const auto p = (float) k * 1.5625f;
        bool blocked = false;

        for (const auto& e : list)
            blocked = blocked || std::abs (e.first - p) < minSpacingPercent;

        if (! blocked)
            list.emplace_back (p, (int) list.size() + 1);
    }

    for (int k = 0; k < 64 && list.size() < 64; ++k)
        list.emplace_back (((float) k + 0.5f) * 1.5625f, (int) list.size() + 1);

    std::sort (list.begin(), list.end());
    return list;
}

void expectSortedWithUniquePriorities (const RankedPoint* table)
{
    std::vector<bool> seen (65, false);

    for (int i = 0; i < numRankedPoints; ++i)
    {
        EXPECT_GE (table[i].positionPercent, 0.0f);
        EXPECT_LT (table[i].positionPercent, 100.0f);
        ASSERT_GE (table[i].priority, 1);
        ASSERT_LE (table[i].priority, 64);
        EXPECT_FALSE (seen[(size_t) table[i].priority]) << "priority " << table[i].priority << " twice";
        seen[(size_t) table[i].priority] = true;

        if (i > 0)
        {
            EXPECT_LE (table[i - 1].positionPercent, table[i].positionPercent);
        }
    }
}

// A drum-like hit: a decaying burst, the same every time.
void addHit (std::vector<float>& signal, int start, float amplitude)
{
    for (int i = 0; i < 400 && start + i < (int) signal.size(); ++i)
        signal[(size_t) (start + i)] += amplitude * std::exp (-i / 60.0f) * std::sin (0.3f * (float) i + 0.5f * std::sin (0.05f * (float) i));
}

// Hits on multiples of the hop, far enough apart that their windows never overlap, so equal hits
// give exactly equal envelope values. At this rate a frame lasts exactly 1/64 s, so distances in
// seconds carry no rounding and equal distances really tie.
constexpr double clickRate = 32768.0;
constexpr int firstHit = 20 * hopSize;
constexpr int hitSpacing = 12 * hopSize;   // 187.5 ms

std::vector<float> clickTrain (const std::vector<float>& amplitudes, int& lengthOut)
{
    lengthOut = firstHit + (int) amplitudes.size() * hitSpacing + 20 * hopSize;
    std::vector<float> signal ((size_t) lengthOut, 0.0f);

    for (size_t k = 0; k < amplitudes.size(); ++k)
        addHit (signal, firstHit + (int) k * hitSpacing, amplitudes[k]);

    return signal;
}

// The real transient points as hit indices, in priority order; -1 for a point on no hit.
std::vector<int> hitsInPriorityOrder (const Result& result, int length, int numHits)
{
    std::vector<int> order ((size_t) result.numRealTransients, -1);

    for (const auto& point : result.transientPoints)
    {
        if (point.priority > result.numRealTransients)
            continue;

        // A point sits on its hit's attack: at most 3 ms ahead of the hit and at most 1 ms late.
        const auto sample = (double) point.positionPercent / 100.0 * length;

        for (int k = 0; k < numHits; ++k)
        {
            const auto hit = firstHit + k * hitSpacing;

            if (sample >= hit - 0.003 * clickRate && sample <= hit + 0.001 * clickRate)
                order[(size_t) point.priority - 1] = k;
        }
    }

    return order;
}

Result runOnThread (std::vector<float> samples, double sampleRate, std::function<void (ChopAnalysisThread&)> beforeStart = {},
                    std::function<void (ChopAnalysisThread&)> afterStart = {})
{
    std::optional<Result> delivered;
    int deliveries = 0;
    ChopAnalysisThread thread (std::move (samples), [&] (Result r) { delivered = r; ++deliveries; }, sampleRate);
    EXPECT_EQ (thread.getThreadName(), "Tavik Chop Analysis Thread");

    if (beforeStart)
        beforeStart (thread);

    thread.startThread();

    if (afterStart)
        afterStart (thread);

    EXPECT_TRUE (pumpMessagesUntil ([&] { return delivered.has_value(); }, 60000));
    EXPECT_TRUE (thread.waitForThreadToExit (10000));
    pumpMessagesFor (10);
    EXPECT_EQ (deliveries, 1);
    return delivered.value_or (Result {});
}
}

TEST (OnsetAnalysisTest, SilenceAndShortInputGiveTheGridAlone)
{
    juce::Random random (7);
    auto noise = [&] (int n) { std::vector<float> s ((size_t) n); for (auto& v : s) v = random.nextFloat() - 0.5f; return s; };

    struct Row { const char* name; std::vector<float> samples; };
    const Row rows[] = {
        { "ten seconds of silence", std::vector<float> ((size_t) rate * 10, 0.0f) },
        { "three seconds of silence", std::vector<float> ((size_t) rate * 3, 0.0f) },
        { "1000 samples of noise", noise (1000) },
        { "2047 samples of noise", noise (2047) },
        { "2048 samples: one frame", noise (2048) },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto result = analyse (row.samples.data(), row.samples.size(), rate, nullptr);
        const auto expected = gridTable (computeMinSpacingPercent (row.samples.size(), rate));

        EXPECT_TRUE (result.succeeded);
        EXPECT_FALSE (result.cancelled);
        EXPECT_EQ (result.numRealTransients, 0);
        EXPECT_EQ (result.numRealSpaceyPoints, 0);
        EXPECT_EQ (entries (result.transientPoints), expected);
        EXPECT_EQ (entries (result.spaceyPoints), expected);
    }

    // The worked example: under 50 ms only 0 % survives the first pass.
    const auto shortResult = analyse (rows[2].samples.data(), 1000, rate, nullptr);
    EXPECT_EQ (shortResult.transientPoints[0].positionPercent, 0.0f);
    EXPECT_EQ (shortResult.transientPoints[0].priority, 1);
    EXPECT_EQ (shortResult.transientPoints[1].positionPercent, 0.78125f);
    EXPECT_EQ (shortResult.transientPoints[63].positionPercent, 97.65625f);
    EXPECT_EQ (shortResult.transientPoints[63].priority, 64);
}

TEST (OnsetAnalysisTest, NoSamplesOrNoRateIsNeitherSucceededNorCancelled)
{
    struct Row { const char* name; std::vector<float> samples; double sampleRate; };
    const Row rows[] = {
        { "rate 0", std::vector<float> (50000, 0.1f), 0.0 },
        { "negative rate", std::vector<float> (50000, 0.1f), -44100.0 },
        { "no samples", {}, rate },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto result = runOnThread (row.samples, row.sampleRate);
        EXPECT_FALSE (result.succeeded);
        EXPECT_FALSE (result.cancelled);
        EXPECT_EQ (result.numRealTransients, 0);
        EXPECT_EQ (result.numRealSpaceyPoints, 0);
    }
}

TEST (OnsetAnalysisTest, ClickTrainsRankStrongAndDistantHitsFirst)
{
    struct Row { const char* name; std::vector<float> amplitudes; std::vector<int> expectedOrder; };
    const Row rows[] = {
        // Equal hits tie on strength: the earliest wins, then the farthest from those chosen,
        // equal distances again going to the earlier hit.
        { "nine equal hits", { 1, 1, 1, 1, 1, 1, 1, 1, 1 }, { 0, 8, 4, 2, 6, 1, 3, 5, 7 } },
        { "the loudest first, then the earlier of two equal ones", { 0.4f, 1.0f, 0.4f }, { 1, 0, 2 } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        int length = 0;
        const auto signal = clickTrain (row.amplitudes, length);
        const auto result = analyse (signal.data(), signal.size(), clickRate, nullptr);
        const auto numHits = (int) row.amplitudes.size();

        ASSERT_TRUE (result.succeeded);
        EXPECT_EQ (result.numRealTransients, numHits);
        EXPECT_EQ (hitsInPriorityOrder (result, length, numHits), row.expectedOrder);
        expectSortedWithUniquePriorities (result.transientPoints);
        expectSortedWithUniquePriorities (result.spaceyPoints);

        // One calm point after each hit: between its transient point and the next one.
        EXPECT_EQ (result.numRealSpaceyPoints, numHits);
        std::vector<float> transients, calm;

        for (const auto& point : result.transientPoints)
            if (point.priority <= result.numRealTransients)
                transients.push_back (point.positionPercent);

        for (const auto& point : result.spaceyPoints)
            if (point.priority <= result.numRealSpaceyPoints)
                calm.push_back (point.positionPercent);

        ASSERT_EQ (calm.size(), transients.size());
        transients.push_back (100.0f);

        for (size_t k = 0; k < calm.size(); ++k)
        {
            EXPECT_GT (calm[k], transients[k]) << "calm point " << k;
            EXPECT_LT (calm[k], transients[k + 1]) << "calm point " << k;
        }
    }
}

TEST (OnsetAnalysisTest, TheSameSignalAlwaysGivesTheSameTables)
{
    int length = 0;
    auto signal = clickTrain ({ 1.0f, 0.3f, 0.7f, 0.7f, 0.2f, 1.0f, 0.5f }, length);
    juce::Random random (99);

    for (auto& v : signal)
        v += 0.05f * (random.nextFloat() - 0.5f);

    const auto first = analyse (signal.data(), signal.size(), rate, nullptr);
    const auto second = analyse (signal.data(), signal.size(), rate, nullptr);
    const auto threaded = runOnThread (signal, rate);

    ASSERT_TRUE (first.succeeded);
    ASSERT_TRUE (threaded.succeeded);

    for (const auto* other : { &second, &threaded })
    {
        EXPECT_EQ (entries (other->transientPoints), entries (first.transientPoints));
        EXPECT_EQ (entries (other->spaceyPoints), entries (first.spaceyPoints));
        EXPECT_EQ (other->numRealTransients, first.numRealTransients);
        EXPECT_EQ (other->numRealSpaceyPoints, first.numRealSpaceyPoints);
    }
}

TEST (OnsetAnalysisTest, RankingOnAHandMadeEnvelope)
{
    // Frames of 1 ms (512 samples at 512 kHz); the spacing rule is switched off by a tiny
    // minimum so that the 50 ms distance rule acts alone, except in the last row.
    constexpr double frameRate = 512000.0;
    const juce::uint64 numSamples = 2000 * hopSize;

    struct Peak { int frame; float value; };
    struct Row { const char* name; std::vector<Peak> peaks; float minSpacing; std::vector<int> expectedFrames; float baseline = 0.0f; };
    const Row rows[] = {
        { "a single peak", { { 1000, 1.0f } }, 0.001f, { 1000 } },
        { "49 ms after a chosen point is dropped, 51 ms is not", { { 100, 1.0f }, { 149, 0.9f }, { 400, 0.95f }, { 451, 0.9f } }, 0.001f, { 100, 451, 400 } },
        { "equal score and strength: the earlier frame", { { 300, 0.8f }, { 700, 0.8f } }, 0.001f, { 300, 700 } },
        { "a peak not 0.05 above its local mean is no candidate", { { 500, 1.0f }, { 1500, 0.54f } }, 0.001f, { 500 }, 0.5f },
        { "the spacing in percent drops a point 3 % away", { { 100, 1.0f }, { 160, 0.9f } }, 3.5f, { 100 } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        std::vector<float> envelope (2000, row.baseline);

        for (const auto& peak : row.peaks)
            envelope[(size_t) peak.frame] = peak.value;

        RankedPoint table[numRankedPoints];
        juce::int32 numReal = -1;
        bool cancelled = false;
        ASSERT_TRUE (pickRankedPoints (envelope, numSamples, true, nullptr, table, numReal, frameRate, row.minSpacing, cancelled));
        EXPECT_FALSE (cancelled);
        ASSERT_EQ (numReal, (int) row.expectedFrames.size());
        expectSortedWithUniquePriorities (table);

        for (size_t rank = 0; rank < row.expectedFrames.size(); ++rank)
        {
            const auto expectedPosition = (float) ((double) row.expectedFrames[rank] * hopSize / (double) numSamples * 100.0);
            const auto* point = std::find_if (table, table + numRankedPoints, [&] (const RankedPoint& p) { return p.priority == (int) rank + 1; });
            EXPECT_EQ (point->positionPercent, expectedPosition) << "priority " << rank + 1;
        }

        // The fill leaves out grid positions closer than the spacing to a detected point.
        for (const auto& point : table)
        {
            if (point.priority <= numReal || std::fmod (point.positionPercent, 1.5625f) != 0.0f)
                continue;

            for (const auto& detected : table)
            {
                if (detected.priority <= numReal)
                {
                    EXPECT_GE (std::abs (point.positionPercent - detected.positionPercent), row.minSpacing);
                }
            }
        }
    }
}

TEST (OnsetAnalysisTest, SpaceyPointsSitInTheDips)
{
    std::vector<float> envelope (300, 0.8f);
    envelope[150] = 0.1f;   // a dip well below its local mean
    envelope[40] = 0.78f;   // a dip too shallow to count

    RankedPoint table[numRankedPoints];
    juce::int32 numReal = -1;
    bool cancelled = false;
    ASSERT_TRUE (pickRankedPoints (envelope, 300 * hopSize, false, nullptr, table, numReal, rate, 0.5f, cancelled));
    ASSERT_EQ (numReal, 1);

    const auto* first = std::find_if (table, table + numRankedPoints, [] (const RankedPoint& p) { return p.priority == 1; });
    EXPECT_EQ (first->positionPercent, (float) (150.0 / 300.0 * 100.0));
}

TEST (OnsetAnalysisTest, CancellationStopsTheAnalysis)
{
    int length = 0;
    auto signal = clickTrain (std::vector<float> (40, 1.0f), length);

    std::atomic<bool> raised { true };
    const auto direct = analyse (signal.data(), signal.size(), rate, &raised);
    EXPECT_TRUE (direct.cancelled);
    EXPECT_FALSE (direct.succeeded);

    RankedPoint table[numRankedPoints];
    juce::int32 numReal = 0;
    bool cancelled = false;
    EXPECT_FALSE (pickRankedPoints (std::vector<float> (100, 0.0f), 51200, true, &raised, table, numReal, rate, 1.0f, cancelled));
    EXPECT_TRUE (cancelled);

    struct Row { const char* name; std::function<void (ChopAnalysisThread&)> before, after; };
    const Row rows[] = {
        { "cancel requested before the start", [] (ChopAnalysisThread& t) { t.requestCancel(); }, {} },
        { "thread asked to exit once running", {}, [] (ChopAnalysisThread& t) { t.signalThreadShouldExit(); } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto result = runOnThread (signal, rate, row.before, row.after);
        EXPECT_TRUE (result.cancelled);
        EXPECT_FALSE (result.succeeded);
    }
}

TEST (OnsetAnalysisTest, TransientPointsMoveOntoTheirAttacksAndKeepTheirRanking)
{
    const auto loop = GeneratedDrumLoops::make ({ "loop", 124.0, true, true, false, 5 }, 48000.0);

    // At 8 kHz a frame lasts 256 ms: the frame of a quiet hit also covers a louder one 160 ms
    // later, so the span in which the quiet hit's point looks for its attack ends at the next point.
    constexpr double lowRate = 8000.0;
    std::vector<float> pairs ((size_t) (4 * lowRate), 0.0f);

    for (int k = 0; k < 4; ++k)
    {
        addHit (pairs, (int) ((k + 0.3) * lowRate), 0.4f);
        addHit (pairs, (int) ((k + 0.46) * lowRate), 1.0f);
    }

    struct Row { const char* name; const float* samples; juce::uint64 numSamples; double sampleRate; const GeneratedDrumLoops::Loop* hitsOf; };
    const Row rows[] = {
        { "a drum loop over a pad", loop.audio.getReadPointer (0), (juce::uint64) loop.audio.getNumSamples(), 48000.0, &loop },
        { "quiet hits 160 ms ahead of loud ones, at 8 kHz", pairs.data(), pairs.size(), lowRate, nullptr },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto* samples = row.samples;
        const auto numSamples = row.numSamples;
        const auto spacing = computeMinSpacingPercent ((size_t) numSamples, row.sampleRate);

        std::vector<float> envelope;
        ASSERT_TRUE (computeOnsetEnvelope (samples, (size_t) numSamples, nullptr, envelope));

        RankedPoint atFrames[numRankedPoints], placed[numRankedPoints];
        juce::int32 numAtFrames = 0, numPlaced = 0;
        bool cancelled = false;
        ASSERT_TRUE (pickRankedPoints (envelope, numSamples, true, nullptr, atFrames, numAtFrames, row.sampleRate, spacing, cancelled));
        ASSERT_TRUE (pickRankedPoints (envelope, numSamples, true, nullptr, placed, numPlaced, row.sampleRate, spacing, cancelled, samples));
        ASSERT_EQ (numPlaced, numAtFrames);
        ASSERT_GE (numPlaced, 6);
        expectSortedWithUniquePriorities (placed);

        // The detected points in position order: the same priorities in the same order, each at
        // or after the start of its frame and before the start of the next point's frame.
        std::vector<RankedPoint> framesInOrder, placedInOrder;

        for (int i = 0; i < numRankedPoints; ++i)
        {
            if (atFrames[i].priority <= numAtFrames)
                framesInOrder.push_back (atFrames[i]);

            if (placed[i].priority <= numPlaced)
                placedInOrder.push_back (placed[i]);
        }

        ASSERT_EQ (placedInOrder.size(), framesInOrder.size());

        for (size_t k = 0; k < placedInOrder.size(); ++k)
        {
            EXPECT_EQ (placedInOrder[k].priority, framesInOrder[k].priority) << "point " << k;
            EXPECT_GE (placedInOrder[k].positionPercent, framesInOrder[k].positionPercent) << "point " << k;

            if (k + 1 < placedInOrder.size())
            {
                EXPECT_LT (placedInOrder[k].positionPercent, framesInOrder[k + 1].positionPercent) << "point " << k;
            }

            if (row.hitsOf != nullptr)
            {
                const auto seconds = placedInOrder[k].positionPercent / 100.0 * (double) numSamples / row.sampleRate;
                const auto& hits = row.hitsOf->hits;
                const auto onAHit = std::any_of (hits.begin(), hits.end(), [seconds] (const auto& hit)
                {
                    return seconds >= hit.seconds - 0.003 && seconds <= hit.seconds + 0.001;
                });
                EXPECT_TRUE (onAHit) << "point " << k << " at " << seconds << " s";
            }
        }

        // Spacey points stay where the envelope's dips are.
        const auto result = analyse (samples, (size_t) numSamples, row.sampleRate, nullptr);
        RankedPoint spacey[numRankedPoints];
        juce::int32 numSpacey = 0;
        ASSERT_TRUE (pickRankedPoints (envelope, numSamples, false, nullptr, spacey, numSpacey, row.sampleRate, spacing, cancelled));
        EXPECT_EQ (entries (result.spaceyPoints), entries (spacey));
        EXPECT_EQ (entries (result.transientPoints), entries (placed));
    }
}

// The points of the generated drum loops, recorded from the analysis as it stands: the transform
// under the onset curve may change only in ways that leave every point where it was. Each row is a
// hash of both tables' positions (their bits) and priorities and the counts of real points; a
// different compiler or maths library may need them recorded again (the failure prints the value).
TEST (OnsetAnalysisTest, DrumLoopsKeepEveryPointBitForBit)
{
    const auto descriptions = GeneratedDrumLoops::standardSet();
    const uint64_t expected[] = { 0x847d475ee7adec12ull, 0xa34109b41da0bc2aull, 0x81ed96f614999606ull, 0x20a6f3295d21fdaaull,
                                  0xfed782bc80c34325ull, 0x89ba1ca5bdcdaddeull, 0xeef7c6f1cec9e6e3ull, 0xf64a8c9ba55fbe62ull };
    ASSERT_EQ (descriptions.size(), std::size (expected));

    for (size_t n = 0; n < descriptions.size(); ++n)
    {
        const auto loop = GeneratedDrumLoops::make (descriptions[n], rate);
        const auto* mono = loop.audio.getReadPointer (0);
        const auto result = analyse (mono, (std::size_t) loop.audio.getNumSamples(), rate, nullptr);
        ASSERT_TRUE (result.succeeded) << descriptions[n].name;

        uint64_t hash = 0xcbf29ce484222325ull;
        const auto mix = [&hash] (uint32_t word) { hash = (hash ^ word) * 0x100000001b3ull; };

        for (const auto* table : { result.transientPoints, result.spaceyPoints })
            for (int i = 0; i < numRankedPoints; ++i)
            {
                uint32_t bits = 0;
                std::memcpy (&bits, &table[i].positionPercent, sizeof (bits));
                mix (bits);
                mix ((uint32_t) table[i].priority);
            }

        mix ((uint32_t) result.numRealTransients);
        mix ((uint32_t) result.numRealSpaceyPoints);
        EXPECT_EQ (hash, expected[n]) << descriptions[n].name << " gave 0x" << std::hex << hash << "ull";
    }
}

// Every generated loop, made at rates below, at and above a 48 kHz session's and converted to it as
// the import does at both qualities, analysed as the chop-analysis job does (knowing the file's
// rate): each detected point on a hit lies within [-3, +1] ms of it. The HD converter rings just
// under the top of a 22.05 kHz file's band ahead of every hit; only the file's own band is looked
// at for the attack, so that ringing does not pull a point early.
TEST (OnsetAnalysisTest, PointsLandOnTheirHitsFromFilesAtEveryRateAndQuality)
{
    constexpr double sessionRate = 48000.0;
    struct Row { double fileRate; bool fast; };
    const Row rows[] = { { 22050.0, false }, { 22050.0, true }, { 44100.0, false }, { 44100.0, true },
                         { 48000.0, false }, { 48000.0, true }, { 96000.0, false }, { 96000.0, true } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.fileRate / 1000.0, 2) + " kHz " + (row.fast ? "fast" : "hd"));
        int placed = 0;

        for (const auto& description : GeneratedDrumLoops::standardSet())
        {
            SCOPED_TRACE (description.name);
            auto loop = GeneratedDrumLoops::make (description, row.fileRate);
            juce::AudioBuffer<float> converted;
            ASSERT_TRUE (StudioImportingManager::resampleBuffer (loop.audio, converted, row.fileRate, sessionRate, nullptr, row.fast,
                                                                 [] (int) {}));

            // Both channels of a generated loop are the same: either is its mono mix.
            const auto numSamples = (size_t) converted.getNumSamples();
            const auto result = analyse (converted.getReadPointer (0), numSamples, sessionRate, nullptr, row.fileRate);
            ASSERT_TRUE (result.succeeded);

            for (const auto& point : result.transientPoints)
            {
                if (point.priority > result.numRealTransients)
                    continue;

                const auto seconds = point.positionPercent / 100.0 * (double) numSamples / sessionRate;
                auto ms = std::numeric_limits<double>::infinity();

                for (const auto& hit : loop.hits)
                    if (const auto m = (seconds - hit.seconds) * 1000.0; std::abs (m) < std::abs (ms))
                        ms = m;

                if (std::abs (ms) > 25.0)
                    continue;   // not on a hit: a matter of detection, not of placement

                EXPECT_GE (ms, -3.0) << "priority " << point.priority << " at " << seconds << " s";
                EXPECT_LE (ms, 1.0) << "priority " << point.priority << " at " << seconds << " s";
                ++placed;
            }
        }

        EXPECT_GT (placed, 100);
    }
}
