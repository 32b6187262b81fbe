#include "HostileStemFiles.h"
#include "StemJobsTestKit.h"

#include "core/SessionModel.h"
#include "core/SessionStatus.h"
#include "core/StemTable.h"
#include "engine/jobs/ExportLaunchers.h"
#include "export/ChopExportThread.h"
#include "export/FullExportZipThread.h"
#include "stems/StemCacheFiles.h"
#include "stems/StemCacheWriteThread.h"
#include "stems/StemIdentityKey.h"

#include <gtest/gtest.h>

// The exports take a track's cached stems only through the cache's reader: a stem file that
// changed or went missing after it was cached fails that track's stems, and the export says why.
namespace
{
constexpr auto frames = HostileStemFiles::frames;
constexpr auto rate = HostileStemFiles::rate;

// How a track's cached drums stem was spoiled after the cache wrote it.
struct Spoiling
{
    const char* name;
    std::function<void (const juce::File&)> spoil;
    const char* failure;
};

const Spoiling spoilings[] = {
    { "a stem file that changed", [] (const juce::File& file)
        {
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            static_cast<char*> (bytes.getData())[bytes.getSize() - 3] ^= 0x5a;
            file.replaceWithData (bytes.getData(), bytes.getSize());
        }, "Drums stem they are cut from could not be used: its file changed after it was cached" },
    { "a stem file that went missing", [] (const juce::File& file) { file.deleteFile(); },
      "Drums stem they are cut from could not be used: its file is missing" },
};

class StemCacheExportTest : public ::testing::Test
{
protected:
    StemCacheExportTest()
    {
        StemCacheWriteRequest request;
        request.identityKey = makeStemIdentityKey (makeTestIdentity());
        request.trackFrames = frames;
        request.trackSampleRate = rate;
        request.stemSampleRate = rate;

        for (const auto& stem : stemTable)
            stemFieldOf (request, stem) = HostileFiles::tone (2, frames);

        StemCacheWriteThread writer (std::move (request), root(), track(), {});
        record = writer.writeStems()->toRecord();
    }

    juce::File root() const   { return folder.get().getChildFile ("Stems.nosync"); }
    juce::File track() const  { return root().getChildFile ("Track 1 - Loop"); }
    juce::File drums() const  { return StemCacheFiles::stemFlacFile (track(), "Drums"); }
    juce::File output() const { return folder.get().getChildFile ("Out"); }

    static ChopExport::ChopExportJobs chops (int count)
    {
        ChopExport::ChopExportJobs jobs;

        for (int i = 0; i < count; ++i)
        {
            ChopExport::ChopExportJob job;
            job.trackIndex = 0;
            job.startSample = 4410 * i;
            job.endSample = 4410 * (i + 1);
            job.sourceSampleRate = (float) rate;
            job.fileBaseName = "Chop " + juce::String (i + 1);
            jobs.push_back (job);
        }

        return jobs;
    }

    // A full export of the track into the output folder, its stems from the record.
    void prepareFullExport (FullExportZipThread& thread, const juce::String& baseName, std::vector<int>& progress) const
    {
        thread.source = std::make_shared<const juce::AudioBuffer<float>> (HostileFiles::tone (2, frames));
        thread.sourceSampleRate = rate;
        thread.exportMode = 1;
        thread.destination = output();
        thread.baseName = baseName;
        thread.render.formatName = "wav";
        thread.render.skipLimiter = true;
        thread.stemCacheRecord = record;
        thread.onProgress = [&progress] (int p) { progress.push_back (p); };
    }

    static void runToEnd (ExportWorker& thread)
    {
        thread.startThread();

        while (thread.getOutcome() == ExportWorker::Outcome::running)
            juce::Thread::sleep (2);

        thread.stopThread (-1);
    }

    PrivateTestFolder folder;
    StemCacheRecord record;
};

// Launched as the export dialog launches it, for a track that plays its drums alone: the chops
// are cut from the cached drums file, which changed after the launch found it.
TEST_F (StemCacheExportTest, AChopExportOfAStemThatChangedFailsItsTrackWithTheReason)
{
    auto session = std::make_unique<SessionModel>();
    SessionStatus status;
    session->stemCacheTable[0] = record;
    session->tracks[0].stemMode.stemMode = 2;

    TrackAudioSnapshot playing;
    playing.playable = std::make_shared<const juce::AudioBuffer<float>> (HostileFiles::tone (2, frames));
    playing.facts.sampleRate = (float) rate;
    playing.facts.stemSelection = 2;

    ExportFacts facts;
    ExportLaunchers launchers (status, [&facts] { return facts; }, [] { return 0; },
                               std::make_unique<ExportSources> (ExportSources { *session, [playing] (int t) { return t == 0 ? playing : TrackAudioSnapshot(); },
                                                                                {}, {} }));
    spoilings[0].spoil (drums());
    launchers.startChopExport (chops (2), "wav", ChopExport::ChopExportMode::Folder, output(), {});
    ASSERT_NE (launchers.getThreads(), nullptr);

    while (status.jobs.exportRunning.load())
    {
        launchers.getThreads()->poll();
        juce::Thread::sleep (2);
    }

    EXPECT_EQ (launchers.getThreads()->getLastOutcome(), ExportWorker::Outcome::failed);
    EXPECT_EQ (status.jobs.exportFailure.get(),
               juce::String ("2 of 2 chops could not be written (Chop 1, Chop 2): the cached ") + spoilings[0].failure + ". Nothing was kept.");
    EXPECT_EQ (output().getNumberOfChildFiles (juce::File::findFiles), 0);
}

// The thread as the launch builds it for such a track, with the stem file changed or gone by the
// time the thread decodes it: that track's chops are not written, another track's are.
TEST_F (StemCacheExportTest, AChopExportOfAStemThatChangedOrWentMissingKeepsTheOtherTracksChops)
{
    for (const auto& spoiling : spoilings)
    {
        SCOPED_TRACE (spoiling.name);
        output().deleteRecursively();
        ChopExportThread thread;
        thread.jobs = chops (1);
        auto other = chops (1).front();
        other.trackIndex = 1;
        other.fileBaseName = "Other track";
        thread.jobs.push_back (other);
        thread.trackSources[0] = { true, "Drums", drums().getFullPathName(), record.DrumsFile, 2, false };
        thread.trackBuffers[1] = std::make_shared<const juce::AudioBuffer<float>> (HostileFiles::tone (2, frames));
        thread.format = "wav";
        thread.mode = ChopExport::ChopExportMode::Folder;
        thread.target = output();

        const auto kept = folder.get().getChildFile ("drums.kept");
        drums().copyFileTo (kept);
        spoiling.spoil (drums());
        runToEnd (thread);
        kept.moveFileTo (drums());

        EXPECT_EQ (thread.getOutcome(), ExportWorker::Outcome::failed);
        EXPECT_EQ (thread.getFailureText(), juce::String ("1 of 2 chops could not be written (Chop 1): the cached ") + spoiling.failure
                                                + ". The other 1 was kept in \"" + output().getFullPathName() + "\".");
        EXPECT_TRUE (output().getChildFile ("Other track.wav").existsAsFile());
        EXPECT_FALSE (output().getChildFile ("Chop 1.wav").exists());
    }
}

// The full export takes the cached stems when the reader takes all four; a stem that changed or
// went missing makes it separate the track again, and when that fails too it says why the cache
// could not serve.
TEST_F (StemCacheExportTest, AFullExportOfAStemThatChangedOrWentMissingSeparatesAgainOrSaysWhy)
{
    FakeStemBackend::Script script;

    for (const auto& spoiling : spoilings)
    {
        for (const auto separates : { true, false })
        {
            SCOPED_TRACE (juce::String (spoiling.name) + (separates ? ", separated again" : ", no separation"));
            output().deleteRecursively();
            output().createDirectory();
            script = {};
            script.fail = ! separates;

            std::vector<int> progress;
            FullExportZipThread thread;
            prepareFullExport (thread, "Beat", progress);
            thread.makeBackend = [&script] { return std::unique_ptr<StemSeparation::StemSeparationBackend> (new FakeStemBackend (script)); };

            const auto kept = folder.get().getChildFile ("drums.kept");
            drums().copyFileTo (kept);
            spoiling.spoil (drums());
            runToEnd (thread);
            kept.moveFileTo (drums());

            ASSERT_FALSE (progress.empty());
            EXPECT_EQ (progress.front(), 2) << "a cache miss";

            if (separates)
            {
                EXPECT_EQ (thread.getOutcome(), ExportWorker::Outcome::succeeded);
                EXPECT_TRUE (output().getChildFile ("Beat (Drums).wav").existsAsFile());
            }
            else
            {
                EXPECT_EQ (thread.getOutcome(), ExportWorker::Outcome::failed);
                const auto reason = juce::String (spoiling.failure).fromFirstOccurrenceOf ("could not be used: ", false, false);
                EXPECT_EQ (thread.getFailureText(), "The stems could not be separated, and the cached ones could not be used (Drums: "
                                                        + reason + "). Nothing was kept.");
                EXPECT_EQ (output().getNumberOfChildFiles (juce::File::findFiles), 0);
            }
        }
    }

    // Untouched, the cache serves: no separation.
    std::vector<int> progress;
    FullExportZipThread thread;
    prepareFullExport (thread, "Cached", progress);
    runToEnd (thread);
    EXPECT_EQ (thread.getOutcome(), ExportWorker::Outcome::succeeded);
    ASSERT_FALSE (progress.empty());
    EXPECT_EQ (progress.front(), 10) << "a cache hit";
}
}
