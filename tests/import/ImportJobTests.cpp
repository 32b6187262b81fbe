/*
 * Checks the path of an audio file into a track: request, decoding and rate conversion on a
 * worker, then the install into the track's buffers. The session tests queue an import, then
 * alternate hand-run audio blocks with message pumps, because an import needs both to advance.
 * They read the outcome from the track's generation counter, which rises by one per install, and
 * from the shared job and status fields. Other tests drive the worker without a processor, through
 * its callbacks or by calling its decoding step directly, and the last one checks the waveform
 * peaks.
 */
#include "HostileFiles.h"
#include "ImportSessionTest.h"

#include "audio/StudioImportingThread.h"
#include "audio/WaveformPeaks.h"
#include "processor/PluginProcessor.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
class ImportJobTest : public ImportSessionTest
{
protected:
    // The one rate both shapes the sines and goes into the WAV header, so the file plays at true
    // pitch whatever rate a test picks. A failed write is recorded, but the test still goes on
    // with the returned file.
    juce::File writeTones (const juce::String& name, int channels, int samples, double toneRate)
    {
        const auto file = folder.file (name);
        EXPECT_TRUE (ImportTestFiles::writeWav (file, ImportTestFiles::makeTones (channels, samples, toneRate), toneRate, 24));
        return file;
    }
};
}

TEST_F (ImportJobTest, AFileAtAnotherRateIsInstalledAtTheSessionRate)
{
    // One second of audio: 44100 frames at 44.1 kHz must become 48000 at the session's 48 kHz,
    // while originalBuffer keeps the decoded 44100.
    const auto file = writeTones ("tones.wav", 2, 44100, 44100.0);
    ASSERT_TRUE (engine().queueHandleFileDialogImport (file.getFullPathName(), 0, false));
    ASSERT_TRUE (runUntil ([&] { return track (0).audioGeneration.load() > 0 && importIdle(); }));

    EXPECT_EQ (track (0).originalBuffer.getNumSamples(), 44100);
    EXPECT_EQ (track (0).recordedBuffer.getNumSamples(), 48000);
    EXPECT_EQ (track (0).recordedBuffer.getNumChannels(), 2);
    EXPECT_EQ (track (0).recordedPosition.load(), 48000);
    EXPECT_FLOAT_EQ (track (0).audioSampleRate, 48000.0f);
    EXPECT_EQ (track (0).audioBitDepth, 24);
    EXPECT_EQ (processor->importStatus.importProgressPercent.load(), 100);
    EXPECT_EQ (processor->jobs.importTrack.load(), -1);
    // Polled with message pumping, since the path may reach the model later than the audio reaches
    // the track.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return processor->tracks[0].lastImportPath.get() == file.getFullPathName(); }, 2000));
    EXPECT_TRUE (processor->playbackStopped.load());
    EXPECT_EQ (track (0).importDecodedAudio.getNumSamples(), 0) << "the replaced audio went to the free bins";

    // The 220 Hz tone of the left channel survives the conversion.
    const auto* left = track (0).recordedBuffer.getReadPointer (0);
    // Samples merely copied without conversion would sound at 220 * 48000 / 44100 = 239.5 Hz and
    // fail here, as would swapped channels, because the right one holds 440 Hz. The range 1000 to
    // 40999 keeps clear of both ends of the buffer.
    EXPECT_GT (ImportTestFiles::toneShare (left + 1000, 40000, 220.0, 48000.0), 0.98);
}

TEST_F (ImportJobTest, AReversedTrackGetsReversedAudioAndPeaks)
{
    const auto file = writeTones ("reverse.wav", 1, 4800, 48000.0);
    processor->tracks[3].reverse.isReversed = true;
    // Cleared first, so that the wait below can only end on peaks published after this point.
    processor->peakCaches[3]->ready = false;

    ASSERT_TRUE (engine().queueHandleFileDialogImport (file.getFullPathName(), 3, false));
    ASSERT_TRUE (runUntil ([&] { return track (3).audioGeneration.load() > 0 && importIdle(); }));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor->peakCaches[3]->ready.load(); }, 2000));

    const auto& decoded = track (3).originalBuffer;
    const auto& installed = track (3).recordedBuffer;
    ASSERT_EQ (installed.getNumSamples(), 4800);
    EXPECT_TRUE (track (3).isReversed);

    // Exact equality holds because the file is already at the session rate: reversing only moves
    // samples. Index 0 pairs with 4799 and 97 with 4702; the step of 97 keeps the check short.
    for (int i = 0; i < 4800; i += 97)
        ASSERT_EQ (installed.getSample (0, i), decoded.getSample (0, 4799 - i)) << "sample " << i;

    // The expected peaks come from the installed, already reversed buffer, so the cache has to
    // describe the audio as it plays, not as it was decoded.
    const auto expectedPeaks = computeWaveformPeaks (installed, processor->peakCaches[3]->columnCount);
    const auto peaks = processor->peakCaches[3]->copyPeaks();
    ASSERT_EQ (peaks.size(), expectedPeaks.size());
    EXPECT_EQ (peaks.front().max, expectedPeaks.front().max);
    EXPECT_EQ (peaks.back().min, expectedPeaks.back().min);
}

TEST_F (ImportJobTest, AnUnreadableFileKeepsTheOldAudioAndSaysWhy)
{
    const auto good = writeTones ("good.wav", 2, 9600, 48000.0);
    ASSERT_TRUE (engine().queueHandleFileDialogImport (good.getFullPathName(), 0, false));
    ASSERT_TRUE (runUntil ([&] { return track (0).audioGeneration.load() == 1 && importIdle(); }));

    const juce::String unreadable ("not a readable audio file"), notAudio ("not an audio file this plug-in can read");
    struct Row { const char* name; std::function<juce::File()> make; juce::String reason; };
    // Each file is made only when its row runs. Opening a FIFO for reading normally blocks until
    // something writes to it, so an importer that just opened the path would hang, and that row
    // would fail when its wait runs out.
    const Row rows[] = {
        { "text named .wav", [&] { auto f = folder.file ("broken.wav"); f.replaceWithText ("not audio at all"); return f; }, notAudio },
        { "missing file",    [&] { return folder.file ("missing.wav"); }, unreadable },
        { "a folder",        [&] { auto f = folder.file ("folder.wav"); f.createDirectory(); return f; }, unreadable },
        { "a FIFO",          [&] { auto f = folder.file ("pipe.wav"); ::mkfifo (f.getFullPathName().toRawUTF8(), 0600); return f; }, unreadable },
    };

    for (const auto& row : rows)
    {
        const auto bad = row.make();
        // Without this the previous row's message would satisfy the wait at once and be checked
        // against the wrong file.
        processor->importStatus.hintText.set ({});
        ASSERT_TRUE (engine().queueHandleFileDialogImport (bad.getFullPathName(), 0, false)) << row.name;
        ASSERT_TRUE (runUntil ([&] { return processor->importStatus.hintText.get().isNotEmpty() && importIdle(); })) << row.name;

        const auto status = processor->importStatus.hintText.get();
        EXPECT_TRUE (status.contains (bad.getFileNameWithoutExtension())) << row.name << ": " << status;
        EXPECT_TRUE (status.contains (row.reason)) << row.name << ": " << status;
        // Still 1 from the good import: a failed one must not count as an install, nor touch the
        // 9600 samples already there.
        EXPECT_EQ (track (0).audioGeneration.load(), 1) << row.name;
        EXPECT_EQ (track (0).recordedBuffer.getNumSamples(), 9600) << row.name;
        EXPECT_EQ (processor->jobs.importTrack.load(), -1) << row.name;
    }
}

TEST_F (ImportJobTest, AnImportCancelledBeforeItsStartNeitherRunsNorInstalls)
{
    const auto file = writeTones ("cancelled.wav", 2, 48000, 44100.0);
    parts().voice().messageThreadQueue.drain();   // the engine's own jobs from the preparation
    ASSERT_TRUE (engine().queueHandleFileDialogImport (file.getFullPathName(), 0, false));

    runBlock();   // arms the import and posts its start, which has not run yet
    ASSERT_TRUE (processor->jobs.importRunning.load());
    // Exactly one pending job, the import's start, which is why the queue was drained first. The
    // cancel below therefore lands between the posting of the start and its execution.
    ASSERT_EQ (parts().voice().messageThreadQueue.getNumPending(), 1);

    processor->jobs.importCancelRequested = true;
    runBlock();
    EXPECT_FALSE (processor->jobs.importRunning.load());

    // The posted start is still delivered during these pumps, about 300 ms in all, and has to
    // notice that its import was cancelled.
    for (int i = 0; i < 60; ++i)
    {
        runBlock();
        pumpMessagesFor (5);
    }

    EXPECT_EQ (track (0).audioGeneration.load(), 0);
    EXPECT_EQ (processor->importStatus.importProgressPercent.load(), 0) << "the worker never ran";
    EXPECT_TRUE (processor->importStatus.hintText.get().isEmpty());
}

TEST_F (ImportJobTest, ImportsInstallInTheOrderTheyWereRequested)
{
    // At the session rate nothing is resampled, so each length survives to recordedPosition and
    // identifies its file.
    const int lengths[] = { 1000, 2000, 3000 };

    for (auto length : lengths)
    {
        const auto file = writeTones ("take" + juce::String (length) + ".wav", 1, length, 48000.0);
        ASSERT_TRUE (engine().queueHandleFileDialogImport (file.getFullPathName(), 5, false));
    }

    std::vector<int> installed;
    ASSERT_TRUE (runUntil ([&]
    {
        const auto length = track (5).recordedPosition.load();

        // Notes a length only when it changes: 0 means nothing is installed yet, and a length
        // stays visible for many blocks.
        if (length != 0 && (installed.empty() || installed.back() != length))
            installed.push_back (length);

        return installed.size() == 3 && importIdle();
    }));

    EXPECT_EQ (installed, (std::vector<int> { 1000, 2000, 3000 }));
    EXPECT_EQ (track (5).audioGeneration.load(), 3);
}

TEST_F (ImportJobTest, TheInstallChecksItsGenerationAndTheSessionRate)
{
    // With installs false the result is dropped. After a rate change the audio is still installed,
    // but a track other than the active one is only flagged with needsResample, while the active
    // one starts resampling right away.
    struct Row { const char* name; int track; bool stale; float rateAtInstall; bool installs; bool needsResample; bool resampling; };
    const Row rows[] = {
        { "current, same rate",          4, false, 48000.0f, true,  false, false },
        { "stale generation",            4, true,  48000.0f, false, false, false },
        { "rate changed, other track",   4, false, 96000.0f, true,  true,  false },
        { "rate changed, active track",  0, false, 96000.0f, true,  false, true },
    };

    for (const auto& row : rows)
    {
        auto& state = track (row.track);
        // The first three rows share track 4, so flags left by one row would leak into the next.
        // The generation is compared with its value before the row for the same reason.
        state.needsResample = false;
        parts().jobs().resampling.stop();
        const auto before = state.audioGeneration.load();
        state.importDecodedAudio.setSize (1, 441);
        state.importConvertedAudio.setSize (1, 480);

        {
            const auto mark = engine().markAudioThread();
            ASSERT_TRUE (parts().jobs().imports.arm ("/nonexistent/x.wav", row.track, false)) << row.name;
            // Arming gives the import its own generation; one less stands for a worker whose
            // import has since been replaced.
            const auto generation = parts().jobs().imports.currentGeneration() - (row.stale ? 1u : 0u);
            parts().voice().sampleRate = row.rateAtInstall;
            parts().jobs().imports.handleImportingThreadComplete (generation, true, 44100.0, 16, 48000.0, false);
            parts().voice().sampleRate = 48000.0f;
        }

        EXPECT_EQ (state.audioGeneration.load() - before, row.installs ? 1 : 0) << row.name;
        EXPECT_EQ (state.needsResample, row.needsResample) << row.name;
        EXPECT_EQ (parts().jobs().resampling.resamplingTrack == row.track, row.resampling) << row.name;
        // A stale completion must leave importRunning set, because the flag belongs to the import
        // armed after it. That is also why the row has to cancel and clear it by hand below.
        EXPECT_EQ (processor->jobs.importRunning.load(), ! row.installs) << row.name;

        parts().jobs().imports.cancel();
        processor->jobs.importRunning = false;
        pumpMessagesFor (20);
    }

    parts().jobs().resampling.stop();
}

TEST (StudioImportingThread, AWorkerCancelledDuringConversionReportsNothing)
{
    ImportTestFiles::TemporaryFolder folder;
    const auto file = folder.file ("long.wav");
    ASSERT_TRUE (ImportTestFiles::writeWav (file, ImportTestFiles::makeTones (2, 441000, 44100.0), 44100.0));

    // Decoding reports at most 60 percent, so the first value above 60 comes from the conversion
    // and turns the worker stale there. Ten seconds of stereo give the conversion enough work to
    // be interrupted.
    std::atomic<bool> stale { false };
    std::atomic<int> highest { 0 };
    std::atomic<bool> completed { false };

    StudioImportingThread::Settings settings;
    settings.filePath = file.getFullPathName();
    settings.sessionSampleRate = 48000.0;

    // Cancelled from inside the conversion, as soon as it has reported progress of its own.
    StudioImportingThread worker (settings, [&stale] { return stale.load(); },
                                  [&] (int percent) { highest = juce::jmax (highest.load(), percent); stale = stale || percent > 60; },
                                  {}, [&completed] (StudioImportingThread::Result&&) { completed = true; });
    worker.startThread();
    // Waits for the thread to end, not for a result, since the point is that no result arrives.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! worker.isThreadRunning(); }, 20000));

    EXPECT_TRUE (stale.load());
    EXPECT_LT (highest.load(), 100);
    EXPECT_FALSE (completed.load());
}

TEST (StudioImportingThread, AFileReadFarBeforeItsFirstSampleReportsProgressWhileItOpens)
{
    // libFLAC reads through all of a FLAC file's metadata (here two blocks of 15 MB of padding)
    // before its first frame.
    ImportTestFiles::TemporaryFolder folder;
    const auto file = folder.file ("padded.flac");
    juce::FlacAudioFormat flac;
    // A FLAC metadata block stores its length in 24 bits, at most 16777215 bytes. 15 << 20 is
    // 15728640 and fits, whereas 16 MiB would be one byte too many, hence two blocks. Type 1 is
    // padding.
    const juce::MemoryBlock padding (15 << 20, true);
    const auto bytes = HostileFiles::withMetadataBlock (
        HostileFiles::withMetadataBlock (HostileFiles::encode (flac, HostileFiles::tone (2, 4800), 48000.0, 16), 1, padding), 1, padding);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    std::mutex lock;
    std::vector<int> progress;
    juce::String reason;
    StudioImportingThread::Settings settings;
    settings.filePath = file.getFullPathName();
    settings.sessionSampleRate = 48000.0;

    StudioImportingThread worker (settings, {}, [&] (int percent) { std::scoped_lock held (lock); progress.push_back (percent); }, {},
                                  [&] (StudioImportingThread::Result&& result) { std::scoped_lock held (lock); reason = result.ok ? "ok" : result.reason; });
    worker.startThread();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! worker.isThreadRunning(); }, 20000));

    std::scoped_lock held (lock);
    EXPECT_EQ (reason, "ok");
    // The first 10 marks the start of decoding, so only values reported before it can come from
    // opening the file.
    const auto started = std::find (progress.begin(), progress.end(), 10);
    ASSERT_NE (started, progress.end()) << "decoding still starts from 10";
    EXPECT_TRUE (std::any_of (progress.begin(), started, [] (int percent) { return percent >= 5 && percent < 10; }))
        << "progress rises while the metadata is read";
    EXPECT_TRUE (std::is_sorted (progress.begin(), progress.end())) << "it only rises";
    EXPECT_EQ (progress.back(), 100);
}

namespace
{
// A decoder whose file's size backs a length, and that yields that much silence, for the limits.
struct FakeDecoder : AudioFileDecoder
{
    FakeDecoder (juce::int64 length, int channels)
    {
        format.minimumFrames = length;
        format.channels = channels;
        format.sampleRate = 48000.0;
        format.bitsPerSample = 16;
    }

    int decode (float* const* dest, int maxFrames) override
    {
        // The minimum is taken in 64 bits before narrowing, as the remaining length can exceed an
        // int. At the end it is 0, which tells the caller that no frames are left.
        const auto frames = (int) juce::jmin ((juce::int64) maxFrames, format.minimumFrames - position);

        for (int c = 0; c < format.channels; ++c)
            juce::FloatVectorOperations::clear (dest[c], frames);

        position += frames;
        return frames;
    }

    double getProgress() const override { return (double) position / (double) format.minimumFrames; }

    juce::int64 position = 0;
};
}

TEST (StudioImportingThread, LengthsBeyondABufferOrMemoryFailBeforeAllocating)
{
    // An AudioBuffer counts samples in an int, so 2^31 - 1 frames is the longest file. The 1099.5
    // GB are 2147483647 frames * 64 channels * 8 bytes, the size of two floats per sample. The
    // text after it depends on the machine, so reasons are compared by their start.
    struct Row { const char* name; juce::int64 length; int channels; bool ok; juce::String reason; };
    const Row rows[] = {
        { "2^31 frames",      StudioImportingThread::maxFileLength + 1, 2, false, "the file is too long" },
        { "2^40 frames",      juce::int64 (1) << 40,                    1, false, "the file is too long" },
        { "empty",            0,                                        2, false, "the file holds no audio" },
        { "2^31 - 1 frames of 64 channels (1 TB)", StudioImportingThread::maxFileLength, 64, false,
          "it is too big to import: it needs 1099.5 GB of memory, more than the " },
        { "six channels",     70000,                                    6, true,  {} },
    };

    for (const auto& row : rows)
    {
        std::vector<int> progress;
        // The thread is never started: decode runs on the test's own thread, so a plain vector can
        // collect the progress.
        StudioImportingThread worker ({}, {}, [&progress] (int p) { progress.push_back (p); }, {}, {});
        FakeDecoder decoder (row.length, row.channels);
        StudioImportingThread::Result result;

        EXPECT_EQ (worker.decode (decoder, result), row.ok) << row.name;
        // An empty expected reason needs its own check, because every string starts with the empty
        // one.
        EXPECT_TRUE (row.reason.isEmpty() ? result.reason.isEmpty() : result.reason.startsWith (row.reason)) << row.name << ": " << result.reason;

        if (row.ok)
        {
            EXPECT_EQ (result.decodedAudio.getNumChannels(), row.channels) << row.name;
            EXPECT_EQ (result.decodedAudio.getNumSamples(), (int) row.length) << row.name;
            // Decoding spans 10 to 60 percent. The 56 agrees with a first read of 65536 frames: 10
            // + 50 * 65536 / 70000 = 56.8, cut to 56.
            EXPECT_EQ (progress, (std::vector<int> { 10, 56, 60 })) << row.name;
            EXPECT_FALSE (result.endsEarly) << row.name;
        }
    }
}

TEST (WaveformPeaks, EntriesCoverEqualStretchesAndTheLastRunsToTheEnd)
{
    juce::AudioBuffer<float> audio (1, 10);

    for (int i = 0; i < 10; ++i)
        audio.setSample (0, i, 0.1f * (float) (i + 1));

    const auto peaks = computeWaveformPeaks (audio, 4);
    ASSERT_EQ (peaks.size(), 4u);
    // Ten samples over four entries give 10 / 4 = 2 samples each: 0-1, 2-3 and 4-5. The last entry
    // takes 6-9, so its maximum is 1.0 and not the 0.8 of sample 7.
    const float expectedMax[] = { 0.2f, 0.4f, 0.6f, 1.0f };

    for (size_t i = 0; i < 4; ++i)
    {
        // The lowest sample is 0.1, yet the minimum is 0: an entry's range includes zero even when
        // its samples all lie above it.
        EXPECT_EQ (peaks[i].min, 0.0f) << "entry " << i;
        EXPECT_FLOAT_EQ (peaks[i].max, expectedMax[i]) << "entry " << i;
    }

    EXPECT_TRUE (computeWaveformPeaks (audio, 0).empty());
    EXPECT_TRUE (computeWaveformPeaks (juce::AudioBuffer<float>(), 4).empty());
}
