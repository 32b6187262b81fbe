// Chop-point placement: our onset analysis beside libaubio's onset detector (its default method),
// on the same generated drum loops, made at 44.1 kHz and converted to a 48 kHz session as an
// import does by default (the fast converter; mono mix of the converted audio, as the
// chop-analysis job makes it).
//
// ChopPlacement/<detector>/<loop> runs one detector on one loop. Counters:
// - F25: F-measure of the detected onsets against all hits (ghost notes and swells too), each hit
//   matched to at most one onset within 25 ms (closest pairs first).
// - F25main: the same against the kicks, snares and hats alone; onsets matched to a ghost note or a
//   swell count neither way.
// - meanErrMs, medianErrMs, meanAbsErrMs: signed (negative = early) and absolute distance of the
//   matched onsets to their hits.
// - mainInWindowPct: share of the onsets matched to a kick, snare or hat that lie within
//   [-3 ms, +1 ms] of it.
// - xRealtime: seconds of audio analysed per second of wall-clock time.
// A hit is where it sounds in the converted audio: the converter delays everything by its latency.
// Our detector reports its detected transient points (not the grid fill); aubio its onsets.
//
// Run on demand: build-dir/bench/tavik_bench --benchmark_filter=ChopPlacement

#include "audio/MonoMix.h"
#include "audio/ParallelResampler.h"
#include "audio/TavikChopAnalysis.h"
#include "support/GeneratedDrumLoops.h"

#include <benchmark/benchmark.h>

#if TAVIK_HAVE_AUBIO
 #include <aubio/aubio.h>
#endif

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr double sessionRate = 48000.0;
constexpr auto importQuality = ParallelResampler::Quality::fast;   // the import's default

// Onset times in seconds, ascending.
using Detector = std::function<std::vector<double> (const std::vector<float>& mono, double rate)>;

struct NamedDetector
{
    std::string name;
    Detector detect;
};

std::vector<double> detectWithTavik (const std::vector<float>& mono, double rate)
{
    const auto result = TavikChopAnalysis::analyse (mono.data(), mono.size(), rate, nullptr);
    std::vector<double> onsets;

    for (const auto& point : result.transientPoints)
        if (point.priority <= result.numRealTransients)
            onsets.push_back (point.positionPercent / 100.0 * (double) mono.size() / rate);

    std::sort (onsets.begin(), onsets.end());
    return onsets;
}

#if TAVIK_HAVE_AUBIO
// The onset detector with its command-line tool's defaults: 512-sample windows, 256-sample hops.
std::vector<double> detectWithAubio (const std::vector<float>& mono, double rate)
{
    constexpr uint_t window = 512, hop = 256;
    auto* onset = new_aubio_onset ("default", window, hop, (uint_t) rate);
    auto* in = new_fvec (hop);
    auto* out = new_fvec (1);
    std::vector<double> onsets;

    for (size_t start = 0; start < mono.size(); start += hop)
    {
        for (uint_t i = 0; i < hop; ++i)
            in->data[i] = start + i < mono.size() ? mono[start + i] : 0.0f;

        aubio_onset_do (onset, in, out);

        if (out->data[0] != 0.0f)
            onsets.push_back (aubio_onset_get_last_s (onset));
    }

    del_fvec (out);
    del_fvec (in);
    del_aubio_onset (onset);
    return onsets;
}
#endif

const std::vector<NamedDetector>& detectors()
{
    static const std::vector<NamedDetector> list
    {
        { "Tavik", detectWithTavik },
       #if TAVIK_HAVE_AUBIO
        { "Aubio", detectWithAubio },
       #endif
    };

    return list;
}

// The loop as the chop-analysis job sees it after an import into a 48 kHz session.
const std::vector<float>& sessionMono (const GeneratedDrumLoops::Loop& loop)
{
    static std::map<std::string, std::vector<float>> cache;
    auto it = cache.find (loop.description.name);

    if (it == cache.end())
    {
        juce::AudioBuffer<float> converted;
        ParallelResampler::resample (loop.audio, converted, loop.sampleRate, sessionRate, importQuality, {}, {});
        it = cache.emplace (loop.description.name, MonoMix::of (converted)).first;
    }

    return it->second;
}

struct Score
{
    double f = 0.0, fMain = 0.0, meanErrorMs = 0.0, medianErrorMs = 0.0, meanAbsErrorMs = 0.0, mainInWindowPercent = 0.0;
};

// Onsets against hits that sound at the hits' times plus lagSeconds.
Score score (const std::vector<double>& onsets, const std::vector<GeneratedDrumLoops::Hit>& hits, double lagSeconds)
{
    constexpr double tolerance = 0.025;

    struct Pair { double errorMs; size_t hit, onset; };
    std::vector<Pair> pairs;

    for (size_t h = 0; h < hits.size(); ++h)
        for (size_t o = 0; o < onsets.size(); ++o)
            if (const auto error = onsets[o] - (hits[h].seconds + lagSeconds); std::abs (error) <= tolerance)
                pairs.push_back ({ error * 1000.0, h, o });

    std::sort (pairs.begin(), pairs.end(), [] (const Pair& a, const Pair& b) { return std::abs (a.errorMs) < std::abs (b.errorMs); });

    std::vector<bool> hitTaken (hits.size(), false), onsetTaken (onsets.size(), false);
    std::vector<double> errorsMs;
    int mainMatched = 0, mainInWindow = 0, otherMatched = 0;

    for (const auto& pair : pairs)
    {
        if (hitTaken[pair.hit] || onsetTaken[pair.onset])
            continue;

        hitTaken[pair.hit] = onsetTaken[pair.onset] = true;
        errorsMs.push_back (pair.errorMs);

        if (! hits[pair.hit].isMainHit())
            ++otherMatched;
        else if (++mainMatched; pair.errorMs >= -3.0 && pair.errorMs <= 1.0)
            ++mainInWindow;
    }

    const auto mainHits = std::count_if (hits.begin(), hits.end(), [] (const auto& hit) { return hit.isMainHit(); });
    Score s;

    if (errorsMs.empty())
        return s;

    const auto matched = (double) errorsMs.size();
    s.f = 2.0 * matched / (double) (hits.size() + onsets.size());
    s.fMain = 2.0 * mainMatched / (double) (mainHits + (int) onsets.size() - otherMatched);
    s.mainInWindowPercent = mainMatched > 0 ? 100.0 * mainInWindow / mainMatched : 0.0;

    for (const auto e : errorsMs)
    {
        s.meanErrorMs += e / matched;
        s.meanAbsErrorMs += std::abs (e) / matched;
    }

    std::sort (errorsMs.begin(), errorsMs.end());
    const auto middle = errorsMs.size() / 2;
    s.medianErrorMs = errorsMs.size() % 2 == 1 ? errorsMs[middle] : 0.5 * (errorsMs[middle - 1] + errorsMs[middle]);
    return s;
}

void placementBenchmark (benchmark::State& state, const NamedDetector& detector, const GeneratedDrumLoops::Loop& loop)
{
    const auto& mono = sessionMono (loop);
    std::vector<double> onsets;

    for (auto _ : state)
    {
        onsets = detector.detect (mono, sessionRate);
        benchmark::DoNotOptimize (onsets.data());
    }

    const auto converterLag = ParallelResampler::getLatencyInInputSamples (importQuality) / loop.sampleRate;
    const auto s = score (onsets, loop.hits, converterLag);
    state.counters["F25"] = s.f;
    state.counters["F25main"] = s.fMain;
    state.counters["meanErrMs"] = s.meanErrorMs;
    state.counters["medianErrMs"] = s.medianErrorMs;
    state.counters["meanAbsErrMs"] = s.meanAbsErrorMs;
    state.counters["mainInWindowPct"] = s.mainInWindowPercent;
    state.counters["xRealtime"] = benchmark::Counter ((double) mono.size() / sessionRate * (double) state.iterations(),
                                                      benchmark::Counter::kIsRate);
}

const bool placementBenchmarksRegistered = []
{
    static std::vector<GeneratedDrumLoops::Loop> loops;

    for (const auto& description : GeneratedDrumLoops::standardSet())
        loops.push_back (GeneratedDrumLoops::make (description));

    for (const auto& loop : loops)
        for (const auto& detector : detectors())
            benchmark::RegisterBenchmark (("ChopPlacement/" + detector.name + "/" + loop.description.name).c_str(),
                                          [&detector, &loop] (benchmark::State& state) { placementBenchmark (state, detector, loop); })
                ->Unit (benchmark::kMillisecond)
                ->UseRealTime();

    return true;
}();
}
