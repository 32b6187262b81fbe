// Starts right after a new chop set reaches the engine: the first hits a producer plays after an
// import's audio is installed, or after an edit of the chops.
//
// A 48 kHz session with 64-sample blocks shows the performance page, where track 0's eight
// one-shot saved chops are the priming sweep's candidates, and settles. Each iteration then
//   - edit: stores the eight chops again with another pitch (every state the voices had is stale),
//     runs blocks until the track plays the new set and presses `starts` of its chops;
//   - import: installs new audio on the track through the import's own install, keeping its chops
//     as a reopened project's re-import does (the message thread publishes them again afterwards),
//     and presses `starts` of its chops in the first block after the install;
// blocks run at the pace of real time (the message thread's queue drained every 16 ms, as its
// timer does) until every start has sounded and 24 blocks more. Counters:
// - delay_ms_median, delay_ms_max: audio time from the edit's store, or from the presses after the
//   install, to the first block that plays the new set; what its first sound waits for.
// - cpu_worst_block_median_fraction, cpu_worst_block_max_fraction: the worst block (thread CPU
//   time, as a fraction of the block's real time) from the presses to 24 blocks after the last
//   start.
//
// Run on demand: build-dir/bench/tavik_bench --benchmark_filter=ChopSetStart
#include "BenchSupport.h"
#include "PacedSession.h"

#include "processor/PluginProcessor.h"
#include "support/EngineParts.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr int chopSetBlockSize = 64;
constexpr int numChops = 8;
constexpr int blocksAfterLastStart = 24;

juce::AudioBuffer<float> twoTones (float first, float second)
{
    juce::AudioBuffer<float> audio (2, trackSamples);

    for (int i = 0; i < trackSamples; ++i)
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, i, 0.2f * std::sin (first * (float) (i + 37 * c)) + 0.1f * std::sin (second * (float) i));

    return audio;
}

void installOnTrackZero (RealtimeManager& engine, juce::AudioBuffer<float> audio)
{
    const auto mark = engine.markAudioThread();
    EngineParts (engine).jobs().audioSwaps.swapTrackAudio (0, audio);
    EngineParts (engine).voice().freeBins.park (audio);
    EngineParts (engine).voice().tracks[0].recordedPosition = trackSamples;
}

// New audio for track 0 through the import's install, queued as the import's relay queues it (a
// task run at the start of the next block), keeping the track's chops as a re-import does.
void queueImportInstall (RealtimeManager& engine, juce::AudioBuffer<float> audio)
{
    EngineParts parts (engine);
    parts.voice().sharedAudio.sweep();   // spare shared buffers, as the reaper keeps them
    auto& track = parts.voice().tracks[0];
    track.importDecodedAudio = audio;
    track.importConvertedAudio = std::move (audio);

    engine.queueTask ([] (RealtimeManager& e)
    {
        EngineParts p (e);
        p.jobs().imports.importingTrackIndex = 0;
        p.jobs().imports.importIsRestore = true;
        p.status().jobs.importRunning = true;
        p.status().jobs.importTrack = 0;
        p.jobs().imports.handleImportingThreadComplete (p.jobs().imports.currentGeneration(), true, benchRate, 24, benchRate, false);
    });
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

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double blocksToMs (int blocks) { return 1000.0 * blocks * chopSetBlockSize / benchRate; }

// args: starts, import (0: an edit).
void BM_ChopSetStart (benchmark::State& state)
{
    const auto starts = (int) state.range (0);
    const auto import = state.range (1) != 0;

    auto processor = std::make_unique<PluginProcessor>();
    processor->prepareToPlay (benchRate, chopSetBlockSize);
    processor->playbackStopped = true;
    processor->tracks[0].polyphony.isPolyphonic = true;
    processor->activePage = 0;
    auto& engine = *processor->engine;
    installOnTrackZero (engine, twoTones (0.01f, 0.13f));
    storeChops (*processor, 0.0f);

    // The track's chop analysis is valid, as a reopened project's is: its re-import starts none.
    auto points = processor->tracks[0].chopPoints.get();
    points.analysisValid = true;
    processor->tracks[0].chopPoints.store (points);

    PacedSession session (*processor, chopSetBlockSize, benchRate);

    if (! session.settle())
    {
        state.SkipWithError ("the priming sweep did not settle");
        return;
    }

    std::vector<double> delays, worstCpus;
    int round = 0;

    for (auto _ : state)
    {
        EngineParts (engine).trigger().triggering.killAllChopPlayback();
        ++round;
        session.restartClock();
        int waited = 0;

        if (import)
        {
            queueImportInstall (engine, twoTones (0.01f + 0.001f * (float) (round % 7 + 1), 0.13f));
            session.runBlock();   // the install's block
        }
        else
        {
            const auto revisionBefore = EngineParts (engine).voice().tracks[0].tables.savedChopsRevisionSeen;
            storeChops (*processor, (float) (round % 12 + 1));

            for (; waited < 4000 && EngineParts (engine).voice().tracks[0].tables.savedChopsRevisionSeen == revisionBefore; ++waited)
                session.runBlock();
        }

        const auto startsBefore = processor->voiceDisplay.triggerCounter.load();

        for (int k = 0; k < starts; ++k)
            EngineParts (engine).trigger().triggers.noteOns.append ({ TriggerCodes::savedChop (0, k), 40 + k, 1.0f, 0 });

        // From the presses until every start has sounded, and 24 blocks more.
        double worstCpu = 0.0;
        int startedIn = -1;

        for (int b = 0; b < 4000 && (startedIn < 0 || b <= startedIn + blocksAfterLastStart); ++b)
        {
            worstCpu = std::max (worstCpu, session.runBlock());

            if (startedIn < 0 && processor->voiceDisplay.triggerCounter.load() - startsBefore >= starts)
                startedIn = b;
        }

        delays.push_back (blocksToMs (import ? std::max (startedIn, 0) : waited));
        worstCpus.push_back (worstCpu / (chopSetBlockSize / benchRate));

        // Settled again before the next round, so that each round starts from a primed session.
        session.settle();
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
