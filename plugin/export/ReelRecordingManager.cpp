/*
 * Runs a reel session and carries its audio through a ring with one writer and one reader.
 * startSession settles paths, sizes and rate, opens the capture and then starts the recording
 * thread, which finds every setting in place. appendReelAudio fills the ring and takeQueuedAudio
 * empties it, each publishing its own index once the samples are copied. Clearing capturingAudio,
 * by a stop, an abort or the length limit, is what lets the recording thread leave its capture
 * loop; that thread then returns the state to idle.
 */
#include "ReelRecordingManager.h"

#include "ReelFrameEncodeJob.h"
#include "ReelRecordingThread.h"

#include "core/ApplicationPaths.h"
#include "platform/linux/PrivateFiles.h"

#include <juce_events/juce_events.h>

#include <cmath>

namespace
{
    // The C++ remainder keeps the sign of its left operand, so a difference of indices can come
    // out negative. With the writer at 100 and the reader at 383900 the difference is -383800,
    // which becomes 200 queued frames.
    int wrapIntoRing (int index) noexcept
    {
        index %= ReelRecordingManager::ringFrames;
        return index < 0 ? index + ReelRecordingManager::ringFrames : index;
    }
}

ReelRecordingManager::ReelRecordingManager (ReelCaptureStatus& captureStatus, std::function<juce::File()> folderProvider)
    : status (captureStatus),
      outputFolderProvider (std::move (folderProvider)),
      audioRing (ringChannels, ringFrames)
{
    encoderLocator = [] { return ApplicationPaths::getFfmpegExecutable(); };

    audioRing.clear();

    for (int channel = 0; channel < ringChannels; ++channel)
        ringData[(size_t) channel] = audioRing.getWritePointer (channel);
}

ReelRecordingManager::~ReelRecordingManager()
{
    // Both flags change before the join, which has no time limit: the thread leaves its loop on
    // the first and discards the session on the second.
    capturingAudio = false;
    cancelRequested = true;
    // A running encoder is killed by the thread itself when it sees the request.
    stopRecordingThread();
}

void ReelRecordingManager::stopRecordingThread()
{
    if (recordingThread == nullptr)
        return;

    // The thread polls the request while it writes and while the encoder runs (which it kills
    // then), so it is joined rather than killed.
    recordingThread->stopThread (-1);
    recordingThread.reset();
}

//==============================================================================
bool ReelRecordingManager::startSession (bool hd)
{
    if (state.load() != (int) ReelRecorderState::idle)
        return false;

    // The state turns idle from inside the previous thread, which may still be returning from
    // run(). It is joined here, before the settings it reads are overwritten.
    stopRecordingThread();

    // A failed preparation leaves the state idle and its error code in the status; the status
    // reset below comes after it and so does not wipe that code.
    if (! prepareSession (hd))
        return false;

    frameRing.reset();
    status.reset();
    state = (int) ReelRecorderState::recording;
    status.recordingActive = true;
    // Has to come before the thread starts: the capture loop ends as soon as it sees
    // capturingAudio clear, and this call also withdraws a cancel left from an earlier session.
    // Its result needs no check, as prepareSession has refused a rate that is not above 0.
    startAudioCapture (sampleRate);

    recordingThread = std::make_unique<ReelRecordingThread> (*this);
    recordingThread->startThread();
    return true;
}

bool ReelRecordingManager::prepareSession (bool hd)
{
    const auto fail = [this] (int code)
    {
        status.errorCode = code;
        return false;
    };

    encoderPath = encoderLocator != nullptr ? encoderLocator() : juce::File();

    if (encoderPath == juce::File())
        return fail (ReelErrorCode::encoderMissing);

    const auto rate = currentSampleRate != nullptr ? currentSampleRate() : 0.0f;

    // Written as a negation so that NaN is refused along with 0 and negative rates.
    if (! (rate > 0.0f))
        return fail (ReelErrorCode::sessionSetupFailed);

    sampleRate = rate;
    hdQuality = hd;
    outputWidth = hd ? 1080 : 540;
    outputHeight = hd ? 1920 : 960;
    jpegQuality = hd ? 0.92f : 0.85f;
    frameRing.prepareImages (outputWidth, outputHeight);

    // Two helpers and the recording thread's own encode give three frames at a time. A later HD
    // session finds the list filled and adds none.
    if (hd && encodeJobs.empty())
        for (int job = 0; job < 2; ++job)
            encodeJobs.push_back (std::make_unique<ReelFrameEncodeJob>());

    const auto reelsFolder = outputFolderProvider != nullptr ? outputFolderProvider() : juce::File();

    if (reelsFolder.getFullPathName().isEmpty())
        return fail (ReelErrorCode::sessionSetupFailed);

    // A folder of its own that no other user can enter or foresee, so nobody can swap the frame
    // list the encoder reads.
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H.%M.%S");
    sessionFolderOwner = std::make_unique<PrivateTemporaryFolder> (reelSessionFolderPrefix);
    sessionFolder = sessionFolderOwner->getFolder();

    if (sessionFolder == juce::File())
    {
        sessionFolderOwner.reset();
        return fail (ReelErrorCode::sessionSetupFailed);
    }

    // Only the path is settled here; the encoder creates the video after the capture.
    outputFile = reelsFolder.getChildFile ("Reel " + stamp + ".mp4");
    savedPath = outputFile.getFullPathName();
    return true;
}

void ReelRecordingManager::stopSession()
{
    if (state.load() != (int) ReelRecorderState::recording)
        return;

    // Nothing is joined here. The recording thread sees the cleared flag, drains what is left and
    // exports while the message thread carries on.
    capturingAudio = false;
    state = (int) ReelRecorderState::exporting;
    status.recordingActive = false;
    status.finalizing = true;
}

void ReelRecordingManager::abortSession()
{
    // Works while recording and while exporting. The state is left alone: the recording thread
    // sets it to idle once the session's files are gone.
    if (state.load() == (int) ReelRecorderState::idle)
        return;

    status.cancelRequested = true;
    // Raised before capturingAudio drops, so that the recording thread, which leaves its loop on
    // that flag, already finds the cancel.
    cancelRequested = true;
    capturingAudio = false;
    status.recordingActive = false;
}

void ReelRecordingManager::removeSessionFiles (bool deleteOutput)
{
    // Releasing the owner deletes the folder, so the audio writer must have closed its file by
    // now.
    sessionFolderOwner.reset();

    if (deleteOutput && outputFile.existsAsFile())
        outputFile.deleteFile();
}

void ReelRecordingManager::revealReelOutput (const juce::File& file)
{
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();

    if (revealOutput == nullptr || messages == nullptr || messages->hasStopMessageBeenSent())
        return;

    status.savedUnshown = ! revealOutput (file);
}

//==============================================================================
bool ReelRecordingManager::startAudioCapture (float sessionRate)
{
    if (! (sessionRate > 0.0f))
        return false;

    // The audio thread raises audioThreadInside before it reads capturingAudio, so once the flag
    // is seen clear no append can still be writing with the old indices.
    capturingAudio = false;

    // Waits about 20 ms at most, so the message thread is not held up for long.
    for (int wait = 0; wait < 20 && audioThreadInside.load(); ++wait)
        juce::Thread::sleep (1);

    sampleRate = sessionRate;
    // At 48000 Hz this is 8,640,000 frames, while the ring holds 384000, or 8 seconds: the
    // recording thread has to keep draining.
    maxFrames = (int) (sessionRate * (float) maxReelSeconds);
    audioWriteIndex = 0;
    audioReadIndex = 0;
    framesRecorded = 0;
    cancelRequested = false;
    status.capturedSamples = 0;
    status.audioXruns = 0;
    status.sampleRateChanged = false;
    status.captureComplete = false;

    // Set last, since from here on the audio thread may use the indices and counters reset above.
    capturingAudio = true;
    return true;
}

//==============================================================================
int ReelRecordingManager::getFreeFrames() const noexcept
{
    // Equal indices give 0, which becomes 384000 and returns 383999. With the reader at 100 and
    // the writer at 300, -200 becomes 383800 and returns 383799.
    auto space = audioReadIndex.load() - wrapIntoRing (audioWriteIndex.load());

    if (space <= 0)
        space += ringFrames;

    return space - 1;
}

int ReelRecordingManager::getNumQueuedFrames() const noexcept
{
    return wrapIntoRing (audioWriteIndex.load() - audioReadIndex.load());
}

void ReelRecordingManager::appendReelAudio (const juce::AudioBuffer<float>& block, float processorSampleRate) noexcept
{
    audioThreadInside = true;

    if (capturingAudio.load())
    {
        const auto frames = block.getNumSamples();
        const auto sourceChannels = block.getNumChannels();

        // NaN compares unequal, so a missing rate on either side also ends the session.
        if (! (processorSampleRate == sampleRate))
        {
            status.sampleRateChanged = true;
            capturingAudio = false;
        }
        else if (frames > 0 && sourceChannels > 0)
        {
            const auto write = wrapIntoRing (audioWriteIndex.load());

            if (getFreeFrames() < frames)
            {
                // A dropped block does not count in framesRecorded, which therefore matches what
                // entered the ring.
                ++status.audioXruns;
                audioWriteIndex = write;
            }
            else
            {
                // A block that crosses the ring's end is split. With write at 383900 and 512
                // frames, 100 go to the end and 412 to the start, and the next write index is 412.
                const auto firstPiece = juce::jmin (frames, ringFrames - write);
                const auto secondPiece = frames - firstPiece;

                for (int channel = 0; channel < ringChannels; ++channel)
                {
                    auto* ring = ringData[(size_t) channel];

                    // A block marked clear may hold stale samples: it is written as silence.
                    if (block.hasBeenCleared())
                    {
                        juce::FloatVectorOperations::clear (ring + write, firstPiece);
                        juce::FloatVectorOperations::clear (ring, secondPiece);
                        continue;
                    }

                    const auto* source = block.getReadPointer (juce::jmin (channel, sourceChannels - 1));
                    juce::FloatVectorOperations::copy (ring + write, source, firstPiece);
                    juce::FloatVectorOperations::copy (ring, source + firstPiece, secondPiece);
                }

                // Published after the samples, so the reader never sees an index ahead of its data.
                audioWriteIndex = wrapIntoRing (write + frames);

                // fetch_add returns the count before the addition, hence the second term.
                const auto total = framesRecorded.fetch_add (frames) + frames;
                status.capturedSamples = total;

                // The last block is kept whole, so the total may pass the limit: with 1024-frame
                // blocks, a limit of 8,640,000 ends at 8,640,512.
                if (total >= maxFrames)
                {
                    status.captureComplete = true;
                    capturingAudio = false;
                }
            }
        }
    }

    audioThreadInside = false;
}

//==============================================================================
int ReelRecordingManager::takeQueuedAudio (juce::AudioBuffer<float>& chunk)
{
    const auto read = wrapIntoRing (audioReadIndex.load());
    // The writer's index is read once. Frames appended during the copy stay queued for the next
    // call.
    const auto available = wrapIntoRing (audioWriteIndex.load() - read);

    if (available < 1)
        return 0;

    if (chunk.getNumChannels() != ringChannels || chunk.getNumSamples() != available)
        chunk.setSize (ringChannels, available);

    const auto firstPiece = juce::jmin (available, ringFrames - read);
    const auto secondPiece = available - firstPiece;

    for (int channel = 0; channel < ringChannels; ++channel)
    {
        const auto* ring = ringData[(size_t) channel];
        auto* destination = chunk.getWritePointer (channel);
        juce::FloatVectorOperations::copy (destination, ring + read, firstPiece);
        juce::FloatVectorOperations::copy (destination + firstPiece, ring, secondPiece);
    }

    // Only now may the audio thread write over what was read.
    audioReadIndex = wrapIntoRing (read + available);
    return available;
}
