#include "StubExportHost.h"

#include "ui/dialogs/TavikFileChooser.h"
#include "ui/export/ExportDialogHost.h"

#include "core/SettingsManager.h"
#include "support/DesktopWindowTest.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScreenPixels.h"
#include "support/ViewImages.h"
#include "support/ScopedTestEnvironment.h"
#include "support/ViewContextRig.h"

// The export dialog in use over a stand-in editor in a real window: its request, Cancel, the
// dispatch's chooser and its answers, and the warning before a save replaces a file.
namespace
{
    class ExportDialogHostTest : public DesktopWindowTest
    {
    protected:
        void SetUp() override
        {
            DesktopWindowTest::SetUp();
            rig.editorServices.exportHost = &exports;
            editor().setSize (1484, 848);
            host = std::make_unique<ExportDialogHost> (rig.context);
            editor().addAndMakeVisible (*host);
            showInWindow (editor());
            out.createDirectory();
            SettingsManager::setValue (SettingsKeys::lastExportFolder, out.getFullPathName());
        }

        void TearDown() override
        {
            host.reset();
            DesktopWindowTest::TearDown();
        }

        juce::Component& editor() { return rig.editorServices.window; }

        // Track t with audio and one saved chop over its first half.
        void loadWithSavedChop (int t)
        {
            exports.facts.tracks[(size_t) t] = { true, 1000, 44100.0, 24, false, 0, 0 };
            Model::SavedChops pool;
            pool.chops[0].endPercent = 50.0;
            pool.count = 1;
            rig.session->getTrack (t).savedChops.store (pool);
        }

        TKExportDialog* openDialog()
        {
            rig.status->dialogs.exportAudio = true;
            host->tick();
            settle (30);
            return host->getExportDialog();
        }

        void press (juce::Button* button)
        {
            ASSERT_NE (button, nullptr);
            button->triggerClick();
            settle (100);
        }

        // The export starts from a posted message, which a busy machine dispatches late: waits for it
        // (10 s guard against a hang), then settles the usual time.
        void settleUntilTheExportStarts()
        {
            settleUntil ([this] { return ! exports.calls.empty(); }, hangGuardMs);
            settle (100);
        }

        // Until the save chooser an Export press opens shows its box.
        void settleUntilTheChooserShows()
        {
            settleUntil ([this]
            {
                auto* chooser = host->getExportChooser();
                return chooser != nullptr && chooser->findBox() != nullptr;
            }, hangGuardMs);
        }

        // A button of the chooser's box, by its text.
        juce::Button* boxButton (const juce::String& text) const
        {
            auto* chooser = host->getExportChooser();
            auto* box = chooser != nullptr ? chooser->findBox() : nullptr;

            if (box == nullptr)
                return nullptr;

            for (auto* child : box->getContentComponent()->getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
                    return button;

            return nullptr;
        }

        juce::FileBrowserComponent* browser() const
        {
            auto* box = host->getExportChooser()->findBox();
            return dynamic_cast<juce::FileBrowserComponent*> (box->getContentComponent()->getChildComponent (0));
        }

        ScopedTemporaryHome home;
        juce::File out { home.getHome().getChildFile ("exports") };
        ViewContextRig rig;
        StubExportHost exports;
        std::unique_ptr<ExportDialogHost> host;
    };
}

TEST_F (ExportDialogHostTest, TheRequestOpensTheDialogOverTheEditor)
{
    auto* dialog = openDialog();

    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getParentComponent(), &editor());
    EXPECT_EQ (dialog->getName(), "Export Audio");
    EXPECT_TRUE (dialog->isCurrentlyModal());
    EXPECT_EQ (dialog->getBounds().getCentre(), editor().getLocalBounds().getCentre());
}

TEST_F (ExportDialogHostTest, WithExternalRecordOpenItOnlySaysSo)
{
    rig.status->externalRecord.externalRecordOpen = true;
    EXPECT_EQ (openDialog(), nullptr);
    EXPECT_EQ (rig.hint.get(), "Close External Record to export.");
    EXPECT_FALSE (rig.status->dialogs.exportAudio.load());
}

TEST_F (ExportDialogHostTest, CancelClosesTheDialogAndChangesNoSetting)
{
    SettingsManager::setValue (SettingsKeys::lastExportFormat, "aiff");
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    dialog->formatBox->setSelectedId (4);

    press (dialog->cancelButton.get());
    settleUntil ([this] { return host->getExportDialog() == nullptr; }, hangGuardMs);

    EXPECT_EQ (host->getExportDialog(), nullptr);
    EXPECT_FALSE (rig.status->dialogs.exportAudio.load());
    EXPECT_EQ (SettingsManager::getValue (SettingsKeys::lastExportFormat), "aiff");
    EXPECT_EQ (SettingsManager::getValue (SettingsKeys::lastExportFolder), out.getFullPathName());
    EXPECT_TRUE (exports.calls.empty());
}

// Escape neither closes the dialog nor answers it, from the dialog or from one of its lists; only
// Cancel closes it.
TEST_F (ExportDialogHostTest, EscapeLeavesTheDialogOpen)
{
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);

    for (const auto fromList : { false, true })
    {
        if (fromList)
            dialog->formatBox->grabKeyboardFocus();

        pressKey (juce::KeyPress (juce::KeyPress::escapeKey));
        settle (100);

        EXPECT_EQ (host->getExportDialog(), dialog) << fromList;
        EXPECT_TRUE (rig.status->dialogs.exportAudio.load()) << fromList;
        EXPECT_TRUE (exports.calls.empty()) << fromList;
    }
}

TEST_F (ExportDialogHostTest, ASourceWithoutChopsKeepsTheDialogOpen)
{
    auto* dialog = openDialog();
    press (dialog->exportButton.get());
    settleUntil ([this] { return rig.hint.get() == ExportDispatch::nothingToExport; }, hangGuardMs);

    EXPECT_EQ (host->getExportDialog(), dialog);
    EXPECT_EQ (host->getExportChooser(), nullptr);
    EXPECT_EQ (rig.hint.get(), ExportDispatch::nothingToExport);
}

TEST_F (ExportDialogHostTest, ACancelledChooserLeavesTheDialogAndTheFolder)
{
    loadWithSavedChop (0);
    rig.session->activePage = 0;   // the performance page: the pool
    auto* dialog = openDialog();
    dialog->destinationBox->setSelectedId (1);   // zip
    press (dialog->exportButton.get());
    settleUntilTheChooserShows();

    ASSERT_NE (host->getExportChooser(), nullptr);
    auto* box = host->getExportChooser()->findBox();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Save Chops Zip");
    EXPECT_EQ (browser()->getSelectedFile (0), out.getChildFile ("Performance Pool Chops.zip"));

    press (boxButton (TRANS ("Cancel")));

    EXPECT_EQ (host->getExportDialog(), dialog) << "the dialog stays with its choices";
    EXPECT_EQ (dialog->destinationBox->getSelectedId(), 1);
    EXPECT_EQ (SettingsManager::getValue (SettingsKeys::lastExportFolder), out.getFullPathName());
    EXPECT_TRUE (exports.calls.empty());
}

TEST_F (ExportDialogHostTest, AnAcceptedChooserStartsTheExportAndClosesTheDialog)
{
    loadWithSavedChop (0);
    rig.session->activePage = 0;
    auto* dialog = openDialog();
    dialog->destinationBox->setSelectedId (1);
    press (dialog->exportButton.get());
    settleUntilTheChooserShows();
    browser()->setFileName ("Mine.zip");

    press (boxButton (TRANS ("Save")));
    settleUntilTheExportStarts();

    ASSERT_EQ (exports.calls.size(), 1u);
    EXPECT_EQ (exports.calls[0].starter, "chops");
    EXPECT_EQ (exports.calls[0].destination, out.getChildFile ("Mine.zip").getFullPathName());
    EXPECT_EQ (exports.calls[0].jobs.size(), 1u);
    EXPECT_EQ (host->getExportDialog(), nullptr);
    EXPECT_FALSE (rig.status->dialogs.exportAudio.load());
    EXPECT_EQ (SettingsManager::getValue (SettingsKeys::lastExportFolder), out.getFullPathName());
}

TEST_F (ExportDialogHostTest, TheSaveChooserAsksBeforeItReplacesAFile)
{
    exports.facts.tracks[1] = { true, 1000, 44100.0, 24, false, 0, 0 };
    rig.session->activePage = 2;
    const auto existing = out.getChildFile ("Track 2 (120[d]00 BPM, key C).wav");
    existing.replaceWithText ("keep me");

    auto* dialog = openDialog();
    ASSERT_EQ (dialog->getSelectedSource(), "full2");
    press (dialog->exportButton.get());
    settleUntilTheChooserShows();
    ASSERT_NE (host->getExportChooser(), nullptr);
    EXPECT_EQ (browser()->getSelectedFile (0), existing) << "the proposed name is the track's export name";

    press (boxButton (TRANS ("Save")));
    settleUntil ([] { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()) != nullptr; }, hangGuardMs);

    auto* warning = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (warning, nullptr) << "a warning before the file is replaced";
    EXPECT_EQ (warning->getName(), TRANS ("File already exists"));
    EXPECT_TRUE (exports.calls.empty()) << "nothing starts while it asks";

    juce::Button* overwrite = nullptr;
    for (auto* child : warning->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == TRANS ("Overwrite"))
            overwrite = button;

    press (overwrite);
    settleUntilTheExportStarts();

    ASSERT_EQ (exports.calls.size(), 1u);
    EXPECT_EQ (exports.calls[0].starter, "file");
    EXPECT_EQ (exports.calls[0].destination, existing.getFullPathName());
    EXPECT_EQ (existing.loadFileAsString(), "keep me") << "the dispatch itself writes nothing";
    EXPECT_EQ (host->getExportDialog(), nullptr);
}

// Each list opened with the pointer and closed leaves the screen as the window paints it: no row of
// the list stays over the boxes below once it closed, with the pointer still, until something
// (the pointer's next move) wakes the window. The screen's pixels are read back from the display,
// since the framework's own picture of the window never shows what it failed to repaint. A list closes on the row already chosen, on a click beside it,
// and on a click on its own box.
TEST_F (ExportDialogHostTest, AClosedListLeavesNothingOfItselfOnTheScreen)
{
    for (int t = 0; t < numTracks; ++t)
        exports.facts.tracks[(size_t) t] = { true, 1000, 44100.0, 24, false, 0, 0 };

    loadWithSavedChop (0);
    rig.session->activePage = 0;   // the pool, whose destination list is open
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    auto* peer = editor().getPeer();
    ASSERT_NE (peer, nullptr);
    const auto review = getReviewFolder().getChildFile ("export-dialog-lists");
    review.createDirectory();

    const auto openMenu = []() -> juce::Component*
    {
        auto* modal = juce::Component::getCurrentlyModalComponent();
        return modal != nullptr && modal->getName() == "menu" ? modal : nullptr;
    };

    enum class Closing { onTheChosenRow, besideTheList, onTheBox };
    const std::pair<Closing, const char*> closings[] = { { Closing::onTheChosenRow, "on the chosen row" },
                                                         { Closing::besideTheList, "beside the list" },
                                                         { Closing::onTheBox, "on its box" } };

    for (const auto& [closing, closingName] : closings)
    {
        for (auto* box : { dialog->sourceBox.get(), dialog->formatBox.get(), dialog->sampleRateBox.get(),
                           dialog->bitDepthBox.get(), dialog->destinationBox.get() })
        {
            const auto name = box->getName() + " closed " + closingName;
            SCOPED_TRACE (name);
            ASSERT_TRUE (box->isEnabled());
            click (*box, box->getLocalBounds().getCentre());
            ASSERT_TRUE (settleUntil ([&] { return openMenu() != nullptr && openMenu()->isShowing(); }, 5000));
            settle (100);

            auto* menu = openMenu();
            const auto listArea = editor().getLocalArea (nullptr, menu->getScreenBounds()).getIntersection (editor().getLocalBounds());
            const auto row = menu->getChildComponent (juce::jmax (0, box->getSelectedItemIndex()));
            ASSERT_NE (row, nullptr);

            if (closing == Closing::onTheChosenRow)
                writePng (readScreenPixelsOf (*peer), review.getChildFile (box->getName() + " open.png"));

            // Then nothing moves and nothing wakes the window.
            if (closing == Closing::onTheChosenRow)
            {
                // The list marks the row under the pointer on its own timer before a click takes it.
                const auto centre = menu->getLocalArea (row, row->getLocalBounds()).getCentre();
                movePointer (*menu, centre);
                settle (300);
                click (*menu, centre);
            }
            else if (closing == Closing::besideTheList)
                click (*dialog, { 10, 10 });
            else
                click (*box, box->getLocalBounds().getCentre());

            // The list closes on a later message, late on a busy machine: wait for it (10 s guard
            // against a hang), then pump the usual time.
            settleUntil ([&] { return openMenu() == nullptr; }, 10000);
            pumpMessagesFor (500);
            ASSERT_EQ (openMenu(), nullptr);
            const auto after = readScreenPixelsOf (*peer);

            // What the window shows once its connection is read again, the pointer still where it was.
            settleUntil ([] { return false; }, 300);
            const auto woken = readScreenPixelsOf (*peer);
            writePng (after, review.getChildFile (name + ".png"));
            ASSERT_TRUE (after.isValid() && woken.isValid());
            const auto difference = compareImages (after.getClippedImage (listArea).convertedToFormat (juce::Image::ARGB),
                                                   woken.getClippedImage (listArea).convertedToFormat (juce::Image::ARGB), 24);
            EXPECT_EQ (difference.differingPixels, 0) << "the screen still shows the closed list over " << listArea.toString();
        }
    }
}
