/*
 * Runs on a private copy of the render job, aims it at the shared source audio or at a resampled
 * copy, and hands it to renderTrackToFile(). The owner must fill in source, rates and job before
 * the thread starts. A null source or a cancelled conversion returns false without a failure text;
 * a render that fails sets one.
 */
#include "StudioExportingThread.h"

#include "audio/ParallelResampler.h"

#include <cmath>

StudioExportingThread::StudioExportingThread() : ExportWorker ("Studio Exporting Thread") {}

StudioExportingThread::~StudioExportingThread()
{
    stopThread (-1);
}

bool StudioExportingThread::doExport()
{
    if (source == nullptr)
        return false;

    auto job = render;
    job.source = source.get();
    job.sampleRate = sourceSampleRate;
    job.revealWhenDone = [this] (const juce::File& file) { revealFile (file); };

    juce::AudioBuffer<float> converted;

    if (targetSampleRate > 0 && targetSampleRate != (int) std::lround (sourceSampleRate))
    {
        const auto ok = ParallelResampler::resample (*source, converted, sourceSampleRate, targetSampleRate, ParallelResampler::Quality::hd,
                                                     [this] { return threadShouldExit(); }, {}, ParallelResampler::Alignment::aligned);
        // Tested before ok, so that a cancel is not taken for a failed conversion and rendered at
        // the source rate.
        if (threadShouldExit())
            return false;

        if (ok)
        {
            const auto scale = targetSampleRate / sourceSampleRate;
            job.source = &converted;
            job.sampleRate = targetSampleRate;
            // The range is in source frames and must follow the new rate: from 44100 to 48000,
            // frame 441000 becomes 480000. The clamp keeps a rounded position inside the converted
            // buffer.
            job.firstSample = juce::jlimit (0, converted.getNumSamples(), (int) std::lround (render.firstSample * scale));
            job.endSample = juce::jlimit (0, converted.getNumSamples(), (int) std::lround (render.endSample * scale));
        }
    }

    if (renderTrackToFile (job, this, [this] (int p) { report (p); }))
        return true;

    describeFailure (writeFailureText ("\"" + juce::File (job.outputPath).getFileName() + "\""));
    return false;
}
