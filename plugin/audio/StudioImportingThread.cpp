#include "StudioImportingThread.h"

#include "AudioFileOpener.h"
#include "ParallelResampler.h"
#include "SampleRepair.h"
#include "StudioImportingManager.h"
#include "WaveformPeaks.h"

#include "audio/SafeFileInputStream.h"

namespace
{
// Frames of [start, start + count) up to the last one with a sample that is not 0.
int framesUpToLastSound (const juce::AudioBuffer<float>& audio, int start, int count)
{
    for (int frames = count; frames > 0; --frames)
        for (int c = 0; c < audio.getNumChannels(); ++c)
            if (audio.getSample (c, start + frames - 1) != 0.0f)
                return frames;

    return 0;
}
}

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

bool StudioImportingThread::decode (juce::AudioFormatReader& reader, Result& result, juce::int64 statedLength)
{
    const auto channels = (int) reader.numChannels;
    auto length = reader.lengthInSamples;

    if (reader.input != nullptr)
        length = juce::jmin (length, reader.input->getTotalLength() * ImportLimits::maxFramesPerFileByte);

    if (length > maxFileLength)
    {
        result.reason = ImportLimits::checkLength (length);
        return false;
    }

    if (length <= 0 || channels <= 0)
    {
        result.reason = "the file holds no audio";
        return false;
    }

    if (auto reason = ImportLimits::checkMemory (length, channels, reader.sampleRate, settings.sessionSampleRate); reason.isNotEmpty())
    {
        result.reason = reason;
        return false;
    }

    try
    {
        result.decodedAudio.setSize (channels, (int) length, false, false, true);
    }
    catch (const std::bad_alloc&)
    {
        result.reason = "not enough memory";
        return false;
    }

    report (10);

    auto* safeStream = dynamic_cast<SafeAudioFileStreams::SafeFileInputStream*> (reader.input);

    // The framework's FLAC reader pads with silence, and says nothing, once its decoder needs bytes
    // beyond the end of the file; it asks whether the stream is exhausted only then.
    const auto padsPastItsEnd = safeStream != nullptr && reader.getFormatName() == "FLAC file";
    juce::int64 position = 0;
    bool ranDry = false;

    while (position < length)
    {
        if (shouldStop())
        {
            result.reason = "cancelled";
            return false;
        }

        const auto count = (int) juce::jmin ((juce::int64) chunkFrames, length - position);
        const auto exhaustedBefore = safeStream != nullptr ? safeStream->getTimesFoundExhausted() : 0;
        const auto readOk = reader.read (&result.decodedAudio, (int) position, count, position, true, true);

        if (safeStream != nullptr && safeStream->hasFailed())
        {
            result.reason = shouldStop() ? "cancelled" : "the file could not be read";
            return false;
        }

        ranDry = ! readOk || (padsPastItsEnd && safeStream->getTimesFoundExhausted() != exhaustedBefore);

        if (ranDry)
        {
            position += framesUpToLastSound (result.decodedAudio, (int) position, count);
            break;
        }

        position += count;
        const auto percent = (int) ((double) position / (double) length * 50.0 + 10.0);

        if (percent > lastReported)
            report (percent);
    }

    if (position == 0)
    {
        result.reason = "the file could not be read";
        return false;
    }

    if (position < length)
        result.decodedAudio.setSize (channels, (int) position, true, false, false);   // gives back what the claim reserved
    result.framesStated = juce::jmax (statedLength, reader.lengthInSamples);
    result.endsEarly = ranDry || position < result.framesStated;
    return true;
}

void StudioImportingThread::repairAndDescribe (Result& result)
{
    const auto frames = (juce::int64) result.decodedAudio.getNumSamples();
    const auto repaired = SampleRepair::repair (result.decodedAudio);
    auto& notice = result.notice;

    if (result.endsEarly)
    {
        notice << result.fileName << " ends early: " << ImportLimits::formatDuration (frames, result.fileSampleRate);

        if (result.framesStated > frames)
            notice << " of " << ImportLimits::formatDuration (result.framesStated, result.fileSampleRate);

        notice << " read";
    }

    if (repaired > 0)
    {
        notice << (notice.isEmpty() ? result.fileName + ": " : juce::String ("; ")) << juce::String (repaired)
               << (repaired == 1 ? " damaged sample (not a number, infinite or above +24 dBFS) was"
                                 : " damaged samples (not a number, infinite or above +24 dBFS) were")
               << " set to 0 or clamped";
    }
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
        auto opening = openAudioFile (formats, file, [this] { return shouldStop(); });

        if (auto& reader = opening.reader)
        {
            result.fileSampleRate = reader->sampleRate;
            result.fileBitDepth = (int) reader->bitsPerSample;

            if (auto rate = ImportLimits::checkSampleRate (result.fileSampleRate); rate.isNotEmpty())
                result.reason = rate;
            else if (auto channels = ImportLimits::checkChannels (reader->numChannels); channels.isNotEmpty())
                result.reason = channels;
            else if (decode (*reader, result, opening.statedLength))
            {
                result.endsEarly = result.endsEarly || opening.endsEarly;
                repairAndDescribe (result);

                if (convertAndReverse (result))
                {
                    report (100);
                    result.ok = true;
                }
            }
        }
        else if (shouldStop())
        {
            result.reason = "cancelled";
        }
        else
        {
            result.reason = opening.refusal.isNotEmpty() ? opening.refusal : "the file is missing or not a readable audio file";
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
