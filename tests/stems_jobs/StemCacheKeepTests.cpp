// Which stem caches survive a producer's session, through the processor with the real stem helper,
// runtime and band-split model: a track's cache folder that a saved project or a host's saved
// session names outlives every quit and reopen, and reopening plays the stems from it without the
// helper; a reopened track whose stems were never cached is not separated until asked.

#include "StemProcessorTest.h"

#include "core/ApplicationPaths.h"
#include "state/ProjectCommands.h"
#include "state/ProjectLibrary.h"

namespace
{
class StemCacheKeepTest : public StemProcessorTest
{
protected:
    // The project commands of a standalone processor, as its project card uses them.
    std::unique_ptr<ProjectCommands> makeCommands()
    {
        processor->isStandalone = true;
        auto library = std::make_unique<ProjectLibrary> (ApplicationPaths::getDataRootFolder(), ApplicationPaths::getSessionFolderPrefix());
        return std::make_unique<ProjectCommands> (*processor, *processor, *processor, undo, hintText, std::move (library));
    }

    juce::UndoManager undo;
    HintText hintText;
};
}

TEST_F (StemCacheKeepTest, ASavedProjectKeepsItsStemCacheThroughQuitAndReopen)
{
    importTones();
    ASSERT_TRUE (separateAndWait (4));
    const juce::File cacheFolder (processor->stemCacheTable[0].folderPath);
    ASSERT_TRUE (cacheFolder.isDirectory());
    ASSERT_TRUE (selectAndWait (0));   // back to the full mix

    auto commands = makeCommands();
    commands->currentProjectName = "Kept";
    ASSERT_EQ (commands->saveProject(), "");
    const auto session = processor->sessionNumber.load();

    // Quit; reopen and quit again without touching the stems (nothing in that run asked for them).
    for (const auto* run : { "the run that separated", "a run that only opened the project" })
    {
        commands.reset();
        restart();
        EXPECT_TRUE (cacheFolder.isDirectory()) << "the cache went when " << run << " ended";

        commands = makeCommands();
        commands->requestOpenProject (session);
        ASSERT_TRUE (trackRestored());
    }

    EXPECT_TRUE (bassComesBackWithoutTheHelper());
}

TEST_F (StemCacheKeepTest, AStateTheHostHoldsKeepsItsStemCache)
{
    importTones();
    ASSERT_TRUE (separateAndWait (4));
    const juce::File cacheFolder (processor->stemCacheTable[0].folderPath);
    ASSERT_TRUE (selectAndWait (0));

    // The host saves the session; the plug-in goes, comes back with the state and goes again
    // without touching the stems; no project was ever saved.
    juce::MemoryBlock state;
    processor->getStateInformation (state);

    for (const auto* run : { "the run that separated", "a run that only restored the state" })
    {
        restart();
        EXPECT_TRUE (cacheFolder.isDirectory()) << "the cache went when " << run << " ended";
        processor->setStateInformation (state.getData(), (int) state.getSize());
        ASSERT_TRUE (trackRestored());
    }

    EXPECT_TRUE (bassComesBackWithoutTheHelper());
}

TEST_F (StemCacheKeepTest, AReopenedTrackWhoseStemsWereNeverCachedIsNotSeparatedUntilAsked)
{
    // The separation fails (a model of three sources), the bass stays selected, the host saves.
    installation.installModel ("three_sources");
    importTones();
    processor->tracks[0].stemMode.stemMode = 4;
    engine().getRequests().post ({ EngineRequest::Kind::separateStems, 0 });
    ASSERT_TRUE (runUntil ([&] { return stemStatus() == JobFlags::stemsFailed; }));
    juce::MemoryBlock state;
    processor->getStateInformation (state);

    // With the right model back, the session reopens: the track shows why it has no stems, and
    // the helper never starts.
    installation.installModel ("band_split_short");
    restart();
    processor->setStateInformation (state.getData(), (int) state.getSize());

    bool helperSeen = false;
    ASSERT_TRUE (runUntil ([&]
    {
        helperSeen = helperSeen || helperRuns (installation.helper);
        return stemStatus() == JobFlags::stemsFailed && importIdle();
    })) << "status " << stemStatus();

    for (int b = 0; b < 200; ++b)
    {
        runBlock();
        pumpMessagesFor (1);
        helperSeen = helperSeen || helperRuns (installation.helper);
    }

    EXPECT_FALSE (helperSeen);
    EXPECT_EQ (processor->jobs.stemFailures[0].get().kind, StemFailure::Kind::notInCache);

    // Asked, it separates.
    engine().getRequests().post ({ EngineRequest::Kind::separateStems, 0 });
    EXPECT_TRUE (runUntil ([&] { return stemStatus() == JobFlags::stemsDone && track (0).stemPlaybackMode == 4; }))
        << "status " << stemStatus();
}
