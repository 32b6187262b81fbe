// Playing across a page of chops: every start a producer makes should come from a primed state
// once each chop has been pressed, and no block should take longer than it lasts.
//
// A 48 kHz session with 64-sample blocks, paced at real time with the message thread's queue
// drained every 16 ms as its timer drains it (the primed-state storage and builds run there):
// - page 0, the performance page: nine tracks of ten seconds of their own two tones, each with
//   twenty one-shot saved chops (a twentieth of the track each), played by the polyphonic voices;
// - page 1, track 0's page: the same track with sixty-four chops and its twenty saved chops.
// From the moment the session is set up, the first round presses every key of the page once, in
// order, one every 8 ms; the second presses them all again in order and then in chords of eight
// (eight neighbouring keys at once, every 32 ms). Counters:
// - first_primed_fraction, first_worst_block: the first round's starts that restored a primed state,
//   and its worst block (thread CPU time over the block's real time);
// - primed_fraction, worst_block, blocks_over_1: the same for the second round, and how many of
//   its blocks took longer than they last;
// - settled: 1 when the priming sweep reports settled at the end (after at most two seconds more);
// - states_held: the primed states in the cache at the end.
//
// Run on demand: build-dir/bench/tavik_bench --benchmark_filter=PerformancePage
#include "BenchSupport.h"
#include "PacedSession.h"

#include "processor/PluginProcessor.h"
#include "support/EngineParts.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double benchRate = 48000.0;
constexpr int blockSize = 64;
constexpr int trackSamples = 480000;
constexpr int savedPerTrack = 20;
constexpr int chopsOnTrackPage = 64;
constexpr int blocksBetweenKeys = 6;     // 8 ms
constexpr int blocksBetweenChords = 24;  // 32 ms
constexpr int chordSize = 8;

void installAudio (RealtimeManager& engine, int t)
{
    juce::AudioBuffer<float> audio (2, trackSamples);
    const auto first = 0.01f + 0.0013f * (float) t, second = 0.13f - 0.007f * (float) t;

    for (int i = 0; i < trackSamples; ++i)
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, i, 0.2f * std::sin (first * (float) (i + 37 * c)) + 0.1f * std::sin (second * (float) i));

    const auto mark = engine.markAudioThread();
    EngineParts (engine).jobs().audioSwaps.swapTrackAudio (t, audio);
    EngineParts (engine).voice().freeBins.park (audio);
    EngineParts (engine).voice().tracks[(size_t) t].recordedPosition = trackSamples;
}

// The page's keys, in order: trigger codes of every saved chop (and, on a track page, chop).
std::vector<TriggerCode> setUpPage (PluginProcessor& processor, bool performancePage)
{
    auto& engine = *processor.engine;
    const auto tracks = performancePage ? numTracks : 1;
    processor.activePage = performancePage ? 0 : 1;
    processor.playbackStopped = true;
    processor.performancePolyphony.isPolyphonic = true;

    for (int t = 0; t < tracks; ++t)
    {
        processor.tracks[(size_t) t].polyphony.isPolyphonic = true;
        installAudio (engine, t);
    }

    juce::AudioBuffer<float> out (2, blockSize);
    juce::MidiBuffer midi;
    processor.processBlock (out, midi);

    // Set after the model pickup, which keeps them while the model does not change.
    std::vector<TriggerCode> keys;

    for (int t = 0; t < tracks; ++t)
    {
        auto& tables = EngineParts (engine).voice().tracks[(size_t) t].tables;
        tables.savedChopCount = savedPerTrack;

        for (int k = 0; k < savedPerTrack; ++k)
        {
            TrackModelTables::SavedChopEntry chop;
            chop.startPercent = k * 5.0 + 0.5;
            chop.endPercent = k * 5.0 + 5.0;
            tables.savedChops[(size_t) k] = chop;
            keys.push_back (TriggerCodes::savedChop (t, k));
        }

        if (! performancePage)
        {
            tables.activePointCount = chopsOnTrackPage;

            for (int c = 0; c < chopsOnTrackPage; ++c)
            {
                tables.activePoints[(size_t) c] = c * 100.0 / chopsOnTrackPage;
                keys.push_back (TriggerCodes::chop (t, c));
            }
        }
    }

    return keys;
}

struct Round
{
    int starts = 0;
    int primed = 0;
    double worst = 0.0;
    int over = 0;
};

// Presses the keys in groups of `together`, one group every `gap` blocks, and the blocks after the
// last until its starts have sounded.
void pressAll (PacedSession& session, const std::vector<TriggerCode>& keys, int together, int gap, Round& round)
{
    auto& engine = *session.processor.engine;
    const auto& counters = EngineParts (engine).voice().primedStates.counters;
    const auto blockSeconds = blockSize / benchRate;
    const auto hitsBefore = counters.hits.load();
    const auto startsBefore = session.processor.voiceDisplay.triggerCounter.load();

    for (size_t k = 0; k < keys.size(); k += (size_t) together)
    {
        for (size_t j = k; j < std::min (keys.size(), k + (size_t) together); ++j)
            EngineParts (engine).trigger().triggers.noteOns.append ({ keys[j], 60 + (int) (j % 64), 1.0f, 0 });

        for (int b = 0; b < gap; ++b)
        {
            const auto fraction = session.runBlock() / blockSeconds;
            round.worst = std::max (round.worst, fraction);
            round.over += fraction > 1.0 ? 1 : 0;
        }
    }

    round.starts += session.processor.voiceDisplay.triggerCounter.load() - startsBefore;
    round.primed += counters.hits.load() - hitsBefore;
}

// args: page (0 the performance page, 1 a track page).
void BM_PerformancePageStarts (benchmark::State& state)
{
    const auto performancePage = state.range (0) == 0;

    for (auto _ : state)
    {
        auto processor = std::make_unique<PluginProcessor>();
        processor->prepareToPlay (benchRate, blockSize);
        const auto keys = setUpPage (*processor, performancePage);
        PacedSession session (*processor, blockSize, benchRate);

        Round first, second;
        pressAll (session, keys, 1, blocksBetweenKeys, first);
        pressAll (session, keys, 1, blocksBetweenKeys, second);
        pressAll (session, keys, chordSize, blocksBetweenChords, second);

        const auto settled = session.settle ((int) (2.0 * benchRate / blockSize));
        const auto& counters = EngineParts (*processor->engine).voice().primedStates.counters;

        state.counters["first_primed_fraction"] = first.starts > 0 ? (double) first.primed / first.starts : 0.0;
        state.counters["first_worst_block"] = first.worst;
        state.counters["primed_fraction"] = second.starts > 0 ? (double) second.primed / second.starts : 0.0;
        state.counters["worst_block"] = second.worst;
        state.counters["blocks_over_1"] = second.over;
        state.counters["starts"] = second.starts;
        state.counters["settled"] = settled ? 1.0 : 0.0;
        state.counters["states_held"] = counters.held.load();
    }
}
}

BENCHMARK (BM_PerformancePageStarts)
    ->Arg (0)
    ->Arg (1)
    ->ArgNames ({ "page" })
    ->Iterations (1)
    ->Repetitions (3)
    ->Unit (benchmark::kMillisecond);
