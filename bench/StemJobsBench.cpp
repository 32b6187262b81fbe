// The stem jobs' costs: loading a 5-minute track's four stems back from the stem cache (goal:
// under a second), and the install of a job's stems on the audio thread (goal: under 5 % of a
// 64-sample block at 48 kHz).
#include "BenchSupport.h"

#include "processor/PluginProcessor.h"
#include "stems/StemCacheLoadThread.h"
#include "stems/StemCacheWriteThread.h"
#include "stems/StemIdentityKey.h"
#include "support/EngineParts.h"

#include <cmath>

namespace
{
// 5 x 60 x 44,100 is 13,230,000 frames per channel, the length shared by the stems, the write
// request and the job's format.
constexpr int fiveMinutes = 5 * 60 * 44100;

// Both sides of the load use this one identity: the write request's key is made from it and the
// job's backend answers with it.
StemSeparation::StemProcessingIdentity benchIdentity()
{
    return StemSeparation::makeDemucsOpenVinoIdentity ("0123456789abcdef0123456789abcdef01234567", {});
}

// Answers the identity only, as the plug-in's backend does for a load.
struct IdentityBackend final : StemSeparation::StemSeparationBackend
{
    bool isAvailable (juce::String&) const override { return true; }
    StemSeparation::StemProcessingIdentity getIdentity() const override { return benchIdentity(); }
    // Both separations report failure and leave the result untouched, so no stems can come from
    // here in place of the cache's.
    bool separate (const juce::AudioBuffer<float>&, double, StemSeparation::StemSeparationResult&,
                   const ProgressCallback&, const CancelCallback&) override { return false; }
    bool separateConsumingSource (juce::AudioBuffer<float>&&, double, StemSeparation::StemSeparationResult&,
                                  const ProgressCallback&, const CancelCallback&) override { return false; }
};

juce::AudioBuffer<float> noiseStem (int frames, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> stem (2, frames);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            stem.setSample (c, i, 0.5f * std::sin (0.001f * (float) i * (float) (seed + 1)) + 0.05f * (random.nextFloat() - 0.5f));

    return stem;
}
}

// The stems are written once, before the timed loop. Each iteration then builds a new job and
// loader and calls makeResult directly on the benchmark's thread.
static void BM_StemCacheLoadFiveMinutes (benchmark::State& state)
{
    juce::TemporaryFile scratch;
    const auto root = scratch.getFile().getChildFile ("Stems.nosync");
    const auto folder = root.getChildFile ("Track 1");

    StemCacheWriteRequest request;
    request.identityKey = makeStemIdentityKey (benchIdentity());
    request.trackFrames = fiveMinutes;
    request.trackSampleRate = 44100.0;
    request.vocals = noiseStem (fiveMinutes, 1);
    request.drums = noiseStem (fiveMinutes, 2);
    request.bass = noiseStem (fiveMinutes, 3);
    request.other = noiseStem (fiveMinutes, 4);
    request.stemSampleRate = 44100.0;
    StemCacheWriteThread writer (std::move (request), root, folder, {});
    const auto record = writer.writeStems()->toRecord();
    // Outlives the loop because each job holds its address; nothing here changes it.
    std::atomic<int64_t> generation { 0 };

    for (auto _ : state)
    {
        StemJobThread::Job job;
        // Frames and rate repeat those of the write request, so the job describes the track the
        // stems were written for.
        job.format = { fiveMinutes, 2, 44100.0, false };
        job.liveGeneration = &generation;
        job.backendFactory = [] { return std::unique_ptr<StemSeparation::StemSeparationBackend> (new IdentityBackend()); };
        StemCacheLoadThread loader (record, std::move (job));
        const auto result = loader.makeResult();

        if (! result.ok)
            state.SkipWithError ("the load failed");

        benchmark::DoNotOptimize (result.vocals.getReadPointer (0));
    }

    // The scratch path has become a folder with files in it, which the temporary file's own
    // clean-up, a plain delete, would not remove.
    scratch.getFile().deleteRecursively();
}
// Wall-clock time, so waiting on the disk counts as well as the CPU's work.
BENCHMARK (BM_StemCacheLoadFiveMinutes)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);

// The four stems circulate: swapped into a result, installed, then swapped back out of the track's
// slots. The goal is judged by block_fraction, as the benchmark's own time also covers that
// shuffling.
static void BM_StemInstallOnAudioThread (benchmark::State& state)
{
    auto owner = std::make_unique<PluginProcessor>();   // too large for the stack
    auto& processor = *owner;
    processor.prepareToPlay (48000.0, 64);
    auto& engine = *processor.engine;
    auto& track = EngineParts (engine).voice().tracks[1];
    constexpr int frames = 5 * 60 * 48000;
    track.recordedBuffer.setSize (2, frames);
    track.recordedBuffer.clear();
    std::array<juce::AudioBuffer<float>, 4> stems;

    for (auto& stem : stems)
        stem.setSize (2, frames);

    double seconds = 0.0;

    for (auto _ : state)
    {
        StemJobResult result;
        result.ok = true;
        result.track = 1;
        // Read again each round, so the result carries the track's current generation even if the
        // last install moved it on.
        result.stemGeneration = track.stemGeneration.load();
        // Swapping moves the storage instead of copying samples, which would be 115.2 MB a stem (2
        // x 14,400,000 floats).
        std::swap (result.vocals, stems[0]);
        std::swap (result.drums, stems[1]);
        std::swap (result.other, stems[2]);
        std::swap (result.bass, stems[3]);

        {
            // The mark lasts for this inner scope only, so the swaps back and the reaping fall
            // outside it.
            const auto mark = engine.markAudioThread();
            const auto start = threadSeconds();
            EngineParts (engine).jobs().stemJobs.install (result);
            seconds += threadSeconds() - start;
        }

        // The stems come back out of the slots for the next round; the free bins are emptied.
        for (int k = 1; k <= 4; ++k)
            std::swap (stems[(size_t) k - 1], track.stemBuffers[(size_t) k]);

        EngineParts (engine).voice().freeBins.reap();
    }

    // A block lasts 1.333 ms, so an average install of 20 microseconds gives 0.015, and the 5 %
    // goal is about 67 microseconds.
    const auto blockSeconds = 64.0 / 48000.0;
    state.counters["block_fraction"] = seconds / (double) state.iterations() / blockSeconds;
}
BENCHMARK (BM_StemInstallOnAudioThread)->Unit (benchmark::kMicrosecond)->Iterations (200);
