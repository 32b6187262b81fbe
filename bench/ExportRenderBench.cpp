// Offline render and export-thread benchmarks.
//
// ExportTrackRender/3min: a 3-minute stereo track at 44.1 kHz rendered to a 24-bit WAV file at
// speed +7 st through eleven effects (delay and reverb among them) with their tails, from the
// first block to the finished file. xRealtime: seconds of track per second of wall-clock time.
// ExportChopRender/automated20s: a 20 s chop whose speed, pitch and volume lanes move over the
// whole chop (32-frame stretch blocks) through three effects; xRealtime as above.
// ExportPoolChops/zip and /folder: 180 saved chops of 0.5 s each exported by the chop export
// thread, packed into a zip or written into a folder; chopsPerSecond.
// ExportCancelLatency: a long chop export is cancelled mid-chop; ms from the cancel flag to the
// thread stopped and the export's flags lowered (the owner's poll, on the calling thread).
//
// Run on demand, pinned, e.g.:
//   taskset -c 2 build/bench/tavik_bench --benchmark_filter='Export(TrackRender|ChopRender|PoolChops|CancelLatency)'

#include "engine/jobs/ExportThreads.h"
#include "export/ChopExportThread.h"
#include "export/ChopRender.h"
#include "export/OfflineTrackRender.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
    // Shared by the signal generators, the job lengths and the jobs' own rate fields, so lengths
    // in seconds and frames agree: 180 s is 7,938,000 frames, half a second 22,050.
    constexpr double renderRate = 44100.0;

    juce::File renderFolder (const juce::String& name)
    {
        // Emptied before use, so a file left by an earlier pass can't be met by the next. Two
        // folders in use at once need different names, because the second call would wipe the
        // first.
        auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tavik-export-render-bench").getChildFile (name);
        folder.deleteRecursively();
        folder.createDirectory();
        return folder;
    }

    juce::AudioBuffer<float> music (int frames)
    {
        // The fixed seed gives every run the same samples, so timings compare like with like. The
        // sum of the three parts stays within 0.25 + 0.2 + 0.025 = 0.475 of full scale.
        juce::AudioBuffer<float> buffer (2, frames);
        juce::Random random (11);

        // The first sine is about 441 Hz in both channels. The slow one is about 50 Hz on the left
        // and, through c + 1, twice that on the right, so the channels differ.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (c, i, 0.25f * std::sin ((float) i * 0.0628f) + 0.2f * std::sin ((float) i * 0.0071f * (float) (c + 1))
                                            + 0.05f * (random.nextFloat() - 0.5f));

        return buffer;
    }

    // Eleven effects on, the delay and the reverb among them, so that tails are rendered.
    Model::EffectsRack elevenEffects()
    {
        Model::EffectsRack rack;
        // Going through getEnabledFlag keeps this a plain list of types; an effect added here also
        // changes the count that the function's name states.
        const int types[] = { Model::effectFilter, Model::effectDistortion, Model::effectChorus, Model::effectDelay, Model::effectReverb,
                              Model::effectEq, Model::effectCompressor, Model::effectTapeSat, Model::effectPhaser, Model::effectTremolo,
                              Model::effectAir };

        for (const auto type : types)
            *rack.getEnabledFlag (type) = true;

        rack.DelayMix = 0.3f;
        rack.ReverbMix = 0.3f;
        return rack;
    }

    double secondsSince (std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    // The job is built once and keeps only a pointer to source, so source must outlive every
    // render in the loop. Each pass writes to the same path.
    void ExportTrackRender (benchmark::State& state)
    {
        const auto source = music ((int) (180 * renderRate));
        const auto folder = renderFolder ("track");
        TrackRenderJob job;
        job.source = &source;
        job.effectsRack = elevenEffects();
        job.includeEffectTails = true;
        job.bitDepth = 24;
        job.speedSemitones = 7.0f;
        job.sampleRate = renderRate;
        job.outputPath = folder.getChildFile ("Track.wav").getFullPathName();
        job.formatName = "wav";
        job.endSample = source.getNumSamples();
        double seconds = 0.0;

        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize (renderTrackToFile (job, nullptr, [] (int) {}));
            seconds += secondsSince (start);
        }

        // Counts seconds of source, so neither the speed change nor the tails enter the figure: a
        // pass of 6 s gives 180 / 6 = 30.
        state.counters["xRealtime"] = 180.0 * (double) state.iterations() / seconds;
        folder.deleteRecursively();
    }

    // Puts one value at position 0 and the other at position 100. Only these two points are
    // written; the rest of the lane keeps its defaults.
    AutomationLane rampLane (float from, float to)
    {
        AutomationLane lane;
        lane.points[0] = { 0.0f, from, 0.3f };
        lane.points[1] = { 100.0f, to, 0.0f };
        return lane;
    }

    void ExportChopRender (benchmark::State& state)
    {
        // The track is 5 s longer than the chop's end at frame 882,000, so the chop stops inside
        // the audio. This pointer keeps the buffer alive while renderChop borrows it.
        const auto track = std::make_shared<const juce::AudioBuffer<float>> (music ((int) (25 * renderRate)));
        ChopExport::ChopExportJob job;
        job.endSample = (int) (20 * renderRate);
        job.sourceSampleRate = (float) renderRate;
        job.chop.automationOn = true;
        job.chop.speedLane = rampLane (-5.0f, 5.0f);
        job.chop.pitchLane = rampLane (2.0f, -2.0f);
        job.chop.volumeLane = rampLane (-12.0f, 0.0f);
        job.effectsRack.EqEnabled = job.effectsRack.CompressorEnabled = job.effectsRack.ReverbEnabled = true;
        ChopRenderSettings settings;
        settings.declickFadeSeconds = 0.015f;
        double seconds = 0.0;

        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            // The rendered result is a temporary that dies at the end of this statement, so
            // freeing its audio is part of the measured time.
            benchmark::DoNotOptimize (renderChop (job, track.get(), settings, nullptr, {}).audio.getNumSamples());
            seconds += secondsSince (start);
        }

        state.counters["xRealtime"] = 20.0 * (double) state.iterations() / seconds;
    }

    // Builds one track in slot 0 and cuts it into adjoining chops without gaps or overlap. With
    // 22,050 frames each, the second chop covers 22,050 up to 44,100. The thread is returned
    // unstarted: the caller either starts it or hands over ownership.
    std::unique_ptr<ChopExportThread> poolExport (int chops, int framesEach, ChopExport::ChopExportMode mode, const juce::File& folder)
    {
        auto thread = std::make_unique<ChopExportThread>();
        thread->trackBuffers[0] = std::make_shared<const juce::AudioBuffer<float>> (music (chops * framesEach));

        for (int i = 0; i < chops; ++i)
        {
            ChopExport::ChopExportJob job;
            job.startSample = i * framesEach;
            job.endSample = (i + 1) * framesEach;
            job.sourceSampleRate = (float) renderRate;
            // Numbering from 1 gives every chop a distinct base name within the one target.
            job.fileBaseName = "Chop " + juce::String (i + 1);
            thread->jobs.push_back (job);
        }

        thread->format = "wav";
        thread->mode = mode;
        // The target is the archive itself for a zip, but a subfolder for loose files.
        thread->target = mode == ChopExport::ChopExportMode::Zip ? folder.getChildFile ("Pool.zip") : folder.getChildFile ("Pool");
        thread->renderSettings.declickFadeSeconds = 0.015f;
        return thread;
    }

    void ExportPoolChops (benchmark::State& state, ChopExport::ChopExportMode mode)
    {
        double seconds = 0.0;

        for (auto _ : state)
        {
            // A fresh thread and track are built for each pass. Generating the audio is kept out
            // of both the framework's time and the seconds summed below.
            state.PauseTiming();
            const auto folder = renderFolder ("pool");
            auto thread = poolExport (180, (int) (0.5 * renderRate), mode, folder);
            state.ResumeTiming();

            const auto start = std::chrono::steady_clock::now();
            thread->startThread();

            // The outcome must leave running before stopThread is called, since that call also
            // signals the thread to exit and could cut the export short. Sleeping between checks
            // leaves the core to the worker, at the price of about a millisecond's resolution.
            while (thread->getOutcome() == ExportWorker::Outcome::running)
                juce::Thread::sleep (1);

            thread->stopThread (-1);
            seconds += secondsSince (start);

            if (thread->getOutcome() != ExportWorker::Outcome::succeeded)
                state.SkipWithError ("the export failed");
        }

        // The 180 must match the chop count passed to poolExport above.
        state.counters["chopsPerSecond"] = 180.0 * (double) state.iterations() / seconds;
    }

    void ExportCancelLatency (benchmark::State& state)
    {
        // Declared outside the loop, so it outlives each pass's ExportThreads, which is
        // constructed with it, and carries its flags from pass to pass.
        SessionStatus status;
        double worstMs = 0.0, totalMs = 0.0;

        for (auto _ : state)
        {
            state.PauseTiming();
            const auto folder = renderFolder ("cancel");
            ExportThreads threads (status, {});
            threads.start (poolExport (40, (int) (5 * renderRate), ChopExport::ChopExportMode::Folder, folder));

            // Waits for reported progress, so that the cancel meets a worker already rendering and
            // not one still starting up.
            while (status.jobs.exportProgressPercent.load() < 1)
                juce::Thread::yield();

            juce::Thread::sleep (20);   // well inside a chop's render
            state.ResumeTiming();

            const auto start = std::chrono::steady_clock::now();
            // The flag goes up before the poll, which acts on it on this same thread; the measured
            // time ends when that one poll returns.
            status.jobs.exportCancelRequested = true;
            threads.poll();
            const auto ms = 1000.0 * secondsSince (start);
            totalMs += ms;
            worstMs = juce::jmax (worstMs, ms);

            // Checks that the single poll was enough. If anything still ran, the time just taken
            // would cover only part of the stop.
            if (status.jobs.exportRunning.load() || threads.isRunning())
                state.SkipWithError ("the export still runs");
        }

        state.counters["meanMs"] = totalMs / (double) state.iterations();
        state.counters["worstMs"] = worstMs;
    }
}

// The pass counts are fixed because single passes are long. Real time is used because the pool
// exports work on another thread, whose CPU time the calling thread's clock would miss.
BENCHMARK (ExportTrackRender)->Name ("ExportTrackRender/3min")->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
BENCHMARK (ExportChopRender)->Name ("ExportChopRender/automated20s")->Iterations (2)->Unit (benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE (ExportPoolChops, zip, ChopExport::ChopExportMode::Zip)->Name ("ExportPoolChops/zip")->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE (ExportPoolChops, folder, ChopExport::ChopExportMode::Folder)->Name ("ExportPoolChops/folder")->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
// Ten passes give the worst case several samples to choose from; meanMs averages the same ten.
BENCHMARK (ExportCancelLatency)->Iterations (10)->Unit (benchmark::kMillisecond)->UseRealTime();
