/*
 * Runs whole reel sessions against a shell script in place of the encoder: start, frames and audio
 * from the test, stop, export, idle. The manager works on threads of its own, so a test waits for
 * idle before it reads the final status and files. Results are checked in three places: the status
 * fields, the reels folder, and what the script copied into the rig's folder. The session folder
 * has to be gone after every ending tried here, so its path is fetched while the session runs.
 */
#include "ReelSessionRig.h"

#include "reel/ReelEncoderCommand.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <csignal>

namespace
{
    // Folders are listed as well as files, so a forgotten subfolder fails a comparison too.
    // Directory order is not defined, hence the sort.
    juce::StringArray filesIn (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());

        names.sort (false);
        return names;
    }

    // The reader takes over the stream, and the true argument has the stream deleted if it is not
    // a WAV. Without a reader the length is -1, which no real recording can match.
    int wavFrames (const juce::File& file, int& bitDepth)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        bitDepth = reader != nullptr ? (int) reader->bitsPerSample : 0;
        return reader != nullptr ? (int) reader->lengthInSamples : -1;
    }
}

TEST (ReelSession, AStartIsRefusedWithItsReasonAndChangesNothing)
{
    struct Row { const char* name; bool encoder; float rate; bool reelsFolder; int code; };
    const std::vector<Row> rows {
        { "no encoder", false, 48000.0f, true, ReelErrorCode::encoderMissing },
        { "not prepared yet", true, 0.0f, true, ReelErrorCode::sessionSetupFailed },
        { "no reels folder", true, 48000.0f, false, ReelErrorCode::sessionSetupFailed },
    };

    for (const auto& row : rows)
    {
        ReelCaptureStatus status;
        // An empty File is how the folder and encoder callbacks say that there is none.
        ReelRecordingManager manager (status, [&row] { return row.reelsFolder ? juce::File ("/tmp") : juce::File(); });
        manager.currentSampleRate = [&row] { return row.rate; };
        manager.encoderLocator = [&row] { return row.encoder ? juce::File ("/bin/true") : juce::File(); };

        EXPECT_FALSE (manager.startSession (false)) << row.name;
        EXPECT_EQ (status.errorCode.load(), row.code) << row.name;
        EXPECT_EQ (manager.getState(), ReelRecorderState::idle) << row.name;
        // The audio thread must not start to capture for a session that was refused.
        EXPECT_FALSE (manager.capturingAudio.load()) << row.name;
    }
}

TEST (ReelSession, TheEncoderGetsTheReelsCommandLineAndConcatList)
{
    ReelSessionRig rig;
    const auto encoder = rig.writeFakeEncoder ("printf video > \"$out\"");

    ASSERT_TRUE (rig.manager.startSession (false));
    EXPECT_FALSE (rig.manager.startSession (false)) << "a second Record while a session runs";
    EXPECT_EQ (rig.manager.getState(), ReelRecorderState::recording);
    const auto session = rig.manager.getSessionFolder();
    EXPECT_TRUE (session.isDirectory());
    EXPECT_TRUE (session.getFileName().startsWith (reelSessionFolderPrefix));

    // Frames at 0, 1/60 s and 0.05 s of 0.1 s of audio.
    ASSERT_TRUE (rig.captureFrame (0.0));
    // Each half is 0.05 * 8000 = 400 audio frames, so the WAV must hold 800.
    rig.appendAudio (0.05);
    ASSERT_TRUE (rig.captureFrame (0.016667));
    ASSERT_TRUE (rig.captureFrame (0.05));
    rig.appendAudio (0.05);
    // Stopping returns at once with the state at exporting; the encoder runs after that, which is
    // why the result is read only after waitForIdle.
    rig.manager.stopSession();
    EXPECT_EQ (rig.manager.getState(), ReelRecorderState::exporting);
    EXPECT_TRUE (rig.status.finalizing.load());
    ASSERT_TRUE (rig.waitForIdle());

    ASSERT_EQ (rig.status.errorCode.load(), ReelErrorCode::none);
    const auto output = rig.manager.getOutputFile();
    // The script writes one argument per line, so a path with a space, such as the output's, still
    // compares as one. Without trimEnd the last newline would add an empty entry.
    EXPECT_EQ (juce::StringArray::fromLines ((rig.folder / "args.txt").loadFileAsString().trimEnd()),
               ReelEncoderCommand::arguments (encoder, session.getChildFile ("frames.txt"), session.getChildFile ("audio.wav"), output));
    // The session folder is deleted at the end, so the list is read from the script's copy. The
    // script takes arguments 7 and 9 as the list and the audio, so a changed argument order breaks
    // these checks as well.
    EXPECT_EQ ((rig.folder / "frames.txt").loadFileAsString(),
               "file 'frame000000.jpg'\r\nduration 0.016667\r\n"
               "file 'frame000001.jpg'\r\nduration 0.033333\r\n"
               "file 'frame000002.jpg'\r\nduration 0.050000\r\n"
               "file 'frame000002.jpg'\r\n");

    int bits = 0;
    EXPECT_EQ (wavFrames (rig.folder / "audio.wav", bits), 800);
    EXPECT_EQ (bits, 24);

    // Saved: the video and its WAV side by side, the session folder gone.
    EXPECT_EQ (rig.status.errorCode.load(), ReelErrorCode::none);
    EXPECT_EQ (rig.status.exportProgress.load(), 100);
    EXPECT_FALSE (rig.status.finalizing.load());
    EXPECT_TRUE (output.getFileName().startsWith ("Reel "));
    // The sorted listing has the video first because its extension sorts before .wav. Comparing
    // the full list also rules out temporary files left in the folder.
    EXPECT_EQ (filesIn (rig.reelsFolder()), juce::StringArray (output.getFileName(), output.withFileExtension (".wav").getFileName()));
    EXPECT_EQ (rig.manager.getSavedPath(), output.getFullPathName());
    EXPECT_FALSE (session.exists());
}

TEST (ReelSession, AFailedSessionLeavesNoFileAndSaysWhy)
{
    struct Row { const char* name; const char* ending; bool withFrame; int code; };
    // Neither sign of success is enough alone: exit code 0 without a video fails, and so does a
    // video with exit code 1, which must then be removed. With no frame there is nothing to
    // encode, and the error names the frames.
    const std::vector<Row> rows {
        { "the encoder fails", "exit 3", true, ReelErrorCode::encoderFailed },
        { "the encoder writes no video", "exit 0", true, ReelErrorCode::encoderFailed },
        { "the encoder writes a video and fails", "printf video > \"$out\"; exit 1", true, ReelErrorCode::encoderFailed },
        { "stopped before any frame", "printf video > \"$out\"", false, ReelErrorCode::frameWriteFailed },
    };

    for (const auto& row : rows)
    {
        ReelSessionRig rig;
        rig.writeFakeEncoder (row.ending);
        ASSERT_TRUE (rig.manager.startSession (false)) << row.name;
        const auto session = rig.manager.getSessionFolder();

        if (row.withFrame)
            rig.captureFrame (0.0);

        rig.appendAudio (0.2);
        rig.manager.stopSession();
        ASSERT_TRUE (rig.waitForIdle()) << row.name;

        EXPECT_EQ (rig.status.errorCode.load(), row.code) << row.name;
        EXPECT_EQ (filesIn (rig.reelsFolder()), juce::StringArray()) << row.name;
        EXPECT_FALSE (session.exists()) << row.name;
        // The script writes args.txt as soon as it runs, so the file's presence shows whether the
        // encoder was started.
        EXPECT_EQ ((rig.folder / "args.txt").existsAsFile(), row.withFrame) << row.name << ": the encoder runs only with frames";
    }
}

TEST (ReelSession, ProgressFollowsTheEncoderAndCancelKillsItAndRemovesEverything)
{
    ReelSessionRig rig;
    // The exec replaces the shell by sleep under the same process id, so the id in the file is
    // that of the process the manager has to kill.
    rig.writeFakeEncoder ("echo $$ > \"$record/pid\"; printf video > \"$out\"; exec sleep 600");
    ASSERT_TRUE (rig.manager.startSession (false));
    const auto session = rig.manager.getSessionFolder();
    rig.captureFrame (0.0);
    rig.appendAudio (10.0);
    rig.manager.stopSession();

    // 2.5 of 10 seconds.
    ASSERT_TRUE (rig.waitFor ([&] { return rig.status.exportProgress.load() == 25; }));
    // Progress is printed before the id is written, and the file exists for a moment while still
    // empty, so the wait is for its content.
    ASSERT_TRUE (rig.waitFor ([&] { return (rig.folder / "pid").loadFileAsString().trim().isNotEmpty(); }));
    const auto pid = (pid_t) (rig.folder / "pid").loadFileAsString().trim().getIntValue();
    // An id of 0 or below would make kill address a process group instead of the one process.
    ASSERT_GT (pid, 0);
    // Signal 0 delivers nothing and only asks whether the process exists.
    EXPECT_EQ (::kill (pid, 0), 0) << "the encoder runs";

    rig.manager.abortSession();
    EXPECT_TRUE (rig.status.cancelRequested.load());
    ASSERT_TRUE (rig.waitForIdle());

    // A killed process that nobody waited for would still answer signal 0, so a failure here shows
    // that it was reaped too.
    EXPECT_NE (::kill (pid, 0), 0) << "the encoder was killed and reaped";
    EXPECT_EQ (rig.status.errorCode.load(), ReelErrorCode::none);
    // Progress stays where it was: no error with less than 100 percent is what
    // ReelRecorderTexts::endOfSession reads as cancelled.
    EXPECT_EQ (rig.status.exportProgress.load(), 25);
    EXPECT_FALSE (rig.status.cancelRequested.load());
    EXPECT_EQ (filesIn (rig.reelsFolder()), juce::StringArray());
    EXPECT_FALSE (session.exists());
}

TEST (ReelSession, ARecordingEndsByItselfAfter180Seconds)
{
    ReelSessionRig rig;
    rig.writeFakeEncoder ("printf video > \"$out\"");
    ASSERT_TRUE (rig.manager.startSession (false));
    rig.captureFrame (0.0);

    const auto maxFrames = 180 * 8000;
    EXPECT_EQ (rig.manager.maxFrames, maxFrames);
    const auto block = ExportTestKit::sine (2, 500, 8000.0);

    // As an audio thread that the recording thread keeps up with: no block is dropped.
    for (int appended = 0; appended < maxFrames + 2000; appended += 500)
    {
        ASSERT_TRUE (rig.waitFor ([&] { return rig.manager.getFreeFrames() >= 500; }));
        rig.manager.appendReelAudio (block, 8000.0f);
    }

    EXPECT_TRUE (rig.status.captureComplete.load());
    EXPECT_FALSE (rig.manager.capturingAudio.load());
    EXPECT_EQ (rig.manager.getFramesRecorded(), maxFrames);
    EXPECT_EQ (rig.status.audioXruns.load(), 0);

    rig.manager.stopSession();
    ASSERT_TRUE (rig.waitForIdle());
    EXPECT_EQ (rig.status.errorCode.load(), ReelErrorCode::none);

    int bits = 0;
    EXPECT_EQ (wavFrames (rig.manager.getOutputFile().withFileExtension (".wav"), bits), maxFrames);
}

TEST (ReelSession, AnHdSessionEncodesItsFramesInBatchesOnItsEncoderThreads)
{
    ReelSessionRig rig;
    rig.writeFakeEncoder ("printf video > \"$out\"");
    ASSERT_TRUE (rig.manager.startSession (true));
    EXPECT_EQ (rig.manager.getOutputWidth(), 1080);
    EXPECT_EQ (rig.manager.getEncodeJobs().size(), 2u);

    // Seven frames are as many as the ring holds, so each capture finds a slot even if the
    // recording thread has taken none yet.
    for (int frame = 0; frame < 7; ++frame)
        ASSERT_TRUE (rig.captureFrame (frame / 30.0));

    rig.appendAudio (0.5);
    rig.manager.stopSession();
    ASSERT_TRUE (rig.waitForIdle());

    EXPECT_EQ (rig.status.errorCode.load(), ReelErrorCode::none);
    const auto list = (rig.folder / "frames.txt").loadFileAsString();
    // The last frame is stamped 6 / 30 = 0.2 s and lasts to the end of the audio at 0.5 s, hence
    // 0.3.
    EXPECT_TRUE (list.contains ("file 'frame000006.jpg'\r\nduration 0.300000\r\n")) << list;
    EXPECT_GT (rig.status.frameEncodePeakMs.load(), 0.0f);
}

TEST (ReelSession, DestroyingTheManagerMidSessionLeavesNoSessionFolder)
{
    // Declared outside the block so that the path can still be checked once the rig and its
    // manager are gone.
    juce::File session;
    {
        ReelSessionRig rig;
        rig.writeFakeEncoder ("exec sleep 600");
        ASSERT_TRUE (rig.manager.startSession (false));
        session = rig.manager.getSessionFolder();
        rig.captureFrame (0.0);
        rig.appendAudio (0.5);
        rig.manager.stopSession();
        // Waits until the encoder has started, so that the manager is destroyed during the export
        // with a process that would sleep for ten minutes.
        ASSERT_TRUE (rig.waitFor ([&] { return (rig.folder / "args.txt").existsAsFile(); }));
    }

    EXPECT_FALSE (session.exists());
}

// A saved reel is shown in a file manager from the recording thread; where nothing could show it,
// the status says so for the card's hint, and a session that did not save shows nothing.
TEST (ReelSession, ASavedReelIsShownOrTheStatusSaysNothingCould)
{
    struct Row { const char* name; const char* encoderEnding; bool opens; bool shown; bool unshown; };
    const Row rows[] = {
        { "saved, a file manager opens", "printf video > \"$out\"", true, true, false },
        { "saved, nothing opens", "printf video > \"$out\"", false, true, true },
        { "the encoder failed", "exit 1", false, false, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        ReelSessionRig rig;
        rig.writeFakeEncoder (row.encoderEnding);
        // The callback runs on the recording thread, so the count is atomic; the file is read only
        // after waitForIdle.
        std::atomic<int> reveals { 0 };
        juce::File revealed;
        rig.manager.revealOutput = [&] (const juce::File& file)
        {
            revealed = file;
            ++reveals;
            return row.opens;
        };
        rig.status.savedUnshown = true;   // a start forgets the last session's

        ASSERT_TRUE (rig.manager.startSession (false));
        EXPECT_FALSE (rig.status.savedUnshown.load());
        ASSERT_TRUE (rig.captureFrame (0.0));
        rig.appendAudio (0.1);
        rig.manager.stopSession();
        ASSERT_TRUE (rig.waitForIdle());

        // A count instead of a flag also catches a reel that is shown twice.
        EXPECT_EQ (reveals.load(), row.shown ? 1 : 0);
        EXPECT_EQ (rig.status.savedUnshown.load(), row.unshown);

        if (row.shown)
        {
            EXPECT_EQ (revealed, rig.manager.getOutputFile());
        }
    }
}
