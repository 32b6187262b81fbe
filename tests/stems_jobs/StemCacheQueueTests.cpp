// The stem cache's write queue in the processor: separations by a fake backend (each stem a gain of
// the source), written, recorded or dropped as the track and the session folder allow.

#include "StemJobsTestKit.h"

#include "import/ImportSessionTest.h"

#include "core/ApplicationPaths.h"
#include "stems/StemCacheReader.h"

#include <gtest/gtest.h>

namespace
{
class StemCacheQueueTest : public ImportSessionTest
{
protected:
    void SetUp() override
    {
        ImportSessionTest::SetUp();
        processor->stemEngineAvailable = true;
        parts().jobs().stemJobs.backendFactory = [this]
        {
            return std::unique_ptr<StemSeparation::StemSeparationBackend> (new FakeStemBackend (script));
        };
    }

    // Half a second of a tone on each of the tracks.
    void importTones (std::initializer_list<int> tracks)
    {
        for (int t : tracks)
            importLoop (makeSine (2, 22050, 44100.0, 220.0 * (t + 1), 0.5f), "Tone " + juce::String (t + 1), t);
    }

    int stemStatus (int t) { return processor->jobs.stemSeparationStatus[(size_t) t].load(); }
    bool writesIdle()      { return ! processor->jobs.stemCacheWriteRunning.load() && parts().jobs().stemJobs.writingTrack == -1; }

    FakeStemBackend::Script script;
};
}

TEST_F (StemCacheQueueTest, WithoutACacheRootEveryWriteIsDroppedAndNothingIsRecorded)
{
    importTones ({ 0, 1, 2 });
    const auto root = ApplicationPaths::getOrCreateSessionFolder (*processor).getChildFile (ApplicationPaths::getStemsFolderName());
    ASSERT_TRUE (root.replaceWithText ("a file where the cache's folder would go"));

    for (int t : { 0, 1, 2 })
        engine().getRequests().post ({ EngineRequest::Kind::separateStems, t });

    // Every track separated (the tracks nobody shows let go of their stems, status 5).
    ASSERT_TRUE (runUntil ([&] { return stemStatus (0) == JobFlags::stemsDone && stemStatus (1) == JobFlags::stemsReleased
                                     && stemStatus (2) == JobFlags::stemsReleased && writesIdle(); }))
        << stemStatus (0) << " " << stemStatus (1) << " " << stemStatus (2);
    EXPECT_EQ (script.separations, 3);

    for (int t : { 0, 1, 2 })
        EXPECT_FALSE (processor->stemCacheTable[(size_t) t].stemsSaved) << "track " << t;

    EXPECT_TRUE (root.existsAsFile()) << "nothing was written in its place";
    EXPECT_FALSE (processor->jobs.stemCacheWriteRunning.load());
}

TEST_F (StemCacheQueueTest, AWriteWhoseStemsWereResetMeanwhileIsDeletedAndTheNextOneIsRecorded)
{
    importTones ({ 0, 1 });

    // Track 0's job runs and its result queues the write; no block runs meanwhile, so the install
    // and the write's completion wait on the audio thread.
    engine().getRequests().post ({ EngineRequest::Kind::separateStems, 0 });
    ASSERT_TRUE (runUntil ([&] { return parts().jobs().stemRequests.separatingTrack == 0; }));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return parts().jobs().stemJobs.writingTrack == 0; }, 10000));
    const auto written = juce::File (parts().jobs().stemJobs.writingFolder);

    // New audio for the track: its stems are reset while they are written.
    onAudioThread ([this] { parts().jobs().trackAudioCommands.resetTrackStems (0); });

    ASSERT_TRUE (runUntil ([&] { return writesIdle() && parts().jobs().stemRequests.separatingTrack == -1; }));
    EXPECT_FALSE (processor->stemCacheTable[0].stemsSaved) << "the record is not touched";
    EXPECT_FALSE (written.exists()) << "the stale stems are deleted";
    EXPECT_EQ (stemStatus (0), JobFlags::stemsNone);
    EXPECT_EQ (track (0).stemBuffers[1].getNumSamples(), 0) << "the stale stems are not installed";

    // The next write goes ahead and is recorded.
    engine().getRequests().post ({ EngineRequest::Kind::separateStems, 1 });
    ASSERT_TRUE (runUntil ([&] { return processor->stemCacheTable[1].stemsSaved && writesIdle(); }));
    EXPECT_TRUE (juce::File (processor->stemCacheTable[1].folderPath).getChildFile ("Track 2 - Tone 2 - Bass.flac").existsAsFile());
}

TEST_F (StemCacheQueueTest, AReversedTracksStemsPlayReversedAndAreCachedForward)
{
    // Track 2 (not shown) plays backwards; its source, the file, runs forward.
    importTones ({ 1 });
    onAudioThread ([this] { track (1).isReversed = true; });
    processor->tracks[1].stemMode.stemMode = 1;

    engine().getRequests().post ({ EngineRequest::Kind::separateStems, 1 });
    ASSERT_TRUE (runUntil ([&] { return processor->stemCacheTable[1].stemsSaved && writesIdle(); }));
    EXPECT_EQ (track (1).stemPlaybackMode, 1);

    // The fake's vocals are a tenth of the source: the cached file runs as the file does, the
    // playing stem the other way.
    const auto record = processor->stemCacheTable[1];
    juce::AudioBuffer<float> cached;
    ASSERT_TRUE (StemCacheReader::readCachedStem (record, *stemOfCode (1), 2, cached).ok);
    const auto& playing = track (1).recordedBuffer;
    ASSERT_EQ (cached.getNumSamples(), playing.getNumSamples());
    const auto last = playing.getNumSamples() - 1;

    for (int i = 0; i < 200; i += 7)
        EXPECT_NEAR (cached.getSample (0, i), playing.getSample (0, last - i), 1.0e-4f) << "frame " << i;

    // The file's tone (a whole number of cycles) starts at 0 rising; backwards it would fall.
    EXPECT_GT (cached.getSample (0, 12), 0.02f);
}
