#include "StudioImportingThread.h"

#include "AudioFileOpener.h"
#include "ParallelResampler.h"
#include "StudioImportingManager.h"
#include "WaveformPeaks.h"

#include "audio/SafeFileInputStream.h"

StudioImportingThread::StudioImportingThread (Settings s, std::function<bool()> stale, std::function<void (int)> progress,
                                              std::function<void (bool)> conversionStart, std::function<void (Result&&)> complete)
    : juce::Thread ("Studio Importing Thread"),
      settings (std::move (s)),
      isStale (std::move (stale)),
      onProgress (std::move (progress)),
      onConversionStart (std::move (conversionStart)),
      onComplete (std::move (complete))
{
}

StudioImportingThread::~StudioImportingThread()
{
    stopThread (5000);
}

bool StudioImportingThread::shouldStop()
{
    if (! threadShouldExit() && isStale && isStale())
        signalThreadShouldExit();   // so that the resampler's own check sees it too

    return threadShouldExit();
}

void StudioImportingThread::report (int percent)
{
    if (onProgress)
        onProgress (percent);

    lastReported = percent;
}

bool StudioImportingThread::decode (juce::AudioFormatReader& reader, Result& result)
{
    const auto length = reader.lengthInSamples;
    const auto channels = (int) reader.numChannels;

    if (length > maxFileLength)
    {
        result.reason = "the file is too long";
        return false;
    }

    if (length <= 0 || channels <= 0)
    {
        result.reason = "the file holds no audio";
        return false;
    }

    const auto frames = (int) length;
    auto* safeStream = dynamic_cast<SafeAudioFileStreams::SafeFileInputStream*> (reader.input);

    try
    {
        result.decodedAudio.setSize (channels, frames, false, false, true);
    }
    catch (const std::bad_alloc&)
    {
        result.reason = "not enough memory";
        return false;
    }

    report (10);

    for (int position = 0; position < frames; position += chunkFrames)
    {
        if (shouldStop())
        {
            result.reason = "cancelled";
            return false;
        }

        const auto count = juce::jmin (chunkFrames, frames - position);

        if (! reader.read (&result.decodedAudio, position, count, position, true, true)
            || (safeStream != nullptr && safeStream->hasFailed()))
        {
            result.reason = "the file could not be read";
            return false;
        }

        const auto percent = (int) ((double) (position + count) / (double) frames * 50.0 + 10.0);

        if (percent > lastReported)
            report (percent);
    }

    return true;
}

bool StudioImportingThread::convertAndReverse (Result& result)
{
    report (60);
    auto& converted = result.convertedAudio;

    if (result.fileSampleRate != settings.sessionSampleRate)
    {
        if (ParallelResampler::computeOutputLength (result.decodedAudio.getNumSamples(), result.fileSampleRate,
                                                    settings.sessionSampleRate) < 0)
        {
            result.reason = "the file is too long at the session's sample rate";
            return false;
        }

        if (onConversionStart)
            onConversionStart (! settings.fastResample);

        auto progress = [this] (int percent)
        {
            shouldStop();

            if (percent > lastReported)
                report (percent);
        };

        if (! StudioImportingManager::resampleBuffer (result.decodedAudio, converted, result.fileSampleRate,
                                                      settings.sessionSampleRate, this, settings.fastResample, progress))
        {
            result.reason = shouldStop() ? "cancelled" : "the sample-rate conversion failed";
            return false;
        }

        report (100);
    }
    else
    {
        converted.makeCopyOf (result.decodedAudio);
    }

    if (settings.reverseResult)
    {
        for (int c = 0; c < converted.getNumChannels(); ++c)
        {
            if (shouldStop())
            {
                result.reason = "cancelled";
                return false;
            }

            if (! converted.hasBeenCleared())
                std::reverse (converted.getWritePointer (c), converted.getWritePointer (c) + converted.getNumSamples());
        }
    }

    return true;
}

void StudioImportingThread::run()
{
    Result result;
    result.path = settings.filePath;
    result.sessionSampleRate = settings.sessionSampleRate;
    result.reversed = settings.reverseResult;

    try
    {
        const juce::File file (settings.filePath);
        result.fileName = file.getFileNameWithoutExtension();

        juce::AudioFormatManager formats;
        registerAudioFileFormats (formats);

        // Regular files only: the opener refuses FIFOs and devices, which could block a read.
        if (auto reader = createSafeAudioFileReader (formats, file, [this] { return shouldStop(); }))
        {
            result.fileSampleRate = reader->sampleRate;
            result.fileBitDepth = (int) reader->bitsPerSample;

            if (result.fileSampleRate <= 0.0 || ! std::isfinite (result.fileSampleRate))
                result.reason = "the file's sample rate is invalid";
            else if (decode (*reader, result) && convertAndReverse (result))
            {
                report (100);
                result.ok = true;
            }
        }
        else
        {
            result.reason = shouldStop() ? "cancelled" : "the file is missing or not a readable audio file";
        }
    }
    catch (const std::bad_alloc&)
    {
        result.ok = false;
        result.reason = "not enough memory";
    }
    catch (...)
    {
        result.ok = false;
        result.reason = "the file could not be read";
    }

    if (shouldStop())
        return;   // a cancelled or replaced import reports nothing

    if (result.ok)
        result.peaks = computeWaveformPeaks (result.convertedAudio, settings.peakCount);
    else
    {
        result.decodedAudio.setSize (0, 0);
        result.convertedAudio.setSize (0, 0);
    }

    if (onComplete)
        onComplete (std::move (result));
}
