/*
 * Turns one session's rings into files and those into a video. run() drains both rings until the
 * capture ends, drains them once more after a short wait, closes the WAV and passes the results to
 * exportSession, which writes the frame list, runs the encoder and settles on an outcome.
 * finishSession then cleans up, reports and frees the session, whatever the outcome. The size of
 * writtenFrameTimes numbers the JPEGs, so the frame files and the times in the list stay in step.
 */
#include "ReelRecordingThread.h"

#include "ReelFrameEncodeJob.h"
#include "ReelRecordingManager.h"

#include "platform/linux/PrivateFiles.h"
#include "platform/linux/SpawnedProcess.h"
#include "reel/ReelConcatList.h"
#include "reel/ReelEncoderCommand.h"

ReelRecordingThread::ReelRecordingThread (ReelRecordingManager& owner)
    : juce::Thread ("Reel Recording Thread"), manager (owner)
{
}

ReelRecordingThread::~ReelRecordingThread()
{
    // Joined here rather than left to the base class, because run() uses members that are
    // destroyed before the base destructor begins.
    stopThread (-1);
}

bool ReelRecordingThread::cancelled() const
{
    // The first term is the session's abort, the second the exit request that stopThread makes;
    // either one discards the reel.
    return manager.cancelRequested.load() || threadShouldExit();
}

//==============================================================================
void ReelRecordingThread::run()
{
    writtenFrameTimes.clear();
    audioFailed = framesFailed = false;
    const auto audioFile = manager.getSessionFolder().getChildFile ("audio.wav");

    audioWriter = std::make_unique<ExportFileWriter>();
    audioWriter->configure (false, audioFile.getFullPathName(), "wav", {}, 2, manager.sampleRate, 24, this);

    if (captureLoop() && ! cancelled())
    {
        // The audio thread may still be inside its last append; give it a block's time.
        sleep (lastDrainDelayMs);
        audioFailed = ! drainAudioRing();
        // The frames are drained only if the audio went through, as the session has failed
        // otherwise.
        framesFailed = ! audioFailed && ! drainFrameRing();
    }

    // Reached after a failure or a cancel too, so the WAV is closed before finishSession removes
    // its folder.
    const auto audioFinished = audioWriter->finish();
    audioWriter.reset();
    finishSession (exportSession (! audioFailed, ! framesFailed, audioFinished));
}

// Drains both rings while the session captures. False when a write failed.
bool ReelRecordingThread::captureLoop()
{
    while (! threadShouldExit() && manager.capturingAudio.load())
    {
        // The assignment inside the negation records the failure and returns false in one step.
        if (! drainAudioRing())
            return ! (audioFailed = true);

        if (! drainFrameRing())
            return ! (framesFailed = true);

        sleep (drainPauseMs);
    }

    return true;
}

ReelRecordingThread::Outcome ReelRecordingThread::exportSession (bool audioOk, bool framesOk, bool audioFinished)
{
    // Judged before the failures, so that an abort is not reported to the user as an error.
    if (cancelled())
        return Outcome::cancelled;

    if (! audioOk || ! audioFinished)
        return Outcome::audioFailed;

    // A capture that ended before a single picture was written has nothing to encode and counts as
    // a frame failure.
    if (! framesOk || writtenFrameTimes.empty())
        return Outcome::framesFailed;

    const auto session = manager.getSessionFolder();
    const auto framesList = session.getChildFile ("frames.txt");

    if (! writeFramesList (framesList))
        return Outcome::framesFailed;

    // runVideoEncoder also returns false when a cancel killed the encoder, so the two cases are
    // told apart here.
    if (! runVideoEncoder (framesList, session.getChildFile ("audio.wav")))
        return cancelled() ? Outcome::cancelled : Outcome::encoderFailed;

    // The video is whole by now: a WAV that cannot be moved beside it leaves the reel saved.
    const auto output = manager.getOutputFile();
    // Has to happen before finishSession, which deletes the session folder and anything still in
    // it.
    session.getChildFile ("audio.wav").moveFileTo (output.withFileExtension (".wav"));
    return Outcome::saved;
}

void ReelRecordingThread::finishSession (Outcome outcome)
{
    auto& status = manager.getStatus();
    manager.removeSessionFiles (outcome != Outcome::saved);
    // After a write failure the capture may still be running; this stops the audio thread from
    // filling a ring that is no longer drained.
    manager.capturingAudio = false;

    switch (outcome)
    {
        case Outcome::saved:
            status.exportProgress = 100;
            manager.revealReelOutput (manager.getOutputFile());
            status.errorCode = ReelErrorCode::none;
            break;
        case Outcome::cancelled:      status.errorCode = ReelErrorCode::none; break;
        case Outcome::audioFailed:    status.errorCode = ReelErrorCode::audioWriteFailed; break;
        case Outcome::framesFailed:   status.errorCode = ReelErrorCode::frameWriteFailed; break;
        case Outcome::encoderFailed:  status.errorCode = ReelErrorCode::encoderFailed; break;
    }

    status.recordingActive = false;
    status.finalizing = false;
    status.cancelRequested = false;
    // Comes last: once the state is idle, startSession may be accepted and replace the folder,
    // paths and status used above.
    manager.markIdle();
}

//==============================================================================
bool ReelRecordingThread::drainAudioRing()
{
    // An empty ring is a success, not a failure.
    if (manager.takeQueuedAudio (audioChunk) < 1)
        return true;

    return audioWriter->writeBufferChunked (audioChunk, 0);
}

bool ReelRecordingThread::drainFrameRing()
{
    auto& ring = manager.getFrameRing();
    auto& jobs = manager.getEncodeJobs();
    const auto hd = manager.isHdSession() && ! jobs.empty();
    // With two jobs a batch is three frames. Five waiting frames go out as three and then two, and
    // the next pass finds none and returns.
    const auto batchSize = hd ? (int) jobs.size() + 1 : 1;
    const auto folder = manager.getSessionFolder();
    const auto quality = manager.getJpegQuality();

    for (;;)
    {
        const auto count = juce::jmin (ring.getNumWaiting(), batchSize);

        if (count < 1)
            return true;

        // Numbering goes on from the frames already written: after seven, numbered 0 to 6, a batch
        // of three takes 7, 8 and 9.
        const auto firstNumber = (int) writtenFrameTimes.size();
        batchSlots.clear();

        for (int k = 0; k < count; ++k)
            batchSlots.push_back (ring.slotAfterRead (k));

        // The jobs start on the later frames first, so that they run while this thread encodes the
        // batch's first frame itself.
        for (int k = 1; k < count; ++k)
            jobs[(size_t) k - 1]->begin (ring.getImage (batchSlots[(size_t) k]),
                                         folder.getChildFile (ReelConcatList::frameFileName (firstNumber + k)),
                                         quality);

        const auto started = juce::Time::getMillisecondCounterHiRes();
        auto allWritten = ReelFrameEncodeJob::writeJpeg (ring.getImage (batchSlots[0]),
                                                         folder.getChildFile (ReelConcatList::frameFileName (firstNumber)),
                                                         quality);
        auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;

        // Every started job is waited for, even after a failure, because the jobs read ring images
        // that are released below.
        for (int k = 1; k < count; ++k)
        {
            auto& job = *jobs[(size_t) k - 1];
            job.waitUntilDone();
            allWritten = allWritten && job.succeeded;
            // Keeps the slowest single frame rather than the sum: 12, 15 and 11 ms count as 15.
            elapsed = juce::jmax (elapsed, job.encodeMillis);
        }

        // Times are noted for a whole batch or not at all, and before the release, after which the
        // slots may be painted again.
        if (allWritten)
            for (auto slot : batchSlots)
                writtenFrameTimes.push_back (ring.getTime (slot));

        noteEncodePeak (elapsed);
        ring.release (count);   // also after a failure: the capture must not stall on it

        if (! allWritten)
            return false;
    }
}

void ReelRecordingThread::noteEncodePeak (double millis)
{
    auto& peak = manager.getStatus().frameEncodePeakMs;

    if ((float) millis > peak.load())
        peak = (float) millis;
}

//==============================================================================
bool ReelRecordingThread::writeFramesList (const juce::File& framesList) const
{
    // The length comes from the audio frames kept: 480000 frames at 48000 Hz make 10 seconds.
    const auto recordedSeconds = (double) manager.framesRecorded.load() / (double) manager.sampleRate;
    const auto text = ReelConcatList::build (writtenFrameTimes, recordedSeconds);
    // Written under a unique name in the same folder and then moved into place, so frames.txt does
    // not appear half written.
    const auto staged = PrivateFiles::createUniqueFile (framesList.getParentDirectory(), "frames", ".txt");

    if (staged == juce::File())
        return false;

    if (! staged.replaceWithText (text, false, false, nullptr) || ! PrivateFiles::moveFile (staged, framesList, true))
    {
        staged.deleteFile();
        return false;
    }

    return true;
}

bool ReelRecordingThread::runVideoEncoder (const juce::File& framesList, const juce::File& audioFile)
{
    const auto output = manager.getOutputFile();

    if (! output.getParentDirectory().createDirectory().wasOk())
        return false;

    SpawnedProcess encoder;

    if (encoder.start (ReelEncoderCommand::arguments (manager.getEncoderPath(), framesList, audioFile, output)).failed())
        return false;

    const auto totalMicros = (double) manager.framesRecorded.load() / (double) manager.sampleRate * 1.0e6;
    auto& progress = manager.getStatus().exportProgress;

    // The callback runs at each poll. A negative percentage leaves the last progress standing, and
    // returning true has the encoder killed.
    const auto ending = encoder.waitForExit ([&]
    {
        if (const auto percent = ReelEncoderCommand::progressPercent (encoder.getOutput(), totalMicros); percent >= 0)
            progress = percent;

        return cancelled();
    }, encoderPollMs);

    return ending.succeeded() && output.existsAsFile();
}
