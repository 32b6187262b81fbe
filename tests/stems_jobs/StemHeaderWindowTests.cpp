// A producer separates a track from the track header in a real window: the real stem helper, the
// real inference runtime and the band-split model, installed in a private product folder.

#include "StemHelperInstallation.h"

#include "support/ReviewSheet.h"
#include "support/StandaloneEditorWindowTest.h"

#include "core/ApplicationPaths.h"
#include "platform/linux/PlatformFolders.h"
#include "stems/StemCacheWriteThread.h"
#include "ui/header/ProgressPill.h"
#include "ui/header/TrackHeaderSection.h"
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

        return stemStatus() == JobFlags::stemsDone && EngineParts (*processor->engine).tracks[0].stemPlaybackMode == 4;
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
