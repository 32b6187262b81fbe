/*
 * Boots a whole PluginProcessor for each test and checks the state it starts with, the reset of a
 * track, the clamping of track numbers and the passing on of the last imported file. Where a value
 * has a mailbox, the tests read it with get() as the owner and with take() as the audio thread
 * does.
 */
#include "processor/PluginProcessor.h"
#include "support/JucePrinters.h"
#include "support/ScopedTestEnvironment.h"

#include "DefaultsTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class ProcessorModelTest : public ::testing::Test
{
protected:
    // Members are built in this order and destroyed in reverse, so home is in place before the
    // processor is constructed and lasts until it is gone. Swapping the two lines would break
    // that.
    ScopedTemporaryHome home;
    std::unique_ptr<PluginProcessor> processor = std::make_unique<PluginProcessor>();
};

}

TEST_F (ProcessorModelTest, AfterBootTheSessionHoldsTheResetDefaults)
{
    auto& p = *processor;
    // A reference to the owner's value, not a copy; the take() calls further down do not store and
    // leave it as it is.
    const auto& drums = p.drumMachine.get();

    // Some rows differ from plain construction and show that the reset ran: the drum revision is 1
    // instead of 0 after one store, and the stop key is the spacebar instead of 0.
    const std::vector<Default> rows {
        field ("isPresetDirty", p.isPresetDirty.load(), false),
        field ("playbackMode", p.playbackMode.load(), 1),
        field ("disableGainReduction", p.disableGainReduction.load(), false),
        field ("disableLimiter", p.disableLimiter.load(), false),
        field ("chopFadeOutSeconds", p.samplerEngineConfig.chopFadeOutSeconds.load(), 0.005f),
        field ("declickFadeSeconds", p.samplerEngineConfig.declickFadeSeconds.load(), 0.015f),
        field ("click volume", p.clickTrack.volume.load(), 0.6f),
        field ("click bpm", p.clickTrack.bpm.load(), 120.0f),
        field ("activePage", p.activePage.load(), 1),
        field ("force MIDI hold", p.performanceForceMidiHold.isEnabled.load(), true),
        field ("play with DAW", p.performancePlayWithDaw.isEnabled.load(), false),
        field ("stop key outside REAPER", p.stopKey.key.load(), (int) Model::StopKey::spacebar),
        field ("sessionNumber", p.sessionNumber.load(), 0),
        field ("drum entries", (int) drums.entries.size(), 21),
        field ("drum active index", drums.activeIndex, 1),
        field ("drum step count", drums.stepCount, 16),
        field ("drum metronome", drums.isMetronome, false),
        field ("drum revision", drums.revision, 1),
    };

    expectDefaults (rows);

    EXPECT_EQ (p.presetName.get(), "Default Preset");
    EXPECT_EQ (p.reelTitle.get(), "Song Name");
    EXPECT_TRUE (p.producerTag.get().isEmpty());

    for (const auto& record : p.stemCacheTable)
        EXPECT_TRUE (record.isEmpty());

    for (const auto& binding : p.midiMapping.take().bindings)
    {
        EXPECT_EQ (binding.source, MidiBinding::unbound);
        EXPECT_EQ (binding.cc, -1);
    }

    // The audio thread's first take finds the reset's values.
    EXPECT_EQ (p.drumMachine.take().entries.size(), 21u);
    // Entry 1 is the active one, so the reader must get the pattern that belongs to the selection
    // and not an empty grid.
    EXPECT_EQ (p.drumMachine.take().pattern, getDrumPresetPattern (drums.entries[1]));
    EXPECT_TRUE (p.lastImportedFile.take().getFilePath().isEmpty());
}

TEST_F (ProcessorModelTest, ResettingATrackRestoresItsDefaultsThroughItsStores)
{
    auto& track = processor->getTrack (4);
    // These values all differ from the defaults, so a field that the reset forgets is noticed.
    track.speed.speedSemitone = 3.0f;
    track.chopCount.chopCount = 40;
    track.triggerMode.mode = Model::TrackTriggerMode::shot;
    track.reverb.ReverbType = 3;
    track.storeDisplayName ({ "Loop" });
    track.lastImportPath.set ("/music/loop.wav");

    Model::SavedChops pool;
    pool.count = 4;
    track.savedChops.store (pool);
    // Read after the store above and before the reset, so that the difference counts the reset's
    // own stores.
    const auto revisionBefore = track.savedChops.get().revision;

    track.resetToDefaults();

    EXPECT_EQ (track.speed.speedSemitone.load(), 0.0f);
    EXPECT_EQ (track.chopCount.chopCount.load(), 12);
    EXPECT_EQ (track.triggerMode.mode.load(), (int) Model::TrackTriggerMode::hybrid);
    EXPECT_EQ (track.reverb.ReverbType.load(), 1);
    EXPECT_TRUE (track.getDisplayName().displayName.isEmpty());
    EXPECT_TRUE (track.lastImportPath.get().isEmpty());
    // The reset has to go through store() once. Writing the defaults in place would leave the
    // revision unchanged, and a reader would keep the old pool of 4 chops.
    EXPECT_EQ (track.savedChops.get().revision, revisionBefore + 1);
    EXPECT_EQ (track.savedChops.take().count, 0);
    EXPECT_EQ (track.savedChops.take().revision, revisionBefore + 1);
}

// The valid numbers are 0 to 8. Both ends, the first number past the end (9 becomes 8) and numbers
// far outside are tried.
TEST_F (ProcessorModelTest, TrackNumbersAreClampedIntoTheNineTracks)
{
    struct Case { int given; int addressed; };

    for (const auto& c : std::vector<Case> { { 12, 8 }, { -3, 0 }, { 0, 0 }, { 8, 8 }, { 5, 5 }, { 9, 8 } })
    {
        EXPECT_EQ (PluginProcessor::clampTrack (c.given), c.addressed) << c.given;
        // Comparing addresses proves that getTrack returns the record itself and not a copy or
        // another track with equal contents.
        EXPECT_EQ (&processor->getTrack (c.given), &processor->tracks[(size_t) c.addressed]) << c.given;
    }
}

TEST_F (ProcessorModelTest, TheLastImportedFileReachesTheReportWhole)
{
    LastImportedFile file;
    file.set ("Break.wav", "/music/Break.wav");
    processor->lastImportedFile.store (file);

    // One store followed by one take must carry both texts, as they travel together in a single
    // value.
    const auto& seen = processor->lastImportedFile.take();

    EXPECT_EQ (seen.getFileName(), "Break.wav");
    EXPECT_EQ (seen.getFilePath(), "/music/Break.wav");
}
