// Starts right after a new chop set reaches the engine: the first hits a producer plays after an
// import's chops arrive, or after an edit of the chops.
//
// A 48 kHz session with 64-sample blocks shows the performance page, where track 0's eight
// one-shot saved chops are the priming sweep's candidates, and settles. Each iteration then
//   - edit: stores the eight chops again with another pitch (every state the voices had is stale),
//   - import: installs new audio on the track and stores its chops again, as the chop analysis
//     does once an import's audio is in,
// runs blocks at the pace of real time (the message thread's queue drained every 16 ms, as its
// timer does) until the track plays the new set, and in the next block starts `starts` of its
// chops at once. Counters:
// - delay_ms_median, delay_ms_max: audio time from the store to the first block that plays the new
//   set; what the set's first sound waits for.
// - cpu_worst_block_median_fraction, cpu_worst_block_max_fraction: the worst block (thread CPU
//   time, as a fraction of the block's real time) among the start block and the 24 after it.
//
// Run on demand: build-dir/bench/tavik_bench --benchmark_filter=ChopSetStart
#include "BenchSupport.h"

#include "processor/PluginProcessor.h"
#include "support/EngineParts.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr double benchRate = 48000.0;
constexpr int blockSize = 64;
constexpr int trackSamples = 480000;
constexpr int numChops = 8;
constexpr int blocksWatched = 24;

juce::AudioBuffer<float> twoTones (float first, float second)
{
    juce::AudioBuffer<float> audio (2, trackSamples);

    for (int i = 0; i < trackSamples; ++i)
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, i, 0.2f * std::sin (first * (float) (i + 37 * c)) + 0.1f * std::sin (second * (float) i));

    return audio;
}

void installAudio (RealtimeManager& engine, juce::AudioBuffer<float> audio)
{
    const auto mark = engine.markAudioThread();
    EngineParts (engine).audioSwaps.swapTrackAudio (0, audio);
    EngineParts (engine).freeBins.park (audio);
    EngineParts (engine).tracks[0].recordedPosition = trackSamples;
}

// Track 0's eight saved chops, a tenth of the track each, at `pitch` semitones, through the model.
void storeChops (PluginProcessor& processor, float pitch)
{
    Model::SavedChops chops;
    chops.count = numChops;

    for (int k = 0; k < numChops; ++k)
    {
        auto& chop = chops.chops[(size_t) k];
        chop.id = k + 1;
        chop.startPercent = k * 10.0;
        chop.endPercent = k * 10.0 + 10.0;
        chop.pitchSemitoneOffset = pitch;
    }

    processor.tracks[0].savedChops.store (chops);
}

// Runs blocks at the pace of real time, the message thread's queue drained every 16 ms.
class PacedSession
{
public:
    explicit PacedSession (PluginProcessor& p) : processor (p) {}

    void runBlock()
    {
        deadline += blockDuration;
        std::this_thread::sleep_until (deadline);
        processor.processBlock (out, midi);

        if (std::chrono::steady_clock::now() - lastDrain >= std::chrono::milliseconds (16))
        {
            EngineParts (*processor.engine).messageThreadQueue.drain();
            lastDrain = std::chrono::steady_clock::now();
        }
    }

    void restartClock() { deadline = lastDrain = std::chrono::steady_clock::now(); }

    PluginProcessor& processor;
    juce::AudioBuffer<float> out { 2, blockSize };
    juce::MidiBuffer midi;

private:
    const std::chrono::steady_clock::duration blockDuration = std::chrono::duration_cast<std::chrono::steady_clock::duration> (
        std::chrono::duration<double> (blockSize / benchRate));
    std::chrono::steady_clock::time_point deadline, lastDrain;
};

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// args: starts, import (0: an edit).
void BM_ChopSetStart (benchmark::State& state)
{
    const auto starts = (int) state.range (0);
    const auto import = state.range (1) != 0;

    auto processor = std::make_unique<PluginProcessor>();
    processor->prepareToPlay (benchRate, blockSize);
    processor->playbackStopped = true;
    processor->tracks[0].polyphony.isPolyphonic = true;
    processor->activePage = 0;
    auto& engine = *processor->engine;
    installAudio (engine, twoTones (0.01f, 0.13f));
    storeChops (*processor, 0.0f);

    PacedSession session (*processor);
    session.restartClock();

    for (int b = 0; b < 4000 && ! EngineParts (engine).primedStates.counters.settled.load(); ++b)
        session.runBlock();

    if (! EngineParts (engine).primedStates.counters.settled.load())
    {
        state.SkipWithError ("the priming sweep did not settle");
        return;
    }

    std::vector<double> delays, worstCpus;
    int round = 0;

    for (auto _ : state)
    {
        EngineParts (engine).triggering.killAllChopPlayback();
        ++round;

        if (import)
            installAudio (engine, twoTones (0.01f + 0.001f * (float) (round % 7 + 1), 0.13f));

        const auto revisionBefore = EngineParts (engine).tracks[0].tables.savedChopsRevisionSeen;
        storeChops (*processor, import ? 0.0f : (float) (round % 12 + 1));
        session.restartClock();
        int blocks = 0;

        for (; blocks < 4000 && EngineParts (engine).tracks[0].tables.savedChopsRevisionSeen == revisionBefore; ++blocks)
            session.runBlock();

        delays.push_back (1000.0 * blocks * blockSize / benchRate);

        for (int k = 0; k < starts; ++k)
            EngineParts (engine).triggers.noteOns.append ({ TriggerCodes::savedChop (0, k), 40 + k, 1.0f, 0 });

        double worstCpu = 0.0;

        for (int b = 0; b < blocksWatched; ++b)
        {
            const auto cpu0 = threadSeconds();
            processor->processBlock (session.out, session.midi);
            worstCpu = std::max (worstCpu, threadSeconds() - cpu0);
        }

        worstCpus.push_back (worstCpu / (blockSize / benchRate));

        // Settled again before the next round, so that each round starts from a primed session.
        session.restartClock();

        for (int b = 0; b < 4000 && ! EngineParts (engine).primedStates.counters.settled.load(); ++b)
            session.runBlock();
    }

    state.counters["delay_ms_median"] = median (delays);
    state.counters["delay_ms_max"] = delays.empty() ? 0.0 : *std::max_element (delays.begin(), delays.end());
    state.counters["cpu_worst_block_median_fraction"] = median (worstCpus);
    state.counters["cpu_worst_block_max_fraction"] = worstCpus.empty() ? 0.0 : *std::max_element (worstCpus.begin(), worstCpus.end());
}
}

BENCHMARK (BM_ChopSetStart)
    ->ArgsProduct ({ { 1, 8 }, { 0, 1 } })
    ->ArgNames ({ "starts", "import" })
    ->Iterations (12)
    ->Unit (benchmark::kMillisecond);
