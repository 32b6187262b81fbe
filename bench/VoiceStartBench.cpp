#include "BenchSupport.h"
#include "PlayingSession.h"

#include "processor/PluginProcessor.h"
#include "support/EngineParts.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace
{
constexpr int startBlocksWatched = 64;   // the start block and those that finish its warm-ups and spread work

// A track 0 of ten seconds of two tones with eight one-shot saved chops (plain, or each with its
// own speed and pitch), played by the polyphonic voices (shown on the performance page, where
// those eight are the priming sweep's candidates) or by the track voice, and the primed-state
// storage reserved as the message thread leaves it.
std::unique_ptr<PluginProcessor> makeStartingProcessor (int blockSize, bool poly, bool ownRates)
{
    auto processor = std::make_unique<PluginProcessor>();
    processor->prepareToPlay (benchRate, blockSize);
    auto& engine = *processor->engine;
    auto& track = EngineParts (engine).voice().tracks[0];
    track.recordedBuffer.setSize (2, trackSamples);

    for (int i = 0; i < trackSamples; ++i)
        for (int c = 0; c < 2; ++c)
            track.recordedBuffer.setSample (c, i, 0.2f * std::sin (0.01f * (float) (i + 37 * c)) + 0.1f * std::sin (0.13f * (float) i));

    track.recordedPosition = trackSamples;
    processor->playbackStopped = true;
    processor->tracks[0].polyphony.isPolyphonic = poly;

    if (poly)
        processor->activePage = 0;

    juce::AudioBuffer<float> out (2, blockSize);
    juce::MidiBuffer midi;
    processor->processBlock (out, midi);
    EngineParts (engine).voice().messageThreadQueue.drain();

    // Eight one-shot chops, a tenth of the track each, set after the model pickup.
    track.tables.savedChopCount = 8;

    for (int k = 0; k < 8; ++k)
    {
        TrackModelTables::SavedChopEntry chop;
        chop.startPercent = k * 10.0;
        chop.endPercent = k * 10.0 + 10.0;

        if (ownRates)
            giveOwnSpeedAndPitch (chop, k);

        track.tables.savedChops[(size_t) k] = chop;
    }

    // Room for a state per chop: the preparation keeps a few slots ready to fill.
    for (int pass = 0; pass < 2; ++pass)
    {
        processor->processBlock (out, midi);
        EngineParts (engine).voice().primedStates.prepareStorage ((float) benchRate);

        for (auto& slot : EngineParts (engine).voice().primedStates.slots)
            if (slot.state.load() == PrimedStateSlot::prepared)
                slot.state = PrimedStateSlot::building;   // held aside so that the next call fills others
    }

    for (auto& slot : EngineParts (engine).voice().primedStates.slots)
        if (slot.state.load() == PrimedStateSlot::building)
            slot.state = PrimedStateSlot::prepared;

    return processor;
}

// Blocks, with the message thread's jobs (storage, builds) after each, until the sweep settles.
bool runSweepUntilSettled (PluginProcessor& processor, juce::AudioBuffer<float>& out, juce::MidiBuffer& midi)
{
    auto& engine = *processor.engine;

    for (int b = 0; b < 20000; ++b)
    {
        processor.processBlock (out, midi);
        EngineParts (engine).voice().messageThreadQueue.drain();

        if (EngineParts (engine).voice().primedStates.counters.settled.load())
            return true;
    }

    return false;
}

// The worst block, as a fraction of its real time, among the block in which `starts` chops start
// at once and the blocks after it. `primed` false empties the cache before every start, so each
// start warms up on the audio thread; true has every start restore a state the priming sweep
// built on the message thread.
void measureWorstStartBlock (benchmark::State& state, int blockSize, int starts, bool primed, bool poly, bool ownRates)
{
    auto processor = makeStartingProcessor (blockSize, poly, ownRates);
    auto& engine = *processor->engine;
    juce::AudioBuffer<float> out (2, blockSize);
    juce::MidiBuffer midi;
    const auto blockSeconds = blockSize / benchRate;
    double worstOfRun = 0.0;
    std::vector<double> worstCpus;
    std::vector<int> lastSoundBlocks;   // blocks after the start block until every start sounds
    const auto startChops = [&]
    {
        for (int k = 0; k < starts; ++k)
            EngineParts (engine).trigger().triggers.noteOns.append ({ TriggerCodes::savedChop (0, k), 40 + k, 1.0f, 0 });
    };

    if (primed && ! runSweepUntilSettled (*processor, out, midi))
    {
        state.SkipWithError ("the priming sweep did not settle");
        return;
    }

    const auto hitsBefore = EngineParts (engine).voice().primedStates.counters.hits.load();

    for (auto _ : state)
    {
        EngineParts (engine).trigger().triggering.killAllChopPlayback();

        for (int b = 0; b < 8; ++b)
            processor->processBlock (out, midi);

        if (! primed)
            for (auto& slot : EngineParts (engine).voice().primedStates.slots)
                if (slot.state.load() == PrimedStateSlot::ready)
                    slot.state = PrimedStateSlot::prepared;

        startChops();
        double worst = 0.0, worstCpu = 0.0;
        int warmedUpAfter = -1;

        for (int b = 0; b < startBlocksWatched; ++b)
        {
            const auto t0 = std::chrono::steady_clock::now();
            const auto cpu0 = threadSeconds();
            processor->processBlock (out, midi);
            const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
            worst = std::max (worst, seconds);
            worstCpu = std::max (worstCpu, threadSeconds() - cpu0);

            const auto& voices = EngineParts (engine).voice().polyVoices;

            if (warmedUpAfter < 0 && std::none_of (voices.begin(), voices.end(), [] (const PolyVoice& v) { return v.isWarmingUp(); })
                && ! EngineParts (engine).voice().trackVoiceRenderer.isWarmingUp())
                warmedUpAfter = b;
        }

        lastSoundBlocks.push_back (warmedUpAfter < 0 ? startBlocksWatched : warmedUpAfter);

        state.SetIterationTime (worst);
        worstOfRun = std::max (worstOfRun, worst);
        worstCpus.push_back (worstCpu);
    }

    if (primed && EngineParts (engine).voice().primedStates.counters.hits.load() - hitsBefore < (int) state.iterations() * starts)
        state.SkipWithError ("not every start restored a primed state");

    state.counters["worst_block_fraction"] = worstOfRun / blockSeconds;
    // The median start's worst block by the thread's CPU time, which a loaded machine disturbs
    // far less than the wall clock.
    std::sort (worstCpus.begin(), worstCpus.end());
    state.counters["cpu_worst_block_median_fraction"] = worstCpus.empty() ? 0.0 : worstCpus[worstCpus.size() / 2] / blockSeconds;
    // How late the last of the starts sounds, median: the blocks after its start block, in ms.
    std::sort (lastSoundBlocks.begin(), lastSoundBlocks.end());
    state.counters["last_start_late_ms"] = lastSoundBlocks.empty() ? 0.0 : 1000.0 * lastSoundBlocks[lastSoundBlocks.size() / 2] * blockSeconds;
    state.counters["mean_worst_fraction"] = benchmark::Counter ((double) state.iterations() * blockSeconds,
                                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// args: block size, starts, swept, chops with their own speed and pitch.
void BM_VoiceStartWorstBlock (benchmark::State& state)
{
    measureWorstStartBlock (state, (int) state.range (0), (int) state.range (1), state.range (2) != 0, true, state.range (3) != 0);
}

// The track voice's chop slice: one start at a time. args: block size, swept, own rates.
void BM_TrackVoiceStartWorstBlock (benchmark::State& state)
{
    measureWorstStartBlock (state, (int) state.range (0), 1, state.range (1) != 0, false, state.range (2) != 0);
}
}

// Cold and after the sweep side by side for each block size and number of simultaneous starts.
BENCHMARK (BM_VoiceStartWorstBlock)
    ->ArgsProduct ({ { 64, 512 }, { 1, 4, 8 }, { 0, 1 }, { 0, 1 } })
    ->ArgNames ({ "block", "starts", "swept", "own_rates" })
    ->UseManualTime()
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (BM_TrackVoiceStartWorstBlock)
    ->ArgsProduct ({ { 64, 512 }, { 0, 1 }, { 0, 1 } })
    ->ArgNames ({ "block", "swept", "own_rates" })
    ->UseManualTime()
    ->Unit (benchmark::kMicrosecond);
