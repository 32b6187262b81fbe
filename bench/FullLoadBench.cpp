#include "BenchSupport.h"
#include "PlayingSession.h"

#include "processor/PluginProcessor.h"
#include "support/EngineParts.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

// The heaviest steady load a producer builds, at 48 kHz: the track voice looping a chop of track 1
// and eight polyphonic voices looping chops of track 0, all stretched (+3 semitones of speed), each
// track with all eighteen effects on (the track voice's rack and track 0's polyphonic rack).
// Every block is timed alone; the figures are fractions of the block's real time: the mean and the
// 99th percentile, by the wall clock and by the thread's own CPU time. Back to back, blocks follow
// at once; paced, each block waits for its real-time deadline first, as a host's callback does, so
// what the render touches has gone cold between blocks.
namespace
{
constexpr int loadBlocksPerRun = 4000;

struct Spread
{
    double mean = 0.0;
    double p99 = 0.0;
};

Spread spreadOf (std::vector<double>& fractions)
{
    std::sort (fractions.begin(), fractions.end());
    double sum = 0.0;

    for (const auto f : fractions)
        sum += f;

    return { sum / (double) fractions.size(), fractions[(size_t) ((double) (fractions.size() - 1) * 0.99)] };
}

std::unique_ptr<PluginProcessor> makeLoadedProcessor (int blockSize)
{
    auto processor = std::make_unique<PluginProcessor>();
    processor->prepareToPlay (benchRate, blockSize);
    auto& engine = *processor->engine;
    fillTrackWithLoop (engine, 0, trackSamples, benchRate);
    fillTrackWithLoop (engine, 1, trackSamples, benchRate);
    processor->playbackStopped = true;
    processor->activePage = 0;   // the performance page: both tracks' chops play
    setUpLoopingChops (*processor, 0, true, true);
    setUpLoopingChops (*processor, 1, false, true);

    juce::AudioBuffer<float> out (2, blockSize);
    juce::MidiBuffer midi;

    for (int b = 0; b < 4; ++b)
        processor->processBlock (out, midi);

    // The single trigger starts the track voice's chop slice on track 1 (it comes first in the
    // block); the note list, the polyphonic voices of track 0.
    auto& trigger = EngineParts (engine).trigger().triggers.pending;
    trigger.key = 60;
    trigger.code = TriggerCodes::savedChop (1, 0);

    queueEightChops (engine, 0);

    // Past every start and its spread work.
    for (int b = 0; b < 64; ++b)
        processor->processBlock (out, midi);

    return processor;
}

// args: block size, paced.
void BM_FullLoad (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto paced = state.range (1) != 0;
    auto processor = makeLoadedProcessor (blockSize);
    auto& engine = *processor->engine;
    juce::AudioBuffer<float> out (2, blockSize);
    juce::MidiBuffer midi;
    const auto blockSeconds = blockSize / benchRate;
    const auto blockDuration = std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (blockSeconds));
    std::vector<double> fractions, cpuFractions;
    fractions.reserve ((size_t) loadBlocksPerRun * 64);
    cpuFractions.reserve ((size_t) loadBlocksPerRun * 64);

    for (auto _ : state)
    {
        auto deadline = std::chrono::steady_clock::now();
        double total = 0.0;

        for (int b = 0; b < loadBlocksPerRun; ++b)
        {
            if (paced)
            {
                deadline += blockDuration;
                std::this_thread::sleep_until (deadline);
            }

            const auto t0 = std::chrono::steady_clock::now();
            const auto cpu0 = threadSeconds();
            processor->processBlock (out, midi);
            const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
            cpuFractions.push_back ((threadSeconds() - cpu0) / blockSeconds);
            fractions.push_back (seconds / blockSeconds);
            total += seconds;
        }

        state.SetIterationTime (total);
    }

    const auto occupied = std::count_if (EngineParts (engine).voice().polyVoices.begin(), EngineParts (engine).voice().polyVoices.end(), [] (const PolyVoice& v) { return v.isOccupied(); });

    if (occupied != 8 || ! EngineParts (engine).voice().trackVoice.voicePlaying.load())
    {
        const auto why = "voices " + std::to_string (occupied) + ", track voice " + (EngineParts (engine).voice().trackVoice.voicePlaying.load() ? "on" : "off")
                       + ", active track " + std::to_string (EngineParts (engine).voice().activeTrack);
        state.SkipWithError (why.c_str());
    }

    const auto wall = spreadOf (fractions);
    const auto cpu = spreadOf (cpuFractions);
    state.counters["mean_fraction"] = wall.mean;
    state.counters["p99_fraction"] = wall.p99;
    state.counters["cpu_mean_fraction"] = cpu.mean;
    state.counters["cpu_p99_fraction"] = cpu.p99;
    state.counters["racks"] = (double) processor->renderStatistics.racksRenderedLastBlock.load();
}

// One cold start under the full load, with the primed-state cache emptied first, so that it warms
// up on the audio thread while the voices and both racks go on: the track voice moving to another
// chop of track 1 (voice 0), or a polyphonic voice restarting one of track 0's chops, each of them
// given a speed and a pitch of its own (voice 1). The figure is the worst block (thread CPU time)
// among the start block and those that finish its warm-up and spread work, as a fraction of the
// block's real time, and for the track voice how late it sounds. args: block size, voice.
void BM_ColdStartUnderFullLoad (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto poly = state.range (1) != 0;
    const auto blocksWatched = poly ? 48 : 24;   // a cut warm-up goes on for some blocks
    auto processor = makeLoadedProcessor (blockSize);
    auto& engine = *processor->engine;
    juce::AudioBuffer<float> out (2, blockSize);
    juce::MidiBuffer midi;
    const auto blockSeconds = blockSize / benchRate;
    std::vector<double> worstFractions, lateMs;
    int chop = 0;

    // The polyphonic start overlaps the track voice, which plays on.
    if (poly)
    {
        processor->performancePolyphony.isPolyphonic = true;

        for (int k = 0; k < 8; ++k)
            giveOwnSpeedAndPitch (EngineParts (engine).voice().tracks[0].tables.savedChops[(size_t) k], k);
    }

    for (auto _ : state)
    {
        for (auto& slot : EngineParts (engine).voice().primedStates.slots)
            if (slot.state.load() == PrimedStateSlot::ready)
                slot.state = PrimedStateSlot::prepared;

        chop = chop % 7 + 1;

        if (poly)
        {
            EngineParts (engine).trigger().triggers.noteOns.append ({ TriggerCodes::savedChop (0, chop), 40 + chop, 1.0f, 0 });
        }
        else
        {
            EngineParts (engine).trigger().triggers.pending.key = 60 + chop;
            EngineParts (engine).trigger().triggers.pending.code = TriggerCodes::savedChop (1, chop);
        }

        double worst = 0.0, worstWall = 0.0;
        int soundsInBlock = -1;

        for (int b = 0; b < blocksWatched; ++b)
        {
            const auto t0 = std::chrono::steady_clock::now();
            const auto cpu0 = threadSeconds();
            processor->processBlock (out, midi);
            worst = std::max (worst, threadSeconds() - cpu0);
            worstWall = std::max (worstWall, std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count());

            if (soundsInBlock < 0 && ! poly && EngineParts (engine).voice().trackVoice.voicePlaying.load())
                soundsInBlock = b;
        }

        state.SetIterationTime (worstWall);
        worstFractions.push_back (worst / blockSeconds);
        lateMs.push_back (1000.0 * std::max (0, soundsInBlock) * blockSeconds);
    }

    if (! EngineParts (engine).voice().trackVoice.voicePlaying.load())
        state.SkipWithError ("the track voice did not start");

    std::sort (worstFractions.begin(), worstFractions.end());
    state.counters["cpu_worst_median_fraction"] = worstFractions[worstFractions.size() / 2];
    state.counters["cpu_worst_max_fraction"] = worstFractions.back();

    // The retriggered track voice: how late it sounds (a press at a block's start that sounds in
    // the block after it is one block late).
    if (! poly)
    {
        std::sort (lateMs.begin(), lateMs.end());
        state.counters["late_ms_median"] = lateMs[lateMs.size() / 2];
        state.counters["late_ms_max"] = lateMs.back();
    }
}
}

BENCHMARK (BM_ColdStartUnderFullLoad)
    ->ArgsProduct ({ { 64, 512 }, { 0, 1 } })
    ->ArgNames ({ "block", "voice" })
    ->Iterations (40)
    ->UseManualTime()
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (BM_FullLoad)
    ->ArgsProduct ({ { 64, 512 }, { 0, 1 } })
    ->ArgNames ({ "block", "paced" })
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);
