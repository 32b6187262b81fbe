/*
 * Imports one audio file on a background thread: opens and decodes it, repairs bad samples,
 * converts to the session's rate, optionally reverses, then computes waveform peaks. One Result
 * passes through the steps, and a step that cannot go on writes its reason there and returns
 * false, which skips the later ones. Cancellation is polled along the way and ends the run without
 * the completion callback. Progress covers opening up to 10, decoding up to 60 and conversion up
 * to 100, with lastReported shared by the steps so that it does not fall back.
 */
#include "StudioImportingThread.h"

#include "AudioFileOpener.h"
#include "ParallelResampler.h"
#include "SampleRepair.h"
#include "StudioImportingManager.h"
#include "WaveformPeaks.h"

#include "core/PrintableName.h"
#include "platform/linux/PathKind.h"


namespace
{
juce::String plural (juce::int64 count, const char* one, const char* many)
{
    return juce::String (count) + " " + (count == 1 ? one : many);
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

// The run uses this object's settings and callbacks, so destruction asks it to exit and waits with
// no time limit (-1). The wait lasts until the run reaches its next cancellation check or its end.
StudioImportingThread::~StudioImportingThread()
{
    stopThread (-1);
}

// Turns the stale callback's answer into the thread's exit flag. Once the flag is set the callback
// is not asked again, so a cancellation cannot be taken back; an empty callback counts as not
// stale.
bool StudioImportingThread::shouldStop()
{
    if (! threadShouldExit() && isStale && isStale())
        signalThreadShouldExit();   // so that the resampler's own check sees it too

    return threadShouldExit();
}

// Stores whatever it is given, even a lower value. Callers that could repeat or go back compare
// with lastReported first.
void StudioImportingThread::report (int percent)
{
    if (onProgress)
        onProgress (percent);

    lastReported = percent;
}

// Runs before decode reserves its buffer, and uses minimumFrames because that is the count
// reserved. The first problem found supplies the reason; passing leaves the reason empty.
bool StudioImportingThread::checkSize (const AudioFileDecoder::Format& format, Result& result)
{
    if (format.channels <= 0)
        result.reason = "the file holds no audio";
    else if (auto length = ImportLimits::checkLength (format.minimumFrames); length.isNotEmpty())
        result.reason = length;
    else
        result.reason = ImportLimits::checkMemory (format.minimumFrames, format.channels, format.sampleRate, settings.sessionSampleRate);

    return result.reason.isEmpty();
}

// position is both the number of frames already stored and the place where the chunk goes. The
// buffer may end up longer than the valid frames; decode trims it after its loop.
bool StudioImportingThread::append (const juce::AudioBuffer<float>& chunk, int frames, juce::int64 position, Result& result)
{
    auto& audio = result.decodedAudio;
    const auto needed = position + frames;

    if (needed > audio.getNumSamples())
    {
        // Grown by half again each time, so the copies stay a small share of the decoding.
        const auto grown = juce::jmin (maxFileLength, juce::jmax (needed, (juce::int64) audio.getNumSamples() * 3 / 2));

        // With 100,000 frames held and 104,000 needed, grown is 150,000. As grown is capped at
        // maxFileLength, it would hide an excess, so needed itself is compared with the limit.
        if (needed > maxFileLength)
            result.reason = ImportLimits::checkLength (needed);
        else
            result.reason = ImportLimits::checkMemory (grown, chunk.getNumChannels(), result.fileSampleRate, settings.sessionSampleRate);

        if (result.reason.isNotEmpty())
            return false;

        // The first flag keeps the frames decoded so far; the added room is not cleared and holds
        // no meaningful samples until written.
        audio.setSize (chunk.getNumChannels(), (int) grown, true, false, false);
    }

    for (int c = 0; c < chunk.getNumChannels(); ++c)
        audio.copyFrom (c, (int) position, chunk, c, 0, frames);

    return true;
}

// Reads chunk by chunk until the decoder returns no more frames, then trims the buffer and copies
// the decoder's findings into the result. Each false return leaves a reason behind.
bool StudioImportingThread::decode (AudioFileDecoder& decoder, Result& result)
{
    const auto& format = decoder.getFormat();

    result.fileSampleRate = format.sampleRate;

    if (! checkSize (format, result))
        return false;

    // What the file's size alone backs is reserved at once (all of a WAV or AIFF file's frames).
    result.decodedAudio.setSize (format.channels, (int) format.minimumFrames, false, false, false);
    juce::AudioBuffer<float> chunk (format.channels, chunkFrames);
    std::vector<float*> destination ((size_t) format.channels);
    report (10);
    juce::int64 position = 0;

    for (;;)
    {
        if (shouldStop())
        {
            result.reason = "cancelled";
            return false;
        }

        // Within what is reserved the decoder writes in place; past it, into the chunk, which is
        // appended (growing the buffer). A copy of every sample cost a third of the decoding.
        const auto reserved = (juce::int64) result.decodedAudio.getNumSamples() - position;
        // If chunkFrames were 4,096 with 5,000 frames reserved, the reads would ask for 4,096,
        // then 904, then a whole chunk for append. Room that append adds counts as reserved, so
        // later reads go in place again.
        const auto inPlace = reserved > 0;
        const auto wanted = inPlace ? (int) juce::jmin ((juce::int64) chunkFrames, reserved) : chunkFrames;

        // Recomputed on each pass, since position moves on and append may have reallocated the
        // buffer.
        if (inPlace)
            for (int c = 0; c < format.channels; ++c)
                destination[(size_t) c] = result.decodedAudio.getWritePointer (c, (int) position);

        const auto frames = decoder.decode (inPlace ? destination.data() : chunk.getArrayOfWritePointers(), wanted);

        // Tested before the frame count, so that a failed stream is not taken for the normal end
        // of the file.
        if (decoder.getReport().streamFailed)
        {
            result.reason = shouldStop() ? "cancelled" : "the file could not be read";
            return false;
        }

        if (frames <= 0)
            break;

        if (! inPlace && ! append (chunk, frames, position, result))
            return false;

        position += frames;
        // Progress of 0.5 gives 35; the clamp keeps the result between 10 and 60 whatever the
        // decoder reports.
        const auto percent = (int) (juce::jlimit (0.0, 1.0, decoder.getProgress()) * 50.0 + 10.0);

        if (percent > lastReported)
            report (percent);
    }

    const auto& decoded = decoder.getReport();

    // A refusal rejects the file even when some frames were already decoded.
    if (decoded.refusal.isNotEmpty() || position == 0)
    {
        result.reason = decoded.refusal.isNotEmpty() ? decoded.refusal : juce::String ("the file holds no audio");
        return false;
    }

    // From here on the buffer's length is the true frame count, which the repair, the notice and
    // the conversion all rely on.
    if (position < result.decodedAudio.getNumSamples())
        result.decodedAudio.setSize (format.channels, (int) position, true, false, false);   // gives back what growing reserved

    result.framesStated = format.statedFrames;
    // A skipped gap explains a shortfall against the stated length; only an undamaged one ends early.
    result.endsEarly = decoded.endsEarly || (position < format.statedFrames && decoded.damagedStretches == 0);
    result.damagedStretches = decoded.damagedStretches;
    result.decodeNotes = decoded.notes;
    return true;
}

// Repairs before conversion, so that a NaN or infinity does not reach the resampler and spread to
// neighbouring samples. The notice stays empty when there is nothing to tell.
void StudioImportingThread::repairAndDescribe (Result& result)
{
    const auto frames = (juce::int64) result.decodedAudio.getNumSamples();
    const auto repaired = SampleRepair::repair (result.decodedAudio);
    juce::StringArray clauses;

    if (result.endsEarly)
    {
        // A stated length beyond any buffer is no length at all: only a believable one is shown.
        const auto stated = result.framesStated > frames && result.framesStated <= maxFileLength;
        clauses.add ("ends early: " + ImportLimits::formatDuration (frames, result.fileSampleRate)
                     + (stated ? " of " + ImportLimits::formatDuration (result.framesStated, result.fileSampleRate) : juce::String())
                     + " read");
    }

    if (result.damagedStretches > 0)
        clauses.add (plural (result.damagedStretches, "damaged stretch was", "damaged stretches were") + " skipped");

    clauses.addArray (result.decodeNotes);

    if (repaired > 0)
        clauses.add (plural (repaired, "damaged sample (not a number, infinite or above +24 dBFS) was",
                             "damaged samples (not a number, infinite or above +24 dBFS) were")
                     + " set to 0 or clamped");

    // After an early end the name opens the sentence ("take ends early: ..."); otherwise it is a
    // label ("take: 2 damaged stretches were skipped").
    if (! clauses.isEmpty())
        result.notice = result.fileName + (result.endsEarly ? " " : ": ") + clauses.joinIntoString ("; ");
}

// Fills convertedAudio and keeps decodedAudio beside it, so the result carries the audio at both
// rates.
bool StudioImportingThread::convertAndReverse (Result& result)
{
    report (60);
    auto& converted = result.convertedAudio;

    if (result.fileSampleRate != settings.sessionSampleRate)
    {
        // A negative length means the output cannot be made; asking first refuses the file before
        // the conversion is announced.
        if (ParallelResampler::computeOutputLength (result.decodedAudio.getNumSamples(), result.fileSampleRate,
                                                    settings.sessionSampleRate) < 0)
        {
            result.reason = "the file is too long at the session's sample rate";
            return false;
        }

        // The callback receives true for the hd converter and false for the fast one.
        if (onConversionStart)
            onConversionStart (! settings.fastResample);

        auto progress = [this] (int percent)
        {
            // Called for its side effect: it asks the stale callback and raises the exit flag,
            // which is all that the resampler's own cancel check looks at.
            shouldStop();

            // Drops the 60 that resampleBuffer sends first, already reported above.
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

        // The conversion's ringing may carry a clamped peak past the ceiling again.
        SampleRepair::repair (converted);
    }
    else
    {
        // A copy, so that the reversal below leaves decodedAudio in the file's order.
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

            // A buffer marked as cleared is all zeros and reads the same backwards; asking for a
            // write pointer would also drop that mark.
            if (! converted.hasBeenCleared())
                std::reverse (converted.getWritePointer (c), converted.getWritePointer (c) + converted.getNumSamples());
        }
    }

    return true;
}

// Exceptions from the import steps become a failed result with a reason. onComplete is called at
// most once, on this thread, for success and failure alike.
void StudioImportingThread::run()
{
    Result result;
    result.path = settings.filePath;
    result.sessionSampleRate = settings.sessionSampleRate;
    result.reversed = settings.reverseResult;

    try
    {
        const juce::File file (settings.filePath);
        result.fileName = printableName (file.getFileNameWithoutExtension());

        // Regular files only: the opener refuses FIFOs and devices, which could block a read.
        // Opening reports up to the 10 % that decoding starts from, so a file whose decoder reads
        // far before its first sample does not sit at 0.
        auto opening = openAudioFile (file, [this] { return shouldStop(); }, [this] (double share)
        {
            // A share of 0.57 gives 5. The value 10 is left for decode to report.
            if (const auto percent = (int) (share * 10.0); percent > lastReported && percent < 10)
                report (percent);
        });

        if (auto& decoder = opening.decoder)
        {
            const auto& format = decoder->getFormat();
            result.fileSampleRate = format.sampleRate;
            result.fileBitDepth = format.bitsPerSample;

            // Rate and channel count are checked first because decode sizes its buffers and memory
            // estimate from them.
            if (auto rate = ImportLimits::checkSampleRate (result.fileSampleRate); rate.isNotEmpty())
                result.reason = rate;
            else if (auto channels = ImportLimits::checkChannels (format.channels); channels.isNotEmpty())
                result.reason = channels;
            else if (decode (*decoder, result))
            {
                repairAndDescribe (result);

                if (convertAndReverse (result))
                {
                    // At equal rates this takes progress from 60 straight to 100.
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
            // The opener's own refusal comes first, then what the path itself reveals, and the
            // general wording only when neither says anything.
            const auto unreadable = whyARegularFileCannotBeRead (settings.filePath);
            result.reason = opening.refusal.isNotEmpty() ? opening.refusal
                          : unreadable.isNotEmpty()      ? unreadable
                                                         : "the file is missing or not a readable audio file";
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

    // Placed after the try block, so a cancellation that arrives late also discards a finished
    // result or a failure's reason.
    if (shouldStop())
        return;   // a cancelled or replaced import reports nothing

    // Taken from the converted audio, so the peaks match the session's rate and any reversal.
    if (result.ok)
        result.peaks = computeWaveformPeaks (result.convertedAudio, settings.peakCount);
    else
    {
        // A failed import hands over its reason and what is known of the file, but no partial
        // audio.
        result.decodedAudio.setSize (0, 0);
        result.convertedAudio.setSize (0, 0);
    }

    if (onComplete)
        onComplete (std::move (result));
}
