// Export writer benchmarks.
//
// ExportWrite/<format> writes 60 s of 24-bit stereo at 44.1 kHz (a tone under noise) through
// ExportFileWriter in blocks of 4096 frames, from configure to a finished file in place.
// xRealtime: seconds of audio written per second of wall-clock time. MP3 runs the installed LAME
// on the staged WAV and is skipped when LAME is missing.
// ZipBundle/<MiB> copies one file of that size into a new archive and finishes it; MiBps is the
// bytes copied per second.
// SpawnAndWait starts /bin/true through SpawnedProcess and waits for it: the fixed cost of every
// encoder start.
//
// Run on demand: build-dir/bench/tavik_bench --benchmark_filter='ExportWrite|ZipBundle|SpawnAndWait'

#include "core/ApplicationPaths.h"
#include "export/writers/ExportFileWriter.h"
#include "export/writers/ZipBundleWriter.h"
#include "platform/linux/SpawnedProcess.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr double writerRate = 44100.0;
    constexpr int writerBlockFrames = 4096;

    juce::File writerFolder()
    {
        auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tavik-export-bench");
        folder.createDirectory();
        return folder;
    }

    juce::AudioBuffer<float> toneUnderNoise (int frames)
    {
        juce::AudioBuffer<float> buffer (2, frames);
        juce::Random random (7);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (c, i, 0.3f * std::sin ((float) i * 0.0628f) + 0.05f * (random.nextFloat() - 0.5f));

        return buffer;
    }

    void ExportWrite (benchmark::State& state, const char* format)
    {
        if (juce::String (format) == "mp3" && ! ApplicationPaths::getLameExecutable().existsAsFile())
            return state.SkipWithError ("LAME is not installed");

        const auto seconds = 60;
        const auto block = toneUnderNoise (writerBlockFrames);
        const auto target = writerFolder().getChildFile ("Bench.out");

        for (auto _ : state)
        {
            ExportFileWriter writer;
            writer.configure (true, target.getFullPathName(), format, "bench", 2, (float) writerRate, 24, nullptr);

            for (int written = 0; written < seconds * (int) writerRate; written += writerBlockFrames)
                writer.writeBufferChunked (block, 0);

            if (! writer.finish())
                return state.SkipWithError ("the writer failed");

            writer.getOutputFile().deleteFile();
        }

        state.counters["xRealtime"] = benchmark::Counter ((double) seconds * (double) state.iterations(), benchmark::Counter::kIsRate);
    }

    void ZipBundle (benchmark::State& state)
    {
        const auto mebibytes = (int) state.range (0);
        const auto source = writerFolder().getChildFile ("source.bin");
        juce::MemoryBlock data ((size_t) mebibytes << 20, true);
        source.replaceWithData (data.getData(), data.getSize());
        const auto zip = writerFolder().getChildFile ("Bench.zip");

        for (auto _ : state)
        {
            ZipBundleWriter writer (zip);

            if (! writer.addFile (source, "source.bin", {}) || ! writer.finish())
                return state.SkipWithError ("the archive failed");
        }

        state.counters["MiBps"] = benchmark::Counter ((double) mebibytes * (double) state.iterations(), benchmark::Counter::kIsRate);
        zip.deleteFile();
        source.deleteFile();
    }

    void SpawnAndWait (benchmark::State& state)
    {
        for (auto _ : state)
        {
            SpawnedProcess process;

            if (process.start ({ "/bin/true" }).failed() || ! process.waitForExit ({}, 1).succeeded())
                return state.SkipWithError ("/bin/true did not run");
        }
    }
}

BENCHMARK_CAPTURE (ExportWrite, wav, "wav")->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (ExportWrite, aiff, "aiff")->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (ExportWrite, flac, "flac")->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (ExportWrite, ogg, "ogg")->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (ExportWrite, opus, "opus")->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (ExportWrite, mp3, "mp3")->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (ZipBundle)->Arg (64)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (SpawnAndWait)->Unit (benchmark::kMicrosecond)->UseRealTime();
