/*
 * Checks how new audio gets into a track while another thread may be reading it. A swap runs
 * marked as the audio thread and raises the track's generation; a reader takes a snapshot, which
 * keeps its buffer alive for as long as it is held, and the reaper passes let old buffers go and
 * make new spares. Peak rebuilds are posted from the audio thread and drawn when the message queue
 * is drained, so those tests post, change something and then drain. The other tests cover what
 * goes with the audio: the playhead, chop positions turned round for reverse, and stem folders on
 * disk.
 */
#include "ImportTestFiles.h"

#include "audio/WaveformPeaks.h"
#include "core/ApplicationPaths.h"
#include "core/StemCacheFolders.h"
#include "engine/jobs/TrackAudioSwaps.h"
#include "support/HostNotifications.h"
#include "support/JuceTestEnvironment.h"
#include "support/ProcessorEngineTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
// Builds a saw-tooth that climbs from offset to offset + 0.499 and starts again every 500 samples.
// Channel c runs 7 * c samples ahead, so mixed-up channels do not compare equal: with offset 0.1,
// sample 0 is 0.1 in channel 0 and 0.107 in channel 1.
juce::AudioBuffer<float> makeRamp (int channels, int samples, float offset)
{
    juce::AudioBuffer<float> audio (channels, samples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            audio.setSample (c, i, offset + 0.001f * (float) ((i + 7 * c) % 500));

    return audio;
}

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return false;

    return true;
}

// A processor prepared at 48 kHz (the host hears of state changes); the test plays the audio
// thread by marking itself.
class TrackAudioSwapTest : public ProcessorEngineTest
{
protected:
    void SetUp() override { processor->prepareToPlay (48000.0, 256); }
    TrackRealtimeState& track (int t) { return parts().voice().tracks[(size_t) t]; }

    // Swaps audio into a track as the audio thread does, parking what comes back.
    void swapIn (int t, juce::AudioBuffer<float> audio)
    {
        onAudioThread ([&]
        {
            // audio is exchanged in place: after this call it holds what the track handed back,
            // and that is what the next line parks.
            parts().jobs().audioSwaps.swapTrackAudio (t, audio);
            parts().voice().freeBins.parkOrRelease (audio);
        });
    }

    // Two reaper passes: a retired buffer is let go of on the second.
    void reapTwice()
    {
        for (int i = 0; i < 2; ++i)
        {
            parts().voice().freeBins.reap();
            parts().voice().sharedAudio.sweep();
        }
    }
};
}

TEST_F (TrackAudioSwapTest, AReaderKeepsAValidUnchangedBufferAcrossASwap)
{
    const auto first = makeRamp (2, 48000, 0.1f);
    const auto second = makeRamp (1, 24000, -0.2f);

    swapIn (4, first);
    const auto held = parts().voice().sharedAudio.snapshot (4);
    ASSERT_TRUE (held.hasPlayableAudio());
    EXPECT_EQ (held.audioGeneration, track (4).audioGeneration.load());
    EXPECT_EQ (held.playable->getReadPointer (0), track (4).recordedBuffer.getReadPointer (0))
        << "the track plays the shared samples themselves, not a copy";

    swapIn (4, second);
    // Has to come before the count: until the second pass the registry still holds the retired
    // buffer, and use_count() would be above 1.
    reapTwice();

    // The registry let go of the first audio; the reader's hold alone keeps it, unchanged.
    EXPECT_EQ (held.playable.use_count(), 1);
    EXPECT_TRUE (sameSamples (*held.playable, first));

    const auto now = parts().voice().sharedAudio.snapshot (4);
    EXPECT_EQ (now.audioGeneration, held.audioGeneration + 1);
    EXPECT_TRUE (sameSamples (*now.playable, second));
    EXPECT_TRUE (sameSamples (track (4).recordedBuffer, second));
}

TEST_F (TrackAudioSwapTest, ReadersSeeWholeUnchangedBuffersWhileAnotherThreadSwaps)
{
    // Audio number v is v + 1 samples long and holds v everywhere: a torn or freed buffer shows.
    constexpr int swaps = 3000;
    std::atomic<bool> done { false };
    std::atomic<int> readerPasses { 0 };

    std::thread audioThread ([&]
    {
        const auto mark = engine().markAudioThread();

        for (int v = 1; v <= swaps; ++v)
        {
            // Paced by the reader, whose sweeps make the spares (as the reaper does).
            for (const auto passes = readerPasses.load(); readerPasses.load() == passes;)
                std::this_thread::yield();

            juce::AudioBuffer<float> audio (1, v + 1);
            // Buffer 1 is two samples of 1.0, buffer 3000 is 3001 samples of 3000.0. A float holds
            // these whole numbers exactly, so the reader can work out the expected length from the
            // first sample.
            juce::FloatVectorOperations::fill (audio.getWritePointer (0), (float) v, v + 1);
            parts().jobs().audioSwaps.swapTrackAudio (8, audio);
        }

        done = true;
    });

    int seen = 0;

    while (! done.load())
    {
        const auto audio = parts().voice().sharedAudio.snapshot (8);

        if (audio.hasPlayableAudio())
        {
            const auto& buffer = *audio.playable;
            const auto value = buffer.getSample (0, 0);
            ASSERT_EQ (buffer.getNumSamples(), (int) value + 1);
            ASSERT_EQ (juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (0), buffer.getNumSamples()),
                       juce::Range<float> (value, value));
            ++seen;
        }

        // Sweep first, then count the pass: the swapping thread waits for the count to change, so
        // it goes on only after a pass is complete.
        parts().voice().sharedAudio.sweep();
        ++readerPasses;
    }

    audioThread.join();
    // Guards against a run whose snapshots were nearly all empty: more than 300 of them must have
    // held a buffer to check.
    EXPECT_GT (seen, swaps / 10);
}

TEST_F (TrackAudioSwapTest, AudioSwappedWithoutASpareStillPlaysButIsNotShared)
{
    // Every spare taken within one reaper period: the last swaps keep their own buffers.
    for (int i = 0; i < SharedTrackAudio::numSpares + 2; ++i)
        swapIn (i % 9, makeRamp (1, 1000 + i, 0.0f));

    // The loop ends with i = numSpares + 1, so its last swap went to this track with 1000 +
    // numSpares + 1 samples. The lengths differ so that they tell which swap a track ended up
    // with.
    const auto last = (SharedTrackAudio::numSpares + 1) % 9;
    EXPECT_EQ (track (last).recordedBuffer.getNumSamples(), 1000 + SharedTrackAudio::numSpares + 1);
    // A snapshot can be empty although the track has audio, so a reader has to ask
    // hasPlayableAudio() before it uses playable.
    EXPECT_FALSE (parts().voice().sharedAudio.snapshot (last).hasPlayableAudio());

    reapTwice();
    swapIn (last, makeRamp (1, 500, 0.0f));
    EXPECT_TRUE (parts().voice().sharedAudio.snapshot (last).hasPlayableAudio()) << "the reaper made new spares";
}

// A request belongs to the track that was active when it was made and to the audio that track had
// then. Switching tracks later changes nothing, but audio swapped in later makes the job drop its
// result instead of drawing samples the track no longer plays.
TEST_F (TrackAudioSwapTest, APeakRebuildDrawsTheTrackItWasPostedForWhileItsAudioIsCurrent)
{
    struct Row
    {
        const char* name;
        int swapsAfterPost;    // swaps of track 2 before the job runs
        int activeWhenRun;     // the active track when the job runs
        bool drawn;
    };

    const Row rows[] = {
        { "current audio",                    0, 2, true },
        { "user switched to another track",   0, 5, true },
        { "audio replaced before the job ran", 1, 2, false },
    };

    for (const auto& row : rows)
    {
        // A row makes two or three swaps, so the spares are renewed first; a swap without one
        // would leave the audio unshared.
        reapTwice();
        swapIn (2, makeRamp (2, 9600, 0.3f));
        swapIn (5, makeRamp (2, 4800, -0.6f));
        // Jobs already waiting run before the caches are cleared, so peaks found later come from
        // this row's request.
        parts().voice().messageThreadQueue.drain();
        processor->peakCaches[2]->setPeaks ({});
        processor->peakCaches[5]->setPeaks ({});

        parts().voice().activeTrack = 2;
        {
            const auto mark = engine().markAudioThread();
            ASSERT_TRUE (parts().jobs().audioSwaps.requestPeaksRebuildAsync (0, 9600)) << row.name;
        }

        for (int i = 0; i < row.swapsAfterPost; ++i)
            swapIn (2, makeRamp (2, 9600, 0.5f));

        parts().voice().activeTrack = row.activeWhenRun;
        parts().voice().messageThreadQueue.drain();

        const auto peaks = processor->peakCaches[2]->copyPeaks();
        EXPECT_EQ (! peaks.empty(), row.drawn) << row.name;
        EXPECT_TRUE (processor->peakCaches[5]->copyPeaks().empty()) << row.name << ": the other track is never drawn";

        if (row.drawn)
        {
            ASSERT_EQ ((int) peaks.size(), processor->peakCaches[2]->columnCount) << row.name;
            // 0.312 is step 12 of the ramp, reached at sample 12 in the first channel and, 7
            // ahead, at sample 5 in the second. The other ramps cannot give it: one starts at 0.5,
            // the other climbs no higher than -0.101.
            EXPECT_FLOAT_EQ (peaks.front().max, 0.3f + 0.001f * 12.0f) << row.name;
        }
    }

    parts().voice().activeTrack = 0;
}

TEST_F (TrackAudioSwapTest, TwoFullRebuildsInARowLeaveOnlyTheSecondToDraw)
{
    swapIn (6, makeRamp (1, 4800, 0.2f));
    parts().voice().messageThreadQueue.drain();
    processor->peakCaches[6]->setPeaks ({});

    {
        const auto mark = engine().markAudioThread();
        ASSERT_TRUE (parts().jobs().audioSwaps.requestFullPeaksRebuildForTrackAsync (6));
    }

    swapIn (6, makeRamp (1, 4800, 0.7f));
    {
        const auto mark = engine().markAudioThread();
        ASSERT_TRUE (parts().jobs().audioSwaps.requestFullPeaksRebuildForTrackAsync (6));
    }

    parts().voice().messageThreadQueue.drain();
    const auto peaks = processor->peakCaches[6]->copyPeaks();
    // The two ramps do not overlap: the first stops at 0.699 and the second starts at 0.7, so
    // peaks of the first audio cannot match. Both sides are computed from the same samples, hence
    // the exact comparison.
    const auto expected = computeWaveformPeaks (makeRamp (1, 4800, 0.7f), processor->peakCaches[6]->columnCount);
    ASSERT_EQ (peaks.size(), expected.size());
    EXPECT_EQ (peaks.front().max, expected.front().max);
}

TEST_F (TrackAudioSwapTest, ThePlayheadOfAnEmptyTrackIsAtTheStart)
{
    parts().voice().activeTrack = 7;
    parts().block().waveformPositions[7].playhead = 0.5f;

    {
        const auto mark = engine().markAudioThread();
        juce::AudioBuffer<float> none;
        // An empty track has no length to divide by, so the call below stores sample 1200 as it is
        // but draws the playhead at 0, replacing the 0.5 set above. Once the track has 4800
        // samples, the same call gives 1200 / 4800 = 0.25.
        parts().jobs().audioSwaps.swapTrackAudio (7, none);
        parts().setActiveTrackPlayhead (1200);
    }

    EXPECT_EQ (track (7).playhead.load(), 1200);
    EXPECT_EQ (parts().block().waveformPositions[7].playhead.load(), 0.0f);

    swapIn (7, makeRamp (1, 4800, 0.0f));
    {
        const auto mark = engine().markAudioThread();
        parts().setActiveTrackPlayhead (1200);
    }

    EXPECT_FLOAT_EQ (parts().block().waveformPositions[7].playhead.load(), 0.25f);
    parts().voice().activeTrack = 0;
}

//==============================================================================
TEST (TrackModelMirror, PositionsTurnRoundWithTheAudio)
{
    Model::SavedChops saved;
    saved.count = 2;
    saved.chops[0].startPercent = 10.0;
    saved.chops[0].endPercent = 30.0;
    saved.chops[1].startPercent = 0.0;
    saved.chops[1].endPercent = 100.0;

    auto mirrored = saved;
    // A chop's ends change places: the new start is 100 minus the old end, the new end 100 minus
    // the old start. So 10 to 30 becomes 70 to 90, and a chop over the whole track stays as it is.
    TrackAudioSwaps::mirrorSavedChops (mirrored);
    EXPECT_EQ (mirrored.chops[0].startPercent, 70.0);
    EXPECT_EQ (mirrored.chops[0].endPercent, 90.0);
    EXPECT_EQ (mirrored.chops[1].startPercent, 0.0);
    EXPECT_EQ (mirrored.chops[1].endPercent, 100.0);

    TrackAudioSwaps::mirrorSavedChops (mirrored);
    EXPECT_EQ (mirrored.chops[0].startPercent, 10.0) << "mirroring twice gives the chop back";
    EXPECT_EQ (mirrored.chops[0].endPercent, 30.0);

    // A frame keeps its span, limited to 100, and its start becomes 100 - start - span, but not
    // below 0: 10 and 20 give 70, while 90 and 20 would give -10 and so start at 0.
    struct FrameRow { double start, span, expectedStart, expectedSpan; };
    const FrameRow frames[] = {
        { 90.0, 20.0,  0.0, 20.0 },   // ran past the end
        { 10.0, 20.0, 70.0, 20.0 },
        { 50.0, 150.0, 0.0, 100.0 },  // longer than the track
    };

    Model::ChopFrames pool;
    pool.count = 3;

    for (size_t i = 0; i < 3; ++i)
    {
        pool.frames[i].startPercent = frames[i].start;
        pool.frames[i].spanPercent = frames[i].span;
    }

    TrackAudioSwaps::mirrorChopFrames (pool);

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (pool.frames[i].startPercent, frames[i].expectedStart) << "frame " << i;
        EXPECT_EQ (pool.frames[i].spanPercent, frames[i].expectedSpan) << "frame " << i;
    }
}

TEST (TrackModelMirror, ChopPointsAreMirroredAndSortedOnlyFromAFinishedAnalysis)
{
    auto makePoints = [] (bool analysed)
    {
        Model::ChopPoints points;
        points.analysisValid = analysed;

        // The unused entries (position 0) sort first; the three points last.
        const double positions[] = { 10.0, 50.0, 90.0 };
        const int priorities[] = { 3, 1, 2 };

        for (size_t i = 0; i < 3; ++i)
        {
            // 61 + i fills the last three of the 64 entries. Mirroring turns the unused zeros into
            // 100, so sorting has to bring these three to the front.
            auto& point = points.points[61 + i];
            point.positionPercent = point.originalPositionPercent = positions[i];
            point.priority = priorities[i];
        }

        points.stemCombos[1].mask = 3;
        points.stemCombos[1].spaceyRanking[63].positionPercent = 25.0;
        points.stemTransientRankings[2][63].positionPercent = 25.0;   // not valid: left alone
        return points;
    };

    auto points = makePoints (true);
    TrackAudioSwaps::mirrorChopPoints (points, true);

    EXPECT_TRUE (points.mirroredForReverse);
    const double expectedPositions[] = { 10.0, 50.0, 90.0 };
    // A priority travels with its point: the one at 90 with priority 2 is now at 10 and comes
    // first, and the one at 10 with priority 3 is now at 90.
    const int expectedPriorities[] = { 2, 1, 3 };

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (points.points[i].positionPercent, expectedPositions[i]) << "point " << i;
        EXPECT_EQ (points.points[i].originalPositionPercent, expectedPositions[i]) << "point " << i;
        EXPECT_EQ (points.points[i].priority, expectedPriorities[i]) << "point " << i;
    }

    EXPECT_EQ (points.points[63].positionPercent, 100.0) << "unused entries are mirrored too";
    EXPECT_EQ (points.stemCombos[1].spaceyRanking[0].positionPercent, 75.0);
    EXPECT_EQ (points.stemTransientRankings[2][63].positionPercent, 25.0);

    auto unanalysed = makePoints (false);
    // Without a finished analysis just the flag changes; the positions keep their values and their
    // places.
    TrackAudioSwaps::mirrorChopPoints (unanalysed, true);
    EXPECT_TRUE (unanalysed.mirroredForReverse);
    EXPECT_EQ (unanalysed.points[61].positionPercent, 10.0);
}

TEST (TrackModelMirror, APositionThatIsNotANumberSortsLast)
{
    Model::ChopPoints points;
    points.analysisValid = true;

    // Every third index from 0 to 63 gets a NaN, 22 in all, which leaves 42 numbers to sort. NaN
    // compares false both ways, so a plain less-than would break the ordering a sort relies on,
    // and 100 minus NaN is still NaN.
    for (size_t i = 0; i < points.points.size(); ++i)
        points.points[i].positionPercent = i % 3 == 0 ? std::numeric_limits<double>::quiet_NaN() : (double) i;

    TrackAudioSwaps::mirrorChopPoints (points, false);

    size_t firstNan = 0;

    while (firstNan < points.points.size() && ! std::isnan (points.points[firstNan].positionPercent))
        ++firstNan;

    EXPECT_EQ (firstNan, 64u - 22u);

    for (size_t i = 1; i < firstNan; ++i)
        EXPECT_LE (points.points[i - 1].positionPercent, points.points[i].positionPercent);

    for (size_t i = firstNan; i < points.points.size(); ++i)
        EXPECT_TRUE (std::isnan (points.points[i].positionPercent)) << i;
}

TEST_F (TrackAudioSwapTest, MirroringATrackRepublishesItsModel)
{
    auto& record = processor->tracks[3];
    Model::ChopFrames none;
    // Stored before the revisions are read, so the baseline already includes whatever this store
    // does to it.
    record.chopFrames.store (none);

    const auto savedRevision = record.savedChops.get().revision;
    const auto pointsRevision = record.chopPoints.get().revision;
    const auto framesRevision = record.chopFrames.get().revision;
    int refreshes = 0;
    // Both hooks are replaced by recorders, which show that one mirroring refreshes the saved
    // state once and withdraws the analyses of track 3 alone.
    parts().jobs().audioSwaps.refreshSerializedInternalState = [&refreshes] { ++refreshes; };
    std::vector<int> withdrawn;
    parts().jobs().audioSwaps.withdrawStemChopAnalyses = [&withdrawn] (int t) { withdrawn.push_back (t); };

    parts().jobs().audioSwaps.mirrorTrackModelForReverse (3, true);

    EXPECT_EQ (record.savedChops.get().revision, savedRevision + 1) << "published even with no saved chop";
    EXPECT_EQ (record.chopPoints.get().revision, pointsRevision + 1);
    EXPECT_TRUE (record.chopPoints.get().mirroredForReverse);
    EXPECT_EQ (record.chopFrames.get().revision, framesRevision) << "an empty frame pool is left alone";
    EXPECT_EQ (refreshes, 1);
    EXPECT_EQ (withdrawn, std::vector<int> { 3 });
}

//==============================================================================

TEST_F (TrackAudioSwapTest, ClearingAStemCacheRecordDeletesOnlyATrackFolderInsideTheRoot)
{
    processor->sessionNumber = 12345;
    const auto root = processor->getSessionChildFile (ApplicationPaths::getStemsFolderName());
    ImportTestFiles::TemporaryFolder outside;
    const auto victim = outside.file ("victim");

    // deleted speaks of the folder on disk; the record is emptied and the host told in every row,
    // even when the path is refused. A link named like a track folder is removed as a link, and
    // what it points to stays.
    struct Row
    {
        const char* name;
        std::function<juce::String()> makeFolder;   // the record's folder path
        bool deleted;
    };

    const Row rows[] = {
        { "track folder", [&] { auto f = root.getChildFile ("Track 1 abc"); f.createDirectory(); f.getChildFile ("Vocals.wav").replaceWithText ("x"); return f.getFullPathName(); }, true },
        { "link to a folder outside", [&] { root.createDirectory(); const auto link = root.getChildFile ("Track 2");
                                            victim.createSymbolicLink (link, true); return link.getFullPathName(); }, true },
        { "climbs out with ..", [&] { root.getChildFile ("Track 3").createDirectory();
                                      return root.getFullPathName() + "/Track 3/../../../" + victim.getFileName(); }, false },
        { "other letter case", [&] { auto f = root.getChildFile ("track 4"); f.createDirectory(); return f.getFullPathName(); }, false },
        { "outside the root", [&] { auto f = outside.file ("Track 5"); f.createDirectory(); return f.getFullPathName(); }, false },
        { "no folder", [] { return juce::String(); }, false },
    };

    HostNotifications host;
    processor->addListener (&host);
    for (const auto& row : rows)
    {
        // Made anew for each row, so damage done by one row does not carry over into the next.
        victim.createDirectory();
        victim.getChildFile ("keep.txt").replaceWithText ("keep");
        const auto path = row.makeFolder();
        // Noted before clearing, since afterwards a deleted folder looks the same as one that was
        // never there. The second test also counts a link whose target is missing.
        const auto existed = juce::File (path).exists() || juce::File (path).isSymbolicLink();

        auto& record = processor->stemCacheTable[1];
        record.stemsSaved = true;
        record.folderPath = path;
        record.identityKey = "key";
        record.OriginalFile.numSamples = 100;
        record.OriginalFile.sampleRate = 48000.0;
        record.VocalsFile.peakScale = 0.5f;

        const auto hostBefore = host.count;
        parts().jobs().audioSwaps.clearStemCacheRecord (1);

        EXPECT_TRUE (processor->stemCacheTable[1].isEmpty()) << row.name;
        EXPECT_EQ (host.count, hostBefore + 1) << row.name << ": told once, which refreshes the saved state";
        EXPECT_TRUE (victim.getChildFile ("keep.txt").existsAsFile()) << row.name << ": nothing outside the root goes";

        if (path.isNotEmpty())
        {
            const juce::File folder (path);
            EXPECT_EQ (existed && ! folder.exists() && ! folder.isSymbolicLink(), row.deleted) << row.name;
        }
    }

    processor->removeListener (&host);

    // The last track folder gone leaves no empty root behind; a root with other entries stays.
    EXPECT_TRUE (root.isDirectory()) << "track 3 and 4 are still there";
    // The rows above already removed Track 1 and the Track 2 link. With the two refused folders
    // deleted by hand, Track 9 is the last entry, so clearing its record takes the folder and then
    // the empty root.
    root.getChildFile ("Track 3").deleteFile();
    root.getChildFile ("track 4").deleteFile();
    const auto last = root.getChildFile ("Track 9");
    last.createDirectory();
    processor->stemCacheTable[1].folderPath = last.getFullPathName();
    parts().jobs().audioSwaps.clearStemCacheRecord (1);
    EXPECT_FALSE (root.exists());
}

// A path counts when it is exactly the root, one slash and one track folder name. It is handed
// over as text, because building a juce::File tidies it, for example by dropping a trailing slash,
// and would hide the difference. The Stems.nosyncX row shows that beginning with the root's text
// is not enough: a separator has to follow.
TEST (StemCacheFolders, OnlyPathsThatNeedNoNormalisingCount)
{
    const juce::File root ("/data/Session 1/Stems.nosync");

    struct Row { const char* path; bool ok; };
    const Row rows[] = {
        { "/data/Session 1/Stems.nosync/Track 1",          true },
        { "/data/Session 1/Stems.nosync/Track 1/",         false },
        { "/data/Session 1/Stems.nosync//Track 1",         false },
        { "/data/Session 1/Stems.nosync/./Track 1",        false },
        { "/data/Session 1/Stems.nosync/Track 1/sub",      false },
        { "/data/Session 1/Stems.nosync/Track 1/..",       false },
        { "/data/Session 1/Stems.nosync/TRACK 1",          false },
        { "/data/Session 1/Stems.nosyncX/Track 1",         false },
        { "/data/Session 1/Stems.nosync",                  false },
        { "",                                              false },
    };

    for (const auto& row : rows)
        EXPECT_EQ (StemCacheFolders::isTrackFolderPath (row.path, root), row.ok) << row.path;

    // A root that names no file accepts nothing, even a path that looks like a direct child of it.
    EXPECT_FALSE (StemCacheFolders::isTrackFolderPath ("/Track 1", juce::File()));
}
