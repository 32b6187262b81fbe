// A producer separates a track from the track header in a real window: the real stem helper, the
// real inference runtime and the band-split model, installed in a private product folder; and what
// the header's stem texts show in the information bar.

#include "StemHelperInstallation.h"

#include "support/ReviewSheet.h"
#include "support/StandaloneEditorWindowTest.h"

#include "core/ApplicationPaths.h"
#include "core/StemComponents.h"
#include "platform/linux/PlatformFolders.h"
#include "stems/StemCacheWriteThread.h"
#include "stems/StemHelperFailure.h"
#include "ui/header/ProgressPill.h"
#include "ui/header/StemStatusText.h"
#include "ui/header/TrackHeaderSection.h"
#include "ui/header/TrackStemState.h"
#include "ui/shell/Infobar.h"
#include "ui/widgets/TavikControlButton.h"
#include "support/EngineParts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class StemHeaderWindowTest : public StandaloneEditorWindowTest
{
protected:
    void SetUp() override
    {
        // The plug-in finds the stem components when it starts: the private installation first.
        PlatformFolders::setProductFolderOverrideForTests (installation.folder.file ({}));
        processor = std::make_unique<PluginProcessor>();
        StandaloneEditorWindowTest::SetUp();
    }

    void TearDown() override
    {
        StandaloneEditorWindowTest::TearDown();
        PlatformFolders::setProductFolderOverrideForTests ({});
    }

    TrackHeaderSection& header() { return screen->getTrackHeader(); }

    // Track A's page in the window, with the two tones imported and chopped.
    void openTrackAWithTones()
    {
        showInWindow (*editor);
        processor->startupWindowOpen = false;
        processor->projects.cardRequested = false;
        processor->activePage = 1;

        const auto file = folder.file ("Tones.wav");
        ASSERT_TRUE (ImportTestFiles::writeWav (file, StemTones::make(), 44100.0, 24));
        ASSERT_TRUE (processor->engine->queueHandleFileDialogImport (file.getFullPathName(), 0, false));
        ASSERT_TRUE (runUntil ([&] { return trackChopped (0); }));
        ASSERT_TRUE (settleUntil ([&] { return header().getStemButton (2).isShowing(); }, 3000));
    }

    // What the processor renders while key 60 plays track A's first chop (3,000 frames of its 32),
    // measured over the chop's middle: the low and the high tone's levels.
    std::pair<double, double> renderedLevels()
    {
        for (int i = 0; i < 40; ++i)
            runBlock();

        std::vector<float> output;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);

        while (output.size() < 4096)
        {
            runBlock();
            midi.clear();
            output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
        }

        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        runBlock();
        midi.clear();

        constexpr int start = 500, count = 2000;
        return { StemTones::level (output.data() + start, count, sessionRate, StemTones::lowTone),
                 StemTones::level (output.data() + start, count, sessionRate, StemTones::highTone) };
    }

    int stemStatus() { return processor->jobs.stemSeparationStatus[0].load(); }
    juce::String hintText() { return editor->getContext().hint().get(); }

    // Waits as long as a separation may take (StemHelperInstallation).
    bool runUntil (const std::function<bool()>& condition)
    {
        return stepUntil ([this] { runBlock(); }, condition, StemHelperInstallation::separationWaitSteps);
    }

    StemHelperInstallation installation;
};
}

TEST_F (StemHeaderWindowTest, AClickOnBassSeparatesTheTrackShowsItsProgressAndThenPlaysTheBass)
{
    ASSERT_TRUE (processor->stemEngineAvailable.load()) << "the private installation is not found";
    openTrackAWithTones();
    auto& bass = header().getStemButton (2);   // VOCALS, DRUMS, BASS, OTHER
    auto& pill = header().getPill();
    ASSERT_EQ (bass.getButtonText(), "BASS");
    EXPECT_FALSE (pill.isVisible());

    ReviewSheet sheet ("stems-header-window");
    settle (200);   // the header's tick shows the imported file's name
    sheet.add ("track A before the separation", header());

    click (bass, bass.getLocalBounds().getCentre());

    // The pill takes the stem buttons' place and fills while the helper separates; the hint under
    // the pointer (the pill came under it) tells the same progress.
    bool sawProgress = false, pictured = false;
    int hintsAgreeing = 0;
    ASSERT_TRUE (runUntil ([&]
    {
        if (pill.isShowing() && pill.percent > 0 && pill.percent < 100)
        {
            sawProgress = true;
            EXPECT_EQ (pill.text, "SEPARATING " + juce::String (pill.percent) + "%");
            EXPECT_FALSE (bass.isVisible());

            if (const auto hint = hintText(); hint.contains ("% done"))
            {
                EXPECT_TRUE (hint.contains (", " + juce::String (pill.percent) + "% done")) << hint << " under a pill of " << pill.percent;
                ++hintsAgreeing;
            }

            if (! pictured && pill.percent >= 25)
            {
                pictured = true;
                sheet.add ("separating: the pill over the stem buttons", header());
            }
        }

        return stemStatus() == JobFlags::stemsDone && EngineParts (*processor->engine).voice().tracks[0].stemPlaybackMode == 4;
    })) << "status " << stemStatus();
    EXPECT_TRUE (sawProgress) << "the pill never showed the separation's progress";
    EXPECT_GT (hintsAgreeing, 0) << "the hint never told the progress";
    EXPECT_EQ (processor->tracks[0].stemMode.stemMode.load(), 4);

    // The stem buttons are back, BASS lit.
    ASSERT_TRUE (settleUntil ([&] { return ! pill.isVisible() && bass.isShowing() && bass.filled; }, 3000));
    sheet.add ("the bass stem plays: BASS lit", header());
    sheet.add ("the screen with the bass stem playing", *screen);
    sheet.write();

    // What the processor renders is the low tone alone, the high one at least 40 dB down.
    ASSERT_TRUE (runUntil ([&] { return ! processor->jobs.chopAnalysisRunning.load(); }));
    const auto [low, high] = renderedLevels();
    EXPECT_GT (low, 0.1);
    EXPECT_LT (20.0 * std::log10 (high / low), -40.0) << "low " << low << ", high " << high;
}

TEST_F (StemHeaderWindowTest, AFailedSeparationSaysWhyOnThePillUntilItIsPutAway)
{
    installation.installModel ("three_sources");   // a model the separation cannot use
    openTrackAWithTones();
    auto& bass = header().getStemButton (2);
    auto& pill = header().getPill();

    ReviewSheet sheet ("stems-header-failed");
    click (bass, bass.getLocalBounds().getCentre());

    // The pill stays, empty, with the trouble in words; the hint under the pointer says more.
    ASSERT_TRUE (runUntil ([&] { return stemStatus() == JobFlags::stemsFailed; })) << "status " << stemStatus();
    ASSERT_TRUE (settleUntil ([&] { return pill.isShowing() && pill.text == "FAILED: WRONG MODEL"; }, 3000)) << pill.text;
    EXPECT_EQ (pill.percent, 0);
    EXPECT_FALSE (bass.isVisible());
    ASSERT_TRUE (settleUntil ([&] { return hintText().startsWith ("Separation failed: the model in "); }, 3000)) << hintText();
    EXPECT_TRUE (hintText().contains ("it has 3 sources where 4 are needed")) << hintText();
    sheet.add ("failed: the pill names the trouble", header());

    // A click puts it away: the stem buttons are back to try again.
    click (pill, pill.getLocalBounds().getCentre());
    ASSERT_TRUE (settleUntil ([&] { return ! pill.isVisible() && bass.isShowing(); }, 3000));
    sheet.add ("put away: the stem buttons again", header());
    sheet.write();

    // Whole again, a click on another stem separates.
    installation.installModel ("band_split_short");
    auto& other = header().getStemButton (3);
    click (other, other.getLocalBounds().getCentre());
    EXPECT_TRUE (runUntil ([&] { return stemStatus() == JobFlags::stemsDone; })) << "status " << stemStatus();
}

// A link planted at the track's folder in the stem cache: the bass plays from memory, and the hint
// over the bass says that its stems were not saved and why.
TEST_F (StemHeaderWindowTest, LinkAtTheTracksCacheFolderLeavesTheStemsPlayingAndTheHintSaysWhy)
{
    openTrackAWithTones();
    const auto session = ApplicationPaths::getOrCreateSessionFolder (*processor);
    const auto root = session.getChildFile (ApplicationPaths::getStemsFolderName());
    const auto elsewhere = folder.file ("Elsewhere");
    ASSERT_TRUE (root.createDirectory() && elsewhere.createDirectory());
    ASSERT_TRUE (elsewhere.createSymbolicLink (root.getChildFile (makeStemTrackFolderName (0, processor->tracks[0].displayName.get(),
                                                                                            processor->tracks[0].lastImportPath.get())), true));

    auto& bass = header().getStemButton (2);
    click (bass, bass.getLocalBounds().getCentre());
    ASSERT_TRUE (runUntil ([&] { return stemStatus() == JobFlags::stemsDone && processor->jobs.stemCacheWriteFailures[0].get().isNotEmpty(); }))
        << "status " << stemStatus();

    ReviewSheet sheet ("stems-header-cache-not-saved");
    movePointer (bass, bass.getLocalBounds().getCentre().translated (1, 0));
    ASSERT_TRUE (settleUntil ([&] { return hintText().endsWith ("Not saved in the stem cache: the track's folder in the stem cache is a link."); }, 3000))
        << hintText();
    EXPECT_FALSE (processor->stemCacheTable[0].stemsSaved);
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "nothing written through the link";
    settle (300);   // the information bar shows the hint at its next refresh
    sheet.add ("the bass plays; its stems could not be saved", *editor);
    sheet.write();
}

// A restored session whose track chose the bass but whose stems were never cached: the pill says so
// in place of the stem buttons, and the bass is not lit while the full mix plays; put away, a click
// on the bass separates the track.
TEST_F (StemHeaderWindowTest, ARestoredTrackWithoutCachedStemsSaysSoOnThePillAndItsStemSeparates)
{
    openTrackAWithTones();
    auto& bass = header().getStemButton (2);
    auto& pill = header().getPill();

    // The bass chosen and nothing separated; the session saved, and restored as a fresh instance
    // takes its first state (every track's audio read again), into the same window.
    processor->tracks[0].stemMode.stemMode = 4;
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    processor->importStatus.autoReimportOnRestore = true;
    processor->setStateInformation (state.getData(), (int) state.getSize());

    ASSERT_TRUE (runUntil ([&]
    {
        return trackChopped (0) && stemStatus() == JobFlags::stemsFailed
            && processor->jobs.stemFailures[0].get().kind == StemFailure::Kind::notInCache;
    })) << "status " << stemStatus();
    EXPECT_FALSE (processor->jobs.stemsRequested[0].load());
    EXPECT_EQ (EngineParts (*processor->engine).voice().tracks[0].stemPlaybackMode, 0) << "the full mix plays";

    ReviewSheet sheet ("stems-header-not-in-cache");
    ASSERT_TRUE (settleUntil ([&] { return pill.isShowing() && pill.text == "STEMS NOT IN CACHE"; }, 3000)) << pill.text;
    EXPECT_FALSE (bass.isVisible());
    movePointer (pill, pill.getLocalBounds().getCentre());
    ASSERT_TRUE (settleUntil ([&] { return hintText().startsWith ("This track's stems are not in the session's stem cache"); }, 3000))
        << hintText();
    sheet.add ("restored without cached stems: the pill says so", header());

    if (auto* bar = dynamic_cast<Infobar*> (editor->getRootView().getInformationBar()))
    {
        bar->refresh();
        sheet.add ("its hint in the information bar", *bar);
    }

    // Put away: the buttons again, the bass chosen but not lit, since the full mix plays.
    click (pill, pill.getLocalBounds().getCentre());
    ASSERT_TRUE (settleUntil ([&] { return ! pill.isVisible() && bass.isShowing(); }, 3000));
    EXPECT_FALSE (bass.filled);
    sheet.add ("put away: the bass not lit", header());

    // A click on the bass separates the track and plays the bass.
    click (bass, bass.getLocalBounds().getCentre());
    ASSERT_TRUE (runUntil ([&] { return stemStatus() == JobFlags::stemsDone && EngineParts (*processor->engine).voice().tracks[0].stemPlaybackMode == 4; }))
        << "status " << stemStatus();
    EXPECT_TRUE (processor->jobs.stemsRequested[0].load());
    EXPECT_EQ (processor->tracks[0].stemMode.stemMode.load(), 4);
    ASSERT_TRUE (settleUntil ([&] { return ! pill.isVisible() && bass.isShowing() && bass.filled; }, 3000));
    sheet.add ("separated: BASS lit", header());
    sheet.write();
}

// A session restored while the model is missing: the bass it chose is not lit and no hint says
// it plays while the full mix plays; with the model back, one click on the bass loads it from the
// stem cache (no helper starts) and lights it.
TEST_F (StemHeaderWindowTest, RestoreUnlitWithTheModelMissingThenOneClickLoadsFromTheCache)
{
    openTrackAWithTones();
    auto& bass = header().getStemButton (2);
    click (bass, bass.getLocalBounds().getCentre());
    ASSERT_TRUE (runUntil ([&]
    {
        return stemStatus() == JobFlags::stemsDone && processor->stemCacheTable[0].stemsSaved && ! processor->jobs.stemCacheWriteRunning.load();
    })) << "status " << stemStatus();
    juce::MemoryBlock state;
    processor->getStateInformation (state);

    // The model goes; the session is restored into the same window.
    for (auto extension : { "xml", "bin" })
        installation.ml.getChildFile (juce::String ("htdemucs_fwd.") + extension).deleteFile();

    StemComponents::refresh (*processor);
    processor->importStatus.autoReimportOnRestore = true;
    processor->setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (runUntil ([&] { return trackChopped (0) && processor->tracks[0].stemMode.stemMode.load() == 4; }));

    const auto noneLit = [&]
    {
        for (int position = 0; position < 4; ++position)
            if (header().getStemButton (position).filled)
                return false;

        return true;
    };

    ReviewSheet sheet ("stems-header-restore-unlit");
    movePointer (bass, bass.getLocalBounds().getCentre());
    // Without the model the header lights what the engine says plays, published block by block:
    // until the restored track's playback reaches it, the bass that played before may still show.
    ASSERT_TRUE (settleUntil ([&] { return bass.isShowing() && hintText().startsWith ("Stem separation unavailable"); }, 3000)) << hintText();
    EXPECT_TRUE (settleUntil (noneLit, 3000)) << "a stem is lit while the full mix plays";
    EXPECT_EQ (EngineParts (*processor->engine).voice().tracks[0].stemPlaybackMode, 0);
    sheet.add ("restored without the model: nothing lit", header());

    // The model back (the buttons look for it as the pointer comes over them): still nothing lit,
    // and no hint says the bass plays.
    installation.installModel ("band_split_short");
    auto& drums = header().getStemButton (1);
    movePointer (drums, drums.getLocalBounds().getCentre());
    ASSERT_TRUE (settleUntil ([&] { return hintText().isNotEmpty() && ! hintText().startsWith ("Stem separation unavailable"); }, 3000))
        << hintText();
    movePointer (bass, bass.getLocalBounds().getCentre());
    ASSERT_TRUE (settleUntil ([&] { return hintText() == "Split this track and hear just the bass."; }, 3000)) << hintText();
    EXPECT_TRUE (noneLit());
    sheet.add ("the model back: nothing lit yet", header());

    // One click loads the bass from the cache.
    bool helperSeen = false;
    click (bass, bass.getLocalBounds().getCentre());
    ASSERT_TRUE (runUntil ([&]
    {
        helperSeen = helperSeen || helperRuns (installation.helper);
        return stemStatus() == JobFlags::stemsDone && EngineParts (*processor->engine).voice().tracks[0].stemPlaybackMode == 4;
    })) << "status " << stemStatus();
    EXPECT_FALSE (helperSeen) << "the stems were separated again instead of loaded";
    EXPECT_EQ (processor->tracks[0].stemMode.stemMode.load(), 4);
    ASSERT_TRUE (settleUntil ([&] { return bass.isShowing() && bass.filled; }, 3000));
    ASSERT_TRUE (settleUntil ([&] { return hintText().startsWith ("Playing the bass only."); }, 3000)) << hintText();
    sheet.add ("one click: the bass from the cache, lit", header());
    sheet.write();
}

// Two tracks asked at once: track B's separation waits for track A's, and its pill and hint say so
// until its own progress comes.
TEST_F (StemHeaderWindowTest, WaitingForAnotherTracksSeparationSaysSoThenShowsItsProgress)
{
    openTrackAWithTones();
    const auto file = folder.file ("Tones.wav");
    ASSERT_TRUE (processor->engine->queueHandleFileDialogImport (file.getFullPathName(), 1, false));
    ASSERT_TRUE (runUntil ([&] { return trackChopped (1); }));

    // A's bass, then B's at once on B's page.
    auto& bass = header().getStemButton (2);
    auto& pill = header().getPill();
    click (bass, bass.getLocalBounds().getCentre());
    processor->activePage = 2;
    ASSERT_TRUE (settleUntil ([&] { return bass.isShowing(); }, 3000));
    click (bass, bass.getLocalBounds().getCentre());

    ReviewSheet sheet ("stems-header-waiting");
    bool sawWaiting = false, sawHint = false, sawProgressAfter = false;
    ASSERT_TRUE (runUntil ([&]
    {
        if (pill.isShowing() && pill.text == "WAITING")
        {
            if (! sawWaiting)
            {
                EXPECT_EQ (pill.percent, 0);
                movePointer (pill, pill.getLocalBounds().getCentre());
                sheet.add ("track B waits for track A", header());
            }

            sawWaiting = true;
            sawHint = sawHint || hintText().contains ("waiting for track A's separation");
        }

        sawProgressAfter = sawProgressAfter || (sawWaiting && pill.isShowing() && pill.text.startsWith ("SEPARATING ") && pill.percent > 0);
        // A's stems, off its page, leave memory once installed.
        return stemStatus() == JobFlags::stemsReleased && processor->jobs.stemSeparationStatus[1].load() == JobFlags::stemsDone;
    })) << "status " << stemStatus() << ", " << processor->jobs.stemSeparationStatus[1].load();
    sheet.write();

    EXPECT_TRUE (sawWaiting) << "track B's pill never said it waits";
    EXPECT_TRUE (sawHint) << "track B's hint never said what it waits for";
    EXPECT_TRUE (sawProgressAfter) << "track B's own progress never showed after the wait";
}

// Every text the stem buttons and the pill put in the information bar shows whole in the window at
// its default size: each state a track's stems can be in, each trouble in the words the product
// makes of the helper's own (the longest the helper writes), over the installed folders' names.
TEST_F (StemHeaderWindowTest, EveryStemHintAndFailureTextShowsWholeAtTheDefaultSize)
{
    using Kind = StemFailure::Kind;
    using Missing = StemComponents::Missing;
    using StemSeparation::StemHelperExitCode;
    showInWindow (*editor);
    auto* bar = dynamic_cast<Infobar*> (editor->getRootView().getInformationBar());
    ASSERT_NE (bar, nullptr);
    EXPECT_EQ (bar->getWidth(), Infobar::width) << "not the default size";

    const juce::String product = "/opt/tavik-sampler", ml = product + "/ML", openVino = product + "/OpenVINO";
    StemSeparation::StemHelperConfig config;
    config.helperPath = openVino + "/TavikStemSeparation";
    config.openVinoRuntimePath = openVino + "/libopenvino_c.so.2460";
    config.modelXmlPath = ml + "/htdemucs_fwd.xml";
    config.modelBinPath = ml + "/htdemucs_fwd.bin";

    const auto helperSaid = [&] (StemHelperExitCode code, const juce::String& message)
    {
        return StemSeparation::describeStemHelperFailure (config, "the helper reported an error", (int) code, message);
    };
    const auto clientSaw = [&] (const juce::String& lastError) { return StemSeparation::describeStemHelperFailure (config, lastError, -1, {}); };
    const auto readFailure = "ov_core_read_model failed for " + config.modelXmlPath + ": ";

    const StemFailure failures[] = {
        clientSaw ("helper not found at " + config.helperPath),
        clientSaw ("could not start " + config.helperPath),
        clientSaw ("the wait for the helper's turn passed its limit of 30 minutes"),
        clientSaw ("the helper exited during the separation (exit code -1)"),
        clientSaw ("the helper went silent while waiting for its turn"),
        clientSaw ("the helper stopped reading before the audio was shared"),
        helperSaid (StemHelperExitCode::modelLoadFailed, "OpenVINO runtime library not found at " + config.openVinoRuntimePath),
        helperSaid (StemHelperExitCode::modelLoadFailed, "dlopen failed for " + config.openVinoRuntimePath + ": " + config.openVinoRuntimePath
                                                         + ": invalid ELF header"),
        helperSaid (StemHelperExitCode::modelLoadFailed, "unexpected OpenVINO runtime version: 2024.5.0-17288-7975fa5da0c-refs/pull/3856/head"),
        helperSaid (StemHelperExitCode::modelLoadFailed, "Demucs model files missing at " + config.modelXmlPath),
        helperSaid (StemHelperExitCode::modelLoadFailed, readFailure + "htdemucs_fwd.bin holds 84201344 bytes where htdemucs_fwd.xml needs "
                                                         "168402688: it is cut short or belongs to another model"),
        helperSaid (StemHelperExitCode::modelLoadFailed, readFailure + "htdemucs_fwd.xml is not XML"),
        helperSaid (StemHelperExitCode::modelLoadFailed, readFailure + "htdemucs_fwd.xml is not XML (Unmatched tags)"),
        helperSaid (StemHelperExitCode::modelLoadFailed, readFailure + "htdemucs_fwd.xml stops before its end: it is cut short"),
        helperSaid (StemHelperExitCode::modelLoadFailed, readFailure + "htdemucs_fwd.xml is not a model description (its first element is "
                                                         "<playlist>, not <net>)"),
        helperSaid (StemHelperExitCode::modelLoadFailed, "model geometry mismatch: inputs [spectrum 1x4x2048x336, waveform 1x2x343980] outputs "
                                                         "[source_spectra 1x12x2048x336, source_waveforms 1x6x343980]; it has 3 sources where 4 are needed"),
        helperSaid (StemHelperExitCode::modelLoadFailed, "model input port 0 (spectrum) has no fixed shape: the model must be exported with fixed input sizes"),
        helperSaid (StemHelperExitCode::modelLoadFailed, "unexpected model port counts: 3 inputs, 2 outputs"),
        helperSaid (StemHelperExitCode::modelLoadFailed, "ov_core_compile_model failed for CPU at f32: Exception from src/inference/src/cpp/core.cpp:107"),
        helperSaid (StemHelperExitCode::outOfMemory, "out of memory"),
        helperSaid (StemHelperExitCode::separationFailed, "ov_infer_request_infer failed: Exception from src/inference/src/cpp/infer_request.cpp:223"),
        helperSaid (StemHelperExitCode::gateUnusable, "the runtime folder /run/user/1000 belongs to another user"),
        helperSaid (StemHelperExitCode::gateUnusable, "/run/user/1000/tavik-sampler/stem-separation.lock is not a private file of this user"),
        { Kind::notInCache, "this track's stems are not in the session's stem cache", {} },
        { Kind::cacheOfAnotherModel, "another model made this track's cached stems", {} },
        { Kind::cacheRefused, "the cached other instruments stem could not be used: its file ends early: it decodes to 2147483 frames "
                              "of the 2147483647 frames its record says", {} },
        { Kind::cacheRefused, "the track's cached stems could not be used: its folder in the stem cache is a link or not a folder", {} },
        { Kind::other, {}, {} },
    };

    std::vector<TrackStemState> states;
    // What plays: the selection, unless the stems failed to come.
    const auto stateOf = [] (int selection, int status, bool speculative)
    {
        return TrackStemState { selection, status, speculative, status == JobFlags::stemsFailed ? 0 : selection };
    };

    for (const auto& failure : failures)
        for (const auto speculative : { false, true })
        {
            auto state = stateOf (4, JobFlags::stemsFailed, speculative);
            state.failure = failure;
            states.push_back (state);
        }

    const std::pair<Missing, juce::String> missing[] = {
        { Missing::productFolder, product }, { Missing::helper, openVino }, { Missing::runtime, openVino },
        { Missing::modelXml, ml }, { Missing::modelBin, ml }, { Missing::unsupportedSystem, {} }, { Missing::none, {} },
    };
    const juce::String fileOf[] = { {}, {}, {}, "TavikStemSeparation", "libopenvino_c.so.2460", "htdemucs_fwd.xml", "htdemucs_fwd.bin" };

    for (const auto& [which, where] : missing)
    {
        auto state = stateOf (0, TrackStemState::unavailable, false);
        state.missing = { which, fileOf[(size_t) which], where };
        states.push_back (state);
    }

    // Stems that play from memory because their cache could not be written.
    for (const auto* why : { "the disk is full", "the track's folder in the stem cache is a link" })
        for (const auto selection : { 0, 3, 16 + 1 + 2 + 8 })
        {
            auto state = stateOf (selection, JobFlags::stemsDone, false);
            state.cacheNotSaved = why;
            states.push_back (state);
        }

    for (const auto selection : { 0, 1, 3, 16 + 2 + 8, 16 + 1 + 2 + 8 })
        for (const auto status : { (int) JobFlags::stemsNone, (int) JobFlags::stemsRunning, (int) JobFlags::stemsDone,
                                   (int) JobFlags::stemsReleased, (int) JobFlags::stemsTooLong })
            for (const auto speculative : { false, true })
                states.push_back (stateOf (selection, status, speculative));

    ReviewSheet sheet ("stems-hints");
    int texts = 0;
    juce::String longest;

    for (const auto& state : states)
        for (int stem = 0; stem <= 4; ++stem)
        {
            const auto text = StemStatusText::forStem (state, 100, stem);
            ++texts;
            EXPECT_TRUE (bar->showsWhole (text)) << text;
            EXPECT_FALSE (text.contains ("()")) << text;
            EXPECT_FALSE (text.contains ("))")) << text;
            EXPECT_FALSE (text.containsIgnoreCase ("exit code")) << text;

            if (text.length() > longest.length())
                longest = text;
        }

    EXPECT_GT (texts, 300);

    // The longest, as the producer sees it.
    editor->getContext().hint().set (longest);
    bar->refresh();
    EXPECT_EQ (bar->getShownText(), longest);
    sheet.add ("the longest stem text: " + juce::String (longest.length()) + " characters", *bar);
    sheet.write();
}
