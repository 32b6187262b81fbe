#include "JobThread.h"

#include "shared/TavikSharedMemory.h"
#include "shared/stems/StemHelperRegion.h"

#include <array>
#include <cstring>
#include <limits>
#include <new>

namespace StemSeparation
{
namespace
{
    constexpr int gateWaitMs = 1000;
    constexpr int stackBytes = 8 * 1024 * 1024;
    constexpr double stemSampleRate = 44100.0;

    // a * b * c bytes, or 0 when that does not fit a size_t (no region can be that large).
    size_t productOrZero (juce::uint64 a, juce::uint64 b, juce::uint64 c)
    {
        const auto limit = (juce::uint64) std::numeric_limits<size_t>::max();

        if (a == 0 || b == 0 || c == 0 || a > limit / b || a * b > limit / c)
            return 0;

        return (size_t) (a * b * c);
    }

    using Regions = std::array<TavikCaptureIpc::TavikSharedMemory, numStemHelperRegions>;

    TavikCaptureIpc::TavikSharedMemory& regionOf (Regions& regions, StemHelperRegion region)
    {
        return regions[(size_t) region];
    }

    // Opens the input, then the stems in order, stopping at the first that fails. A size of 0
    // (too large to compute) never maps.
    bool mapRegions (Regions& regions, const juce::String& jobId, size_t inputBytes, size_t stemBytes)
    {
        for (int index = 0; index < numStemHelperRegions; ++index)
        {
            const auto region = (StemHelperRegion) index;
            const auto bytes = region == StemHelperRegion::input ? inputBytes : stemBytes;

            if (bytes == 0 || ! regionOf (regions, region).openAndMap (makeStemRegionName (jobId, region), bytes))
                return false;
        }

        return true;
    }

    struct StemAndRegion
    {
        juce::AudioBuffer<float> StemSeparationResult::* stem;
        StemHelperRegion region;
    };

    constexpr std::array<StemAndRegion, 4> stemsInOrder {{
        { &StemSeparationResult::vocals, StemHelperRegion::vocals },
        { &StemSeparationResult::drums, StemHelperRegion::drums },
        { &StemSeparationResult::bass, StemHelperRegion::bass },
        { &StemSeparationResult::other, StemHelperRegion::other },
    }};
}

JobThread::JobThread (const Job& jobToRun, Services servicesToUse)
    : juce::Thread ("Stem Separation", (size_t) stackBytes),
      job (jobToRun),
      services (std::move (servicesToUse)),
      gate (services.gateLockFile)
{
}

JobThread::~JobThread()
{
    stopThread (-1);
}

void JobThread::run()
{
    try
    {
        runJob();
    }
    catch (const std::bad_alloc&)
    {
        services.finish ({ StemHelperExitCode::outOfMemory, "out of memory" });
    }
    catch (...)
    {
        services.finish ({ StemHelperExitCode::separationFailed, "unexpected exception" });
    }
}

void JobThread::runJob()
{
    namespace Protocol = StemHelperProtocol;

    // Our turn: "queued" at once and once a second for as long as another helper separates. A
    // gate that can never be ours ends the job: waiting for it would never end.
    using Entry = StemSeparationGate::Entry;
    auto turn = gate.enter (0);

    while (turn == Entry::busy)
    {
        services.emitLine (Protocol::queuedWord);
        turn = gate.enter (gateWaitMs);
    }

    if (turn == Entry::unusable)
        return services.finish ({ StemHelperExitCode::gateUnusable, gate.getProblem() });

    services.emitLine (Protocol::readyWord);
    services.requests->mapRequested.wait (-1);

    // The plug-in's regions, checked against the sizes this job needs before they are mapped.
    const auto outFrames = stemFramesFor (job.sourceFrames, job.sourceSampleRate);
    const auto inputBytes = productOrZero ((juce::uint64) job.sourceChannels, (juce::uint64) job.sourceFrames, sizeof (float));
    const auto stemBytes = productOrZero ((juce::uint64) juce::jmax ((juce::int64) 0, outFrames), 2, sizeof (float));
    Regions regions;

    if (! mapRegions (regions, job.jobId, inputBytes, stemBytes))
        return services.finish ({ StemHelperExitCode::sharedMemoryFailed, "could not map the shared memory regions" });

    services.emitLine (Protocol::mappedWord);
    services.requests->runRequested.wait (-1);

    // The source leaves its region at once, so the plug-in can let its copy go while we separate.
    auto& input = regionOf (regions, StemHelperRegion::input);
    juce::AudioBuffer<float> source (job.sourceChannels, (int) job.sourceFrames);

    for (int channel = 0; channel < job.sourceChannels; ++channel)
        std::memcpy (source.getWritePointer (channel),
                     static_cast<const float*> (input.getAddress()) + (size_t) channel * (size_t) job.sourceFrames,
                     (size_t) job.sourceFrames * sizeof (float));

    input.closeMapping();
    services.emitLine (Protocol::consumedWord);

    DemucsBackendConfig config;
    config.runtimeFolder = services.runtimeFolder;
    config.modelXmlFile = job.modelXmlFile;
    config.modelBinFile = job.modelBinFile;
    config.numThreads = job.numThreads;

    auto separation = services.makeBackend (config);
    StemSeparationResult result;
    int highestProgress = 0;

    const auto progress = [this, &highestProgress] (int value)
    {
        highestProgress = juce::jmax (highestProgress, value);
        services.emitLine (juce::String (Protocol::progressWord) + " " + juce::String (value));
    };

    // The helper never stops a separation of its own accord: the plug-in ends it by closing our
    // standard input.
    const auto cancelled = [] { return false; };

    if (! separation.backend->separateConsumingSource (std::move (source), job.sourceSampleRate, result, progress, cancelled))
    {
        // The backend reports 4 once its model is loaded: a failure before that is the load's.
        return services.finish ({ highestProgress < 4 ? StemHelperExitCode::modelLoadFailed : StemHelperExitCode::separationFailed,
                                  separation.lastError() });
    }

    for (const auto& entry : stemsInOrder)
    {
        auto& stem = result.*(entry.stem);
        auto& region = regionOf (regions, entry.region);

        if (stem.getNumChannels() != 2 || (juce::int64) stem.getNumSamples() != outFrames
            || ! juce::approximatelyEqual (result.sampleRate, stemSampleRate))
            return services.finish ({ StemHelperExitCode::sharedMemoryFailed, "a stem does not have the geometry the plugin expects" });

        auto* samples = static_cast<float*> (region.getAddress());
        std::memcpy (samples, stem.getReadPointer (0), (size_t) outFrames * sizeof (float));
        std::memcpy (samples + outFrames, stem.getReadPointer (1), (size_t) outFrames * sizeof (float));

        // Each stem goes as soon as it is out, so the job never holds two copies of the audio.
        stem.setSize (0, 0);
        region.closeMapping();
    }

    services.emitLine (Protocol::doneWord);
    services.finish ({});
}
}
