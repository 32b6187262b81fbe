#include "ImportSessionTest.h"

#include "audio/MonoMix.h"
#include "engine/jobs/ChopAnalysisJobs.h"
#include "support/GeneratedDrumLoops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using GeneratedDrumLoops::Hit;
using GeneratedDrumLoops::Loop;

constexpr double fileRate = 44100.0;
constexpr double sessionRate = 48000.0;   // the session the fixture prepares

// What a producer accepts of a chop on a hit: from 3 ms ahead of the hit to 1 ms after it.
constexpr double earliestMs = -3.0;
constexpr double latestMs = 1.0;

// Signed milliseconds from the hit nearest to `seconds` (negative: ahead of it). The hits sound
// `lagSeconds` after their times in the loop.
double msFromNearestHit (double seconds, const std::vector<Hit>& hits, double lagSeconds)
{
    auto nearest = std::numeric_limits<double>::infinity();

    for (const auto& hit : hits)
        if (const auto ms = (seconds - hit.seconds - lagSeconds) * 1000.0; std::abs (ms) < std::abs (nearest))
            nearest = ms;

    return nearest;
}

// The detected points of a ranking (grid fill left out), in seconds of a track of `length` samples.
std::vector<std::pair<int, double>> detectedPoints (const ChopPointList& ranking, int numReal, double length)
{
    std::vector<std::pair<int, double>> points;

    for (const auto& point : ranking)
        if (point.priority <= numReal)
            points.emplace_back (point.priority, point.positionPercent / 100.0 * length / sessionRate);

    return points;
}

// Where the output's sound sets in: the start of the first 256-sample window whose level reaches
// half the loudest window's.
int onsetOf (const std::vector<float>& output)
{
    constexpr int window = 256;
    std::vector<double> levels;

    for (size_t start = 0; start + window <= output.size(); start += window)
    {
        double energy = 0.0;

        for (size_t i = start; i < start + window; ++i)
            energy += (double) output[i] * output[i];

        levels.push_back (std::sqrt (energy / window));
    }

    const auto loudest = *std::max_element (levels.begin(), levels.end());

    for (size_t w = 0; w < levels.size(); ++w)
        if (loudest > 0.0 && levels[w] >= 0.5 * loudest)
            return (int) w * window;

    return -1;
}

// The track voice plays through the time stretcher, which places a transient only to within one
// hop of its analysis (0.03 s).
constexpr double stretcherHopSamples = 0.03 * sessionRate;

// How many session samples later than the file the imported audio plays around `first`: the lag
// (refined between samples) that best matches `length` samples of the track with the file read at
// the session's rate (`ratio` session samples per file sample) by linear interpolation, which
// delays nothing.
double lagAgainstFile (const juce::AudioBuffer<float>& track, const juce::AudioBuffer<float>& file, int first, int length,
                       double ratio)
{
    constexpr int reach = 150;
    std::vector<double> reference ((size_t) length);

    for (int j = 0; j < length; ++j)
    {
        const auto at = (first + j) / ratio;
        const auto k = juce::jlimit (0, file.getNumSamples() - 2, (int) at);
        const auto f = at - k;
        reference[(size_t) j] = (1.0 - f) * file.getSample (0, k) + f * file.getSample (0, k + 1);
    }

    std::vector<double> match (2 * reach + 1, 0.0);

    for (int lag = -reach; lag <= reach; ++lag)
        for (int j = 0; j < length; ++j)
            if (const auto i = first + j + lag; i >= 0 && i < track.getNumSamples())
                match[(size_t) (lag + reach)] += reference[(size_t) j] * track.getSample (0, i);

    const auto best = (int) (std::max_element (match.begin() + 1, match.end() - 1) - match.begin());
    const auto a = match[(size_t) best - 1], b = match[(size_t) best], c = match[(size_t) best + 1];
    const auto curve = a - 2.0 * b + c;
    return best - reach + (curve < 0.0 ? 0.5 * (a - c) / curve : 0.0);
}

class DrumLoopChopTest : public ImportSessionTest
{
protected:
    // The import lines the converted audio up with the file: a hit sounds at its time in the loop.
    static constexpr double importLag() { return 0.0; }

    void importLoop (const Loop& loop, int t) { ImportSessionTest::importLoop (loop.audio, loop.description.name, t); }

    double trackLength (int t) { return (double) track (t).recordedBuffer.getNumSamples(); }
};
}

TEST_F (DrumLoopChopTest, ImportedLoopsAreChoppedOnTheirHits)
{
    const auto descriptions = GeneratedDrumLoops::standardSet();
    ASSERT_LE (descriptions.size(), (size_t) numTracks);

    for (size_t n = 0; n < descriptions.size(); ++n)
    {
        SCOPED_TRACE (descriptions[n].name);
        const auto loop = GeneratedDrumLoops::make (descriptions[n], fileRate);
        const auto t = (int) n;
        importLoop (loop, t);

        const auto& points = processor->tracks[(size_t) t].chopPoints.get();
        const auto chopCount = processor->tracks[(size_t) t].chopCount.chopCount.load();
        ASSERT_GE (points.numRealTransients, chopCount);

        const auto detected = detectedPoints (points.transientRanking, points.numRealTransients, trackLength (t));

        // Every chop the track plays starts on a hit, ahead of it by at most 3 ms.
        for (const auto& [priority, seconds] : detected)
        {
            if (priority > chopCount)
                continue;

            const auto ms = msFromNearestHit (seconds, loop.hits, importLag());
            EXPECT_GE (ms, earliestMs) << "priority " << priority << " at " << seconds << " s";
            EXPECT_LE (ms, latestMs) << "priority " << priority << " at " << seconds << " s";
        }

        // A soft attack is found, and its point does not cut into the rise.
        for (const auto& hit : loop.hits)
        {
            if (hit.voice != GeneratedDrumLoops::Voice::swell)
                continue;

            const auto onset = hit.seconds + importLag();
            const auto point = std::find_if (detected.begin(), detected.end(), [onset] (const auto& p)
            {
                return std::abs (p.second - onset) < 0.025;
            });

            ASSERT_NE (point, detected.end()) << "no point on the swell at " << onset << " s";
            EXPECT_LE (point->second, onset) << "the swell at " << onset << " s";
            EXPECT_GE ((point->second - onset) * 1000.0, earliestMs) << "the swell at " << onset << " s";
        }
    }
}

// Files at rates below, at and above the session's, converted at both qualities: every chop the
// track plays lies within [-3, +1] ms of its hit. The HD converter rings just under the top of a
// 22.05 kHz file's band ahead of each hit; the attacks are looked for in the file's own band, so
// that ringing does not pull a chop early.
TEST_F (DrumLoopChopTest, ChopsLandOnTheirHitsFromFilesAtEveryRateAndQuality)
{
    struct Row { double fileRate; bool fast; };
    const Row rows[] = { { 22050.0, false }, { 22050.0, true }, { 44100.0, false }, { 44100.0, true },
                         { 48000.0, false }, { 48000.0, true }, { 96000.0, false }, { 96000.0, true } };
    const auto description = GeneratedDrumLoops::standardSet()[5];   // ghost notes over a pad, 152 BPM
    ASSERT_LE (std::size (rows), (size_t) numTracks);

    for (size_t n = 0; n < std::size (rows); ++n)
    {
        const auto& row = rows[n];
        const auto name = juce::String (row.fileRate / 1000.0, 2) + " kHz " + (row.fast ? "fast" : "hd");
        SCOPED_TRACE (name);
        const auto loop = GeneratedDrumLoops::make (description, row.fileRate);
        const auto t = (int) n;
        processor->fastResampleOnImport = row.fast;
        ImportSessionTest::importLoop (loop.audio, "loop-" + juce::String ((int) n), t, row.fileRate);

        const auto& points = processor->tracks[(size_t) t].chopPoints.get();
        const auto chopCount = processor->tracks[(size_t) t].chopCount.chopCount.load();
        ASSERT_GE (points.numRealTransients, chopCount);
        int checked = 0;

        for (const auto& [priority, seconds] : detectedPoints (points.transientRanking, points.numRealTransients, trackLength (t)))
        {
            if (priority > chopCount)
                continue;

            const auto ms = msFromNearestHit (seconds, loop.hits, importLag());
            EXPECT_GE (ms, earliestMs) << "priority " << priority << " at " << seconds << " s";
            EXPECT_LE (ms, latestMs) << "priority " << priority << " at " << seconds << " s";
            ++checked;
        }

        EXPECT_GT (checked, 4);
    }
}

// The converter's own delay (100 file samples in HD, 2 when fast) is taken out at import: every
// attack of the imported loop lies where the file has it, at the session's rate, within a sample.
TEST_F (DrumLoopChopTest, AnImportedLoopsAttacksLineUpWithTheFilesAtBothQualities)
{
    const auto loop = GeneratedDrumLoops::make ({ "loop", 124.0, true, false, false, 7 }, fileRate);
    const auto ratio = sessionRate / fileRate;

    for (const auto fast : { false, true })
    {
        SCOPED_TRACE (fast ? "fast" : "hd");
        processor->fastResampleOnImport = fast;
        const auto t = fast ? 1 : 0;
        importLoop (loop, t);
        const auto& imported = track (t).recordedBuffer;
        int compared = 0;

        for (const auto& hit : loop.hits)
        {
            if (! hit.isMainHit())
                continue;

            const auto first = juce::jmax (0, (int) (hit.seconds * sessionRate) - 64);
            EXPECT_NEAR (lagAgainstFile (imported, loop.audio, first, 1024, ratio), 0.0, 1.0) << "the hit at " << hit.seconds << " s";
            ++compared;
        }

        EXPECT_GT (compared, 4);
    }
}

TEST_F (DrumLoopChopTest, MidiPlaysEachChopFromItsHit)
{
    const auto loop = GeneratedDrumLoops::make ({ "loop", 124.0, true, false, false, 7 }, fileRate);
    importLoop (loop, 0);

    const auto& points = processor->tracks[0].chopPoints.get();
    const auto chopCount = processor->tracks[0].chopCount.chopCount.load();
    std::vector<double> chopStarts;

    for (const auto& [priority, seconds] : detectedPoints (points.transientRanking, points.numRealTransients, trackLength (0)))
        if (priority <= chopCount)
            chopStarts.push_back (seconds);

    ASSERT_EQ ((int) chopStarts.size(), chopCount);
    std::sort (chopStarts.begin(), chopStarts.end());

    // Keys from 60 play the chops in position order; a first region before the first point comes first.
    const auto firstKey = points.points[0].positionPercent > 0.01 ? 61 : 60;

    for (size_t n = 0; n < chopStarts.size(); ++n)
    {
        const auto output = play (firstKey + (int) n, 4096);
        const auto toHit = -msFromNearestHit (chopStarts[n], loop.hits, importLag()) / 1000.0 * sessionRate;
        EXPECT_NEAR (onsetOf (output), juce::jmax (0.0, toHit), stretcherHopSamples) << "chop " << n;
    }
}

TEST_F (DrumLoopChopTest, StemsAndStemSetsAreChoppedOnTheirHitsToo)
{
    // A stem and a set of two stems, each a mono mix at the session's rate (no conversion).
    const auto loop = GeneratedDrumLoops::make ({ "stem", 138.0, true, true, false, 11 }, sessionRate);
    constexpr int drums = 2, vocalsAndDrums = 16 + 0b0011;

    for (const auto stemCode : { drums, vocalsAndDrums })
        parts().jobs().chopJobs.queueStemChopAnalysis (3, stemCode, (uint64_t) track (3).stemGeneration.load(),
                                                 MonoMix::of (loop.audio), sessionRate);

    parts().jobs().chopJobs.launchNextStemChopAnalysisIfIdle();

    const auto& points = processor->tracks[3].chopPoints.get();
    const auto comboSlot = [&] { return std::find_if (points.stemCombos.begin(), points.stemCombos.end(), [] (const auto& c) { return c.mask == 0b0011; }); };
    ASSERT_TRUE (runUntil ([&] { return points.stemRankingValid[drums - 1] && comboSlot() != points.stemCombos.end(); }));

    struct Ranking { const char* name; const ChopPointList& list; int numReal; };
    const Ranking rankings[] = {
        { "drum stem", points.stemTransientRankings[drums - 1], points.stemNumRealTransients[drums - 1] },
        { "vocals and drums", comboSlot()->transientRanking, comboSlot()->numRealTransients },
    };

    for (const auto& ranking : rankings)
    {
        SCOPED_TRACE (ranking.name);
        ASSERT_GT (ranking.numReal, 0);

        for (const auto& [priority, seconds] : detectedPoints (ranking.list, ranking.numReal, (double) loop.audio.getNumSamples()))
        {
            const auto ms = msFromNearestHit (seconds, loop.hits, 0.0);
            EXPECT_GE (ms, earliestMs) << "priority " << priority << " at " << seconds << " s";
            EXPECT_LE (ms, latestMs) << "priority " << priority << " at " << seconds << " s";
        }
    }
}

TEST_F (DrumLoopChopTest, ChopsPlayedInTimeSoundAtTheirNotes)
{
    // Chops of a loop played back to back at its tempo: each note arrives as the chop before it
    // ends (its stretcher tail still sounding) or while it plays on. The notes fall at every offset
    // within a block, as a host's do.
    const auto loop = GeneratedDrumLoops::make ({ "in-time", 120.0, false, false, false, 7 }, fileRate);
    importLoop (loop, 0);

    constexpr int spacing = 24000, lead = 40 * blockSize, notes = 12;
    constexpr double maxLateMs = 10.0;
    const auto total = lead + notes * spacing + 4800;
    std::vector<int> noteFrames;
    std::vector<float> level;

    for (int n = 0; n < notes; ++n)
        noteFrames.push_back (lead + n * spacing + n * 37);   // 37: each note at another offset

    for (int frame = 0; frame < total; frame += blockSize)
    {
        for (int n = 0; n < notes; ++n)
        {
            const auto on = noteFrames[(size_t) n], off = on + spacing / 2;

            if (on >= frame && on < frame + blockSize)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + n % 4, (juce::uint8) 100), on - frame);

            if (off >= frame && off < frame + blockSize)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60 + n % 4), off - frame);
        }

        block.clear();
        runBlock();

        for (int s = 0; s < blockSize; ++s)
            level.push_back (juce::jmax (std::abs (block.getSample (0, s)), std::abs (block.getSample (1, s))));
    }

    // As the real-host check measures: where the sound first reaches a quarter of its peak in the
    // 100 ms after the note.
    for (const auto note : noteFrames)
    {
        const auto window = level.begin() + note - 480;
        const auto peak = *std::max_element (window, window + 5280);
        ASSERT_GT (peak, 1.0e-3f) << "note at " << note;
        const auto onset = std::find_if (window, window + 5280, [peak] (float x) { return x >= peak / 4; }) - window - 480;
        const auto lateMs = (double) onset * 1000.0 / sessionRate;
        EXPECT_GE (lateMs, 0.0) << "note at " << note << " (offset " << note % blockSize << ")";
        EXPECT_LE (lateMs, maxLateMs) << "note at " << note << " (offset " << note % blockSize << ")";
    }
}
