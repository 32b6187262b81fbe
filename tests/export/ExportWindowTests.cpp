/*
 * Drives the export dialog as a producer would, with button clicks and a file name typed into the
 * chooser, then checks the written files with unzip and sox. The fixture opens the editor in a
 * window and points the chooser at its own folder; the test then loads a loop, saves chops, and
 * for each export opens the dialog, sets its boxes and waits for the export's flag to rise and
 * fall. The steps build on each other, since the pool export needs the saved chops and both
 * exports need the imported track.
 */
#include "ExportTestKit.h"

#include "support/GeneratedDrumLoops.h"
#include "support/StandaloneEditorWindowTest.h"

#include "core/SettingsManager.h"
#include "ui/dialogs/TavikFileChooser.h"
#include "ui/export/ExportDialogHost.h"
#include "ui/export/TKExportDialog.h"

#include <gtest/gtest.h>

// A producer's exports through the editor in a real window over a real processor: the pool's
// saved chops as a zip, and a whole track as a WAV file, read back by unzip and sox.
namespace
{
    // The tools as the system's PATH finds them, looked up before a test's home narrows PATH.
    const juce::File unzipTool = PlatformFolders::findExecutableOnPath ("unzip");
    const juce::File soxTool = PlatformFolders::findExecutableOnPath ("sox");

    // Runs the file found at startup; runTool would search PATH again, which the test's home has
    // narrowed by then.
    ExportTestKit::ToolOutput unzip (juce::StringArray arguments) { return ExportTestKit::runProgram (unzipTool, std::move (arguments)); }
    ExportTestKit::ToolOutput sox (juce::StringArray arguments)   { return ExportTestKit::runProgram (soxTool, std::move (arguments)); }

    class ExportWindowTest : public StandaloneEditorWindowTest
    {
    protected:
        void SetUp() override
        {
            // Comes first because it sets up the screen, editor and processor used below. If the
            // assertion after it fails, GoogleTest does not run the test body.
            StandaloneEditorWindowTest::SetUp();
            ASSERT_NE (screen, nullptr);
            showInWindow (*editor);
            processor->startupWindowOpen = false;
            processor->projects.cardRequested = false;
            out.createDirectory();
            // exportAs types a bare file name, so this setting is what makes the files land in
            // out, where the test looks for them.
            SettingsManager::setValue (SettingsKeys::lastExportFolder, out.getFullPathName());
        }

        // A drum loop on track A with three of its chops saved to the pool.
        void loadLoopWithSavedChops()
        {
            const auto loop = GeneratedDrumLoops::make (GeneratedDrumLoops::standardSet()[0], 44100.0);
            const auto file = folder.file ("drums.wav");
            ASSERT_TRUE (ImportTestFiles::writeWav (file, loop.audio, 44100.0, 24));
            // The import is only queued here, so the chops have to be waited for before their
            // positions are read.
            ASSERT_TRUE (processor->engine->queueHandleFileDialogImport (file.getFullPathName(), 0, false));
            ASSERT_TRUE (runUntil ([&] { return trackChopped (0); }));

            auto& commands = editor->getCommands();
            const auto positions = commands.getActiveChopPositions();
            // Chop i runs from position i to position i + 1, so three chops need four positions.
            ASSERT_GE (positions.size(), 4u);

            // Positions are percentages and the pool takes fractions, so 25 is passed as 0.25.
            // Each save has to return the next pool index: 0, 1, 2.
            for (size_t i = 0; i < 3; ++i)
                ASSERT_EQ (commands.pool.saveChopToPool ((float) positions[i] / 100.0f, (float) positions[i + 1] / 100.0f), (int) i);
        }

        // Returns a pointer, so it cannot use the ASSERT macros, which need a void function; the
        // caller checks for null instead.
        TKExportDialog* openDialog()
        {
            processor->dialogs.exportAudio = true;
            auto& host = screen->getExportDialogs();
            runUntil ([&] { settle (5); return host.getExportDialog() != nullptr && host.getExportDialog()->isShowing(); });
            return host.getExportDialog();
        }

        // Export, then the chooser's Save with the given name; the export then runs to its end
        // (the processor's blocks keep running, as a host's would).
        void exportAs (TKExportDialog& dialog, const juce::String& name)
        {
            auto& host = screen->getExportDialogs();
            // triggerClick only posts the click, so the chooser appears once messages have been
            // handled, which the next wait allows for.
            dialog.exportButton->triggerClick();
            ASSERT_TRUE (runUntil ([&] { settle (5); return host.getExportChooser() != nullptr && host.getExportChooser()->findBox() != nullptr; }));

            auto* box = host.getExportChooser()->findBox();
            // Relies on the browser being the first child of the box's content; with another
            // layout the cast gives null and the assertion stops the helper.
            auto* browser = dynamic_cast<juce::FileBrowserComponent*> (box->getContentComponent()->getChildComponent (0));
            ASSERT_NE (browser, nullptr);
            browser->setFileName (name);

            // The button is found by its translated text, so the search holds in whatever language
            // the editor is showing.
            for (auto* child : box->getContentComponent()->getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == TRANS ("Save"))
                    button->triggerClick();

            // The rise has to be seen first: the flag is also down before the export begins, so
            // waiting for the fall alone could pass at once.
            ASSERT_TRUE (runUntil ([&] { settle (2); return processor->jobs.exportRunning.load(); })) << "the export starts";
            ASSERT_TRUE (runUntil ([&] { settle (2); return ! processor->jobs.exportRunning.load(); })) << "and ends";
        }

        // Built from the base fixture's home, which is constructed before this member.
        juce::File out { home.getHome().getChildFile ("exports") };
    };
}

TEST_F (ExportWindowTest, ThePoolExportsAsAZipAndATrackAsAWavFile)
{
    if (unzipTool == juce::File() || soxTool == juce::File())
        GTEST_SKIP() << "unzip or sox is not installed; scripts/setup.sh installs them";

    loadLoopWithSavedChops();
    processor->activePage = 0;

    // The pool, as a zip of WAV files.
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    // The page decides what the dialog offers first: page 0 gives the pool, page 1 further down
    // gives track A.
    ASSERT_EQ (dialog->getSelectedSource(), "pool");
    dialog->formatBox->setSelectedId (1);
    dialog->destinationBox->setSelectedId (1);
    exportAs (*dialog, "Pool.zip");
    EXPECT_EQ (processor->jobs.exportProgressPercent.load(), 100);

    const auto zip = out.getChildFile ("Pool.zip");
    ASSERT_TRUE (zip.existsAsFile());
    // -t unpacks each entry in memory and compares its checksum, so damaged data fails here and
    // not just a damaged listing.
    const auto test = unzip ({ "-t", zip.getFullPathName() });
    EXPECT_EQ (test.exitCode, 0) << test.text;
    // -Z1 prints one name per line; trimming keeps the closing newline from counting as a fourth.
    const auto listing = unzip ({ "-Z1", zip.getFullPathName() });
    EXPECT_EQ (juce::StringArray::fromLines (listing.text.trim()).size(), 3) << listing.text;

    const auto unpacked = out.getChildFile ("unpacked");
    EXPECT_EQ (unzip ({ "-q", zip.getFullPathName(), "-d", unpacked.getFullPathName() }).exitCode, 0);

    const auto chops = unpacked.findChildFiles (juce::File::findFiles, false, "*.wav");
    EXPECT_EQ (chops.size(), 3);

    for (const auto& entry : chops)
    {
        const auto info = sox ({ "--i", "-r", entry.getFullPathName() });
        EXPECT_EQ (info.text.trim(), "44100") << entry.getFileName() << ": \"Match Original File\" is the 44.1 kHz loop's rate, not the session's 48 kHz";
    }

    // Track A, as one WAV file at 44.1 kHz.
    processor->activePage = 1;
    // Asked for afresh, since the first pointer belongs to the dialog as it was opened for the
    // pool.
    dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    ASSERT_EQ (dialog->getSelectedSource(), "full1");
    dialog->formatBox->setSelectedId (1);
    // Picks 44.1 kHz while the session runs at 48 kHz, so this export has to convert.
    dialog->sampleRateBox->setSelectedId (2);
    exportAs (*dialog, "Track A.wav");

    const auto wav = out.getChildFile ("Track A.wav");
    ASSERT_TRUE (wav.existsAsFile());
    const auto rate = sox ({ "--i", "-r", wav.getFullPathName() });
    EXPECT_EQ (rate.text.trim(), "44100");
    const auto seconds = sox ({ "--i", "-D", wav.getFullPathName() });
    // Compared in seconds because the frame counts differ: 96000 session frames at 48 kHz are 2 s,
    // and so are 88200 in the file.
    EXPECT_NEAR (seconds.text.trim().getDoubleValue(), (double) processor->engine->trackAudioLength (0) / sessionRate, 0.01)
        << "the whole track";
    // The stat effect reports on the error stream, which runProgram returns together with the
    // output; -n means that no audio is written.
    const auto stats = sox ({ wav.getFullPathName(), "-n", "stat" });
    EXPECT_TRUE (stats.text.contains ("Maximum amplitude")) << stats.text;
    // The label has to match sox's own spacing. If it is not found the text is empty and reads as
    // 0, which fails just as a silent file would.
    EXPECT_GT (stats.text.fromFirstOccurrenceOf ("RMS     amplitude:", false, false).trim().getDoubleValue(), 0.01) << stats.text;
}
