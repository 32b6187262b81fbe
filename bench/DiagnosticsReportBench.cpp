#include "BenchSupport.h"
#include "LoadedSession.h"
#include "PlayingSession.h"
#include "processor/DebugInfoReport.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

// The diagnostics report of the largest session (nine full tracks, two of them playing looping
// chops through every effect), built on the message thread. Goal: under 20 ms a report. Beside it,
// an audio thread renders paced blocks; the report must not push any of them past its budget: the
// worst block's thread CPU time as a fraction of the block's real time, with and without reports
// being built beside it.
namespace
{
constexpr int reportBlockSize = 256;

// The report reads the settings file and the session folders under the home folder: a temporary
// one keeps the benchmark off the user's own.
struct TemporaryHome
{
    TemporaryHome()
    {
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);

        for (const auto* variable : { "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR", "XDG_DATA_HOME" })
            unsetenv (variable);
    }

    ~TemporaryHome()
    {
        folder.deleteRecursively();
        setenv ("HOME", savedHome.toRawUTF8(), 1);
    }

    juce::String savedHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("tavik-report-bench", {});
};

std::unique_ptr<PluginProcessor> makePlayingFullSession()
{
    auto processor = std::make_unique<PluginProcessor>();
    processor->setRateAndBufferSizeDetails (benchRate, reportBlockSize);
    processor->prepareToPlay (benchRate, reportBlockSize);
    fillLoadedSession (*processor);

    auto& engine = *processor->engine;
    fillTrackWithLoop (engine, 0, (int) benchRate * 8, benchRate);
    fillTrackWithLoop (engine, 1, (int) benchRate * 8, benchRate);
    processor->playbackStopped = true;
    processor->activePage = 0;
    setUpLoopingChops (*processor, 0, true, true);
    setUpLoopingChops (*processor, 1, false, true);

    juce::AudioBuffer<float> out (2, reportBlockSize);
    juce::MidiBuffer midi;
    queueEightChops (engine, 0);

    for (int b = 0; b < 64; ++b)
        processor->processBlock (out, midi);

    return processor;
}

void BM_DiagnosticsReportOfAFullSession (benchmark::State& state)
{
    TemporaryHome home;
    auto processor = makePlayingFullSession();
    size_t length = 0;

    for (auto _ : state)
    {
        const auto text = buildDebugInfoReport (*processor);
        length = text.getNumBytesAsUTF8();
        benchmark::DoNotOptimize (text);
    }

    state.counters["report_bytes"] = (double) length;
}

// Arg 0: the audio thread alone; 1: reports built back to back beside it.
void BM_RenderBesideTheReport (benchmark::State& state)
{
    constexpr int blocksPerRun = 400;
    TemporaryHome home;
    auto processor = makePlayingFullSession();
    const auto withReports = state.range (0) != 0;
    const auto blockSeconds = reportBlockSize / benchRate;
    const auto blockDuration = std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (blockSeconds));
    double worstCpu = 0.0;
    int reports = 0;

    for (auto _ : state)
    {
        std::atomic<bool> rendering { true };
        double worstThisRun = 0.0;

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> out (2, reportBlockSize);
            juce::MidiBuffer midi;
            auto deadline = std::chrono::steady_clock::now();

            for (int b = 0; b < blocksPerRun; ++b)
            {
                const auto cpu0 = threadSeconds();
                processor->processBlock (out, midi);
                worstThisRun = std::max (worstThisRun, threadSeconds() - cpu0);
                deadline += blockDuration;
                std::this_thread::sleep_until (deadline);
            }

            rendering = false;
        });

        while (withReports && rendering.load())
        {
            benchmark::DoNotOptimize (buildDebugInfoReport (*processor));
            ++reports;
        }

        audio.join();
        worstCpu = std::max (worstCpu, worstThisRun);
        state.SetIterationTime (blocksPerRun * blockSeconds);
    }

    state.counters["worst_block_cpu_fraction"] = worstCpu / blockSeconds;
    state.counters["reports_beside"] = (double) reports;
}
}

BENCHMARK (BM_DiagnosticsReportOfAFullSession)->Unit (benchmark::kMillisecond)->MinTime (1.0);

BENCHMARK (BM_RenderBesideTheReport)
    ->Arg (0)
    ->Arg (1)
    ->ArgName ("reports")
    ->Iterations (3)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);
