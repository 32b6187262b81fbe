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
// BM_PageJustSetUp: the performance page's 180 saved chops, each with its own speed and pitch,
// played from the moment the session is set up (nothing primed yet), at 48 kHz in 64-sample
// blocks, 96 kHz in 128 and 192 kHz in 256, paced at real time:
// - presses: a key every 50 ms, across the page in a scattered order, each a one-shot of half a
//   second, so that about eight voices play beside every start; two rounds of all 180;
// - drum pattern: sixteenth notes at 120 BPM on four tracks (kick, snare, hats, percussion: two to
//   eight saved chops each, up to three at once), four bars.
// Counters: first_blocks_over_1 and first_worst_block (the first round, or the pattern's first
// bar: blocks that took longer than they last, thread CPU time over real time), blocks_over_1 and
// worst_block (the second round, or the other three bars); first_primed_fraction and
// primed_fraction (starts that restored a primed state); primed_ms, the audio time from the set-up
// until the sweep first had the whole page primed (-1: never); settled, states_held.
//
// Run on demand: build-dir/bench/tavik_bench --benchmark_filter=PerformancePage
#include "BenchSupport.h"
#include "PacedSession.h"
#include "PlayingSession.h"

#include "processor/PluginProcessor.h"
#include "support/EngineParts.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr int pageBlockSize = 64;
constexpr int savedPerTrack = 20;
constexpr int chopsOnTrackPage = 64;
constexpr int blocksBetweenKeys = 6;     // 8 ms
constexpr int blocksBetweenChords = 24;  // 32 ms
constexpr int chordSize = 8;

void installTwoTones (RealtimeManager& engine, int t, int samples)
{
    juce::AudioBuffer<float> audio (2, samples);
    const auto first = 0.01f + 0.0013f * (float) t, second = 0.13f - 0.007f * (float) t;

    for (int i = 0; i < samples; ++i)
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, i, 0.2f * std::sin (first * (float) (i + 37 * c)) + 0.1f * std::sin (second * (float) i));

    const auto mark = engine.markAudioThread();
    EngineParts (engine).jobs().audioSwaps.swapTrackAudio (t, audio);
    EngineParts (engine).voice().freeBins.park (audio);
    EngineParts (engine).voice().tracks[(size_t) t].recordedPosition = samples;
}

// The page's keys, in order: trigger codes of every saved chop (and, on a track page, chop); with
// ownRates each saved chop has a speed and a pitch of its own. `samples` of audio on each track.
std::vector<TriggerCode> setUpPage (PluginProcessor& processor, bool performancePage, bool ownRates = false,
                                    int block = pageBlockSize, int samples = trackSamples)
{
    auto& engine = *processor.engine;
    const auto tracks = performancePage ? numTracks : 1;
    processor.activePage = performancePage ? 0 : 1;
    processor.playbackStopped = true;
    processor.performancePolyphony.isPolyphonic = true;

    for (int t = 0; t < tracks; ++t)
    {
        processor.tracks[(size_t) t].polyphony.isPolyphonic = true;
        installTwoTones (engine, t, samples);
    }

    juce::AudioBuffer<float> out (2, block);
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

            if (ownRates)
                giveOwnSpeedAndPitch (chop, t * savedPerTrack + k);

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
    const auto blockSeconds = pageBlockSize / benchRate;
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
        processor->prepareToPlay (benchRate, pageBlockSize);
        const auto keys = setUpPage (*processor, performancePage);
        PacedSession session (*processor, pageBlockSize, benchRate);

        Round first, second;
        pressAll (session, keys, 1, blocksBetweenKeys, first);
        pressAll (session, keys, 1, blocksBetweenKeys, second);
        pressAll (session, keys, chordSize, blocksBetweenChords, second);

        const auto settled = session.settle ((int) (2.0 * benchRate / pageBlockSize));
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

struct SetUpRate
{
    double rate;
    int block;
};

constexpr SetUpRate setUpRates[] = { { 48000.0, 64 }, { 96000.0, 128 }, { 192000.0, 256 } };

// What one stretch of blocks measured.
struct Stretch
{
    double worst = 0.0;
    int over = 0;
    int starts = 0;
    int primed = 0;
};

// Presses every 50 ms, the keys in a scattered order (neighbours far apart on the page).
std::vector<std::vector<TriggerCode>> pressSchedule (const std::vector<TriggerCode>& keys, double blockSeconds, int& blocksPerStep)
{
    blocksPerStep = (int) std::lround (0.05 / blockSeconds);
    std::vector<std::vector<TriggerCode>> steps;

    for (size_t k = 0; k < keys.size(); ++k)
        steps.push_back ({ keys[(k * 37) % keys.size()] });

    return steps;
}

// Sixteenth notes at 120 BPM (125 ms), four bars: kick on track 0, snare on track 1, hats on
// track 2 and percussion on track 3, each row cycling through a few of its track's saved chops.
std::vector<std::vector<TriggerCode>> drumSchedule (double blockSeconds, int& blocksPerStep)
{
    blocksPerStep = (int) std::lround (0.125 / blockSeconds);
    std::vector<std::vector<TriggerCode>> steps;

    for (int step = 0; step < 64; ++step)
    {
        std::vector<TriggerCode> hits;
        const auto inBar = step % 16;

        if (inBar % 4 == 0 || inBar == 10)
            hits.push_back (TriggerCodes::savedChop (0, (step / 16) % 2));
        if (inBar == 4 || inBar == 12)
            hits.push_back (TriggerCodes::savedChop (1, (step / 4) % 3));
        if (inBar % 2 == 0)
            hits.push_back (TriggerCodes::savedChop (2, (step / 2) % 4));
        if (inBar % 3 == 1)
            hits.push_back (TriggerCodes::savedChop (3, step % 8));

        steps.push_back (hits);
    }

    return steps;
}

// args: rate (0: 48 kHz / 64, 1: 96 kHz / 128, 2: 192 kHz / 256), what plays (0: presses, 1: the drum pattern).
void BM_PageJustSetUp (benchmark::State& state)
{
    const auto [rate, block] = setUpRates[state.range (0)];
    const auto pattern = state.range (1) != 0;
    const auto blockSeconds = block / rate;

    for (auto _ : state)
    {
        auto processor = std::make_unique<PluginProcessor>();
        processor->prepareToPlay (rate, block);
        const auto keys = setUpPage (*processor, true, true, block, (int) (10.0 * rate));
        PacedSession session (*processor, block, rate);
        auto& engine = *processor->engine;
        const auto& counters = EngineParts (engine).voice().primedStates.counters;

        int blocksPerStep = 1;
        const auto steps = pattern ? drumSchedule (blockSeconds, blocksPerStep) : pressSchedule (keys, blockSeconds, blocksPerStep);
        const auto firstSteps = pattern ? 16 : (int) steps.size();
        const auto rounds = pattern ? 1 : 2;
        Stretch first, rest;
        int64_t blocksRun = 0, primedAt = -1;

        for (int round = 0; round < rounds; ++round)
            for (size_t step = 0; step < steps.size(); ++step)
            {
                auto& stretch = round == 0 && (int) step < firstSteps ? first : rest;
                const auto hitsBefore = counters.hits.load();
                const auto startsBefore = processor->voiceDisplay.triggerCounter.load();

                for (const auto code : steps[step])
                    EngineParts (engine).trigger().triggers.noteOns.append ({ code, 60, 1.0f, 0 });

                for (int b = 0; b < blocksPerStep; ++b, ++blocksRun)
                {
                    const auto fraction = session.runBlock() / blockSeconds;
                    stretch.worst = std::max (stretch.worst, fraction);
                    stretch.over += fraction > 1.0 ? 1 : 0;

                    if (primedAt < 0 && counters.held.load() >= (int) keys.size())
                        primedAt = blocksRun;
                }

                stretch.starts += processor->voiceDisplay.triggerCounter.load() - startsBefore;
                stretch.primed += counters.hits.load() - hitsBefore;
            }

        const auto settled = session.settle ((int) (2.0 * rate / block));
        state.counters["first_blocks_over_1"] = first.over;
        state.counters["first_worst_block"] = first.worst;
        state.counters["first_primed_fraction"] = first.starts > 0 ? (double) first.primed / first.starts : 0.0;
        state.counters["blocks_over_1"] = rest.over;
        state.counters["worst_block"] = rest.worst;
        state.counters["primed_fraction"] = rest.starts > 0 ? (double) rest.primed / rest.starts : 0.0;
        state.counters["primed_ms"] = primedAt < 0 ? -1.0 : 1000.0 * (double) primedAt * blockSeconds;
        state.counters["settled"] = settled ? 1.0 : 0.0;
        state.counters["states_held"] = counters.held.load();
    }
}
}

BENCHMARK (BM_PageJustSetUp)
    ->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 } })
    ->ArgNames ({ "rate", "pattern" })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

BENCHMARK (BM_PerformancePageStarts)
    ->Arg (0)
    ->Arg (1)
    ->ArgNames ({ "page" })
    ->Iterations (1)
    ->Repetitions (3)
    ->Unit (benchmark::kMillisecond);
