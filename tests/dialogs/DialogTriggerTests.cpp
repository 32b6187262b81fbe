#include "import/ImportTestFiles.h"
#include "support/DesktopWindowTest.h"
#include "support/GeneratedDrumLoops.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTestEnvironment.h"

#include "core/ApplicationPaths.h"
#include "core/SettingsManager.h"
#include "core/SettingsValues.h"
#include "processor/PluginProcessor.h"
#include "state/HostStateBlob.h"
#include "ui/dialogs/ConfirmationDialog.h"
#include "ui/dialogs/DialogsSection.h"
#include "ui/dialogs/FixChopLengthWindow.h"
#include "ui/dialogs/TavikFileChooser.h"
#include "ui/screen/RealtimeScreen.h"
#include "ui/shell/Infobar.h"
#include "ui/shell/PluginInterface.h"
#include "ui/shell/PluginProcessorEditor.h"
#include "ui/waveform/ChopColumn.h"
#include "support/EngineParts.h"

#include <gtest/gtest.h>

namespace
{
// The plug-in's own editor in a real window: each dialog is opened by what opens it in use (a
// menu item, a button, a restored state) and answered with the mouse.
class DialogTriggerTest : public DesktopWindowTest
{
protected:
    using Item = DialogsSection::Item;

    void SetUp() override
    {
        DesktopWindowTest::SetUp();
        processor = std::make_unique<PluginProcessor>();
        processor->prepareToPlay (48000.0, 256);
        editor.reset (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
        screen = dynamic_cast<RealtimeScreen*> (editor->getRootView().getMainScreen());
        ASSERT_NE (screen, nullptr);
        showInWindow (*editor);
        processor->startupWindowOpen = false;   // the splash has gone
        processor->activePage = 1;
        editor->getTick().tick();
        settle();
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        DesktopWindowTest::TearDown();
    }

    DialogsSection& dialogs() { return screen->getDialogs(); }

    // Lets the editor's own tick run until the item's dialog is open (or closed).
    juce::AlertWindow* waitFor (Item item, bool open = true)
    {
        pumpMessagesUntil ([&] { return (dialogs().getDialog (item) != nullptr) == open; }, hangGuardMs);
        return dialogs().getDialog (item);
    }

    void clickButton (juce::Button* button)
    {
        ASSERT_NE (button, nullptr);
        click (*button, button->getLocalBounds().getCentre());
    }

    // Runs the action of a settings menu item, as choosing it in the menu does.
    void chooseSettingsItem (const juce::String& text)
    {
        auto* infobar = dynamic_cast<Infobar*> (editor->getRootView().getInformationBar());
        ASSERT_NE (infobar, nullptr);
        const auto menu = infobar->getSettingsMenu().buildPopupMenu();

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            if (auto& item = it.getItem(); item.text == text)
            {
                ASSERT_TRUE (item.isEnabled) << text;
                item.action();
                return;
            }
        }

        FAIL() << "no item " << text;
    }

    // A generated drum loop in a folder of its own.
    juce::File writeLoop()
    {
        const auto folder = home.getHome().getChildFile ("Loops");
        folder.createDirectory();
        const auto loop = GeneratedDrumLoops::make (GeneratedDrumLoops::standardSet()[0], 44100.0);
        const auto file = folder.getChildFile ("drums.wav");
        EXPECT_TRUE (ImportTestFiles::writeWav (file, loop.audio, 44100.0, 24));
        return file;
    }

    // Runs audio blocks and the editor's tick until the condition holds.
    bool playUntil (const std::function<bool()>& condition)
    {
        return stepUntil ([this]
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
            editor->getTick().tick();
            settle (1);
        }, condition);
    }

    // On an empty track the drop message covers the page; the chop column's buttons are for a
    // track with audio.
    bool importLoopOntoTheShownPage()
    {
        editor->getCommands().pages.importAudioFile (writeLoop().getFullPathName(), 0);

        return playUntil ([this] { return hasChoppedAudio (0); })
            && playUntil ([this]
               {
                   bool self = true, children = true;
                   screen->getDragDropOverlay().getInterceptsMouseClicks (self, children);
                   return ! self;
               });
    }

    bool hasChoppedAudio (int t) const
    {
        return EngineParts (*processor->engine).voice().tracks[(size_t) t].audioGeneration.load() > 0 && ! processor->jobs.importRunning.load()
            && ! processor->jobs.chopAnalysisRunning.load() && processor->tracks[(size_t) t].chopPoints.get().analysisValid;
    }

    ScopedTemporaryHome home;
    juce::AudioBuffer<float> buffer { 2, 256 };
    juce::MidiBuffer midi;
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<PluginProcessorEditor> editor;
    RealtimeScreen* screen = nullptr;
};
}

TEST_F (DialogTriggerTest, TheLicenceOpensFromTheSettingsMenuAndClosesOnOk)
{
    chooseSettingsItem ("View Licence Agreement");
    auto* licence = dynamic_cast<ConfirmationDialog*> (waitFor (Item::licenceAgreement));
    ASSERT_NE (licence, nullptr);
    EXPECT_EQ (licence->getParentComponent(), editor.get());

    clickButton (licence->getConfirmButton());
    EXPECT_EQ (waitFor (Item::licenceAgreement, false), nullptr);
    EXPECT_FALSE (processor->dialogs.licenceAgreement.load());
}

TEST_F (DialogTriggerTest, TheSettingsMenuOpensInsideTheEditor)
{
    auto* infobar = dynamic_cast<Infobar*> (editor->getRootView().getInformationBar());
    ASSERT_NE (infobar, nullptr);
    auto& rootView = editor->getRootView();

    // Each view the root view gains is noted as it arrives: on a loaded display the menu can lose
    // the focus and close again before the next look at the tree.
    struct ChildWatch : juce::ComponentListener
    {
        explicit ChildWatch (juce::Component& c) : watched (c), before (c.getNumChildComponents()) { watched.addComponentListener (this); }
        ~ChildWatch() override { watched.removeComponentListener (this); }

        void componentChildrenChanged (juce::Component& c) override
        {
            for (int i = before; i < c.getNumChildComponents(); ++i)
                if (auto* child = c.getChildComponent (i); ! child->isOnDesktop())
                    ++childrenInside;

            before = c.getNumChildComponents();
        }

        juce::Component& watched;
        int before;
        int childrenInside = 0;
    } watch (rootView);

    auto* logo = infobar->getSettingsButton();
    click (*logo, logo->getLocalBounds().getCentre());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return watch.childrenInside > 0; }, 10000))
        << "the menu is a child of the root view, not a window of its own";
    juce::PopupMenu::dismissAllActiveMenus();
}

TEST_F (DialogTriggerTest, TheStemCacheItemAsksWithTheSizeAndClearsOnConfirm)
{
    const auto cache = ApplicationPaths::getSessionFolder (10001).getChildFile (ApplicationPaths::getStemsFolderName());
    ASSERT_TRUE (cache.createDirectory());
    ASSERT_TRUE (cache.getChildFile ("drums.wav").replaceWithData (juce::HeapBlock<char> (2048, true).get(), 2048));

    chooseSettingsItem ("Clear Stem Cache");
    auto* confirm = dynamic_cast<ConfirmationDialog*> (waitFor (Item::clearStemCache));
    ASSERT_NE (confirm, nullptr);
    EXPECT_TRUE (confirm->getDescription().contains ("This frees 2.0 KB.")) << confirm->getDescription();

    clickButton (confirm->getConfirmButton());
    EXPECT_EQ (waitFor (Item::clearStemCache, false), nullptr);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! cache.exists(); }, 5000));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return editor->getCommands().hintText().get() == "Cleared 2.0 KB of stem cache"; }, 5000))
        << editor->getCommands().hintText().get();
}

TEST_F (DialogTriggerTest, TheChopColumnsClearButtonAsksAndCancelKeepsTheChops)
{
    ASSERT_TRUE (importLoopOntoTheShownPage());

    processor->tracks[0].chopCount.chopCount = 30;
    auto& clear = screen->getChopColumn().getClearChopsButton();
    clickButton (&clear);

    auto* confirm = dynamic_cast<ConfirmationDialog*> (waitFor (Item::clearChops));
    ASSERT_NE (confirm, nullptr);
    clickButton (confirm->getCancelButton());
    EXPECT_EQ (waitFor (Item::clearChops, false), nullptr);
    EXPECT_EQ (processor->tracks[0].chopCount.chopCount.load(), 30);

    clickButton (&clear);
    confirm = dynamic_cast<ConfirmationDialog*> (waitFor (Item::clearChops));
    ASSERT_NE (confirm, nullptr);
    clickButton (confirm->getConfirmButton());
    EXPECT_EQ (waitFor (Item::clearChops, false), nullptr);
    settleUntil ([&] { return processor->tracks[0].chopCount.chopCount.load() == 12; }, hangGuardMs);
    EXPECT_EQ (processor->tracks[0].chopCount.chopCount.load(), 12);
}

TEST_F (DialogTriggerTest, TheChopColumnsFrameButtonFramesAnExactLengthOnTheTrack)
{
    processor->setRateAndBufferSizeDetails (48000.0, 256);   // as a host does, so the blocks keep the rate
    ASSERT_TRUE (importLoopOntoTheShownPage());
    processor->tracks[0].originalTempo.originalTempo = 120.0f;

    auto& frame = screen->getChopColumn().getChopFrameButton();
    clickButton (&frame);
    auto* window = dynamic_cast<FixChopLengthWindow*> (waitFor (Item::fixChopLength));
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getParentComponent(), editor.get());
    EXPECT_EQ (window->getInput()->getText(), "120.00");

    window->getList()->setSelectedId (3, juce::sendNotificationSync);   // 1/8: a quarter of a second at 120
    clickButton (window->getConfirmButton());
    EXPECT_EQ (waitFor (Item::fixChopLength, false), nullptr);
    settleUntil ([&] { return processor->tracks[0].chopFrames.get().count == 1; }, hangGuardMs);

    // Centred on the whole track in view, with the length the engine holds at the host's rate.
    const auto frames = processor->tracks[0].chopFrames.get();
    ASSERT_EQ (frames.count, 1) << editor->getCommands().hintText().get();
    const auto& placed = frames.frames[0];
    const auto trackSeconds = (double) processor->peakService.audioLength (0) / 48000.0;
    EXPECT_NEAR (placed.spanPercent, 0.25 * 100.0 / trackSeconds, 1.0e-3);
    EXPECT_NEAR (placed.startPercent + placed.spanPercent / 2.0, 50.0, 1.0e-6);
    EXPECT_EQ (placed.lengthId, 2);
    EXPECT_TRUE (editor->getCommands().hintText().get().startsWith ("Framed 0s 250ms.")) << editor->getCommands().hintText().get();
}

TEST_F (DialogTriggerTest, ARestoreWithAMissingFileShowsTheNoticeUntilOk)
{
    const auto saved = std::make_unique<SessionModel>();
    saved->tracks[1].lastImportPath.set ("/nowhere/lost take.wav");
    juce::MemoryBlock blob;
    HostStateBlob::write (*saved, blob);
    processor->setStateInformation (blob.getData(), (int) blob.getSize());

    auto* notice = dynamic_cast<ConfirmationDialog*> (waitFor (Item::autoImportFileNotFound));
    ASSERT_NE (notice, nullptr);
    ASSERT_NE (notice->getLabelRow(), nullptr);
    EXPECT_EQ (notice->getLabelRow()->getText(), "lost take.wav");

    clickButton (notice->getConfirmButton());
    EXPECT_EQ (waitFor (Item::autoImportFileNotFound, false), nullptr);
}

TEST_F (DialogTriggerTest, AClickOnTheDropMessageOpensTheChooserOverTheEditorAndImports)
{
    const auto file = writeLoop();
    SettingsManager::setValue (SettingsKeys::lastImportFolder, file.getParentDirectory().getFullPathName());

    auto& overlay = screen->getDragDropOverlay();
    click (overlay, overlay.getLocalBounds().getCentre());

    // The chooser opens on a later message, which a busy machine dispatches late: wait for its box
    // (10 s guard against a hang), then let the window settle its usual time.
    settleUntil ([&]
    {
        const auto* shown = dialogs().getImportFileChooser();
        return shown != nullptr && shown->findBox() != nullptr;
    }, 10000);
    settle (200);

    auto* chooser = dialogs().getImportFileChooser();
    ASSERT_NE (chooser, nullptr);
    auto* box = chooser->findBox();
    ASSERT_NE (box, nullptr) << "the chooser is a child of the editor";
    EXPECT_EQ (box->getParentComponent(), editor.get());
    EXPECT_TRUE (editor->getLocalBounds().contains (box->getBoundsInParent())) << "over the editor";

    // Choose the file in the list and press Open with the mouse.
    auto* browser = dynamic_cast<juce::FileBrowserComponent*> (box->getContentComponent()->getChildComponent (0));
    ASSERT_NE (browser, nullptr);
    browser->setFileName (file.getFileName());
    juce::Button* open = nullptr;

    for (auto* child : box->getContentComponent()->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == TRANS ("Open"))
            open = button;

    ASSERT_NE (open, nullptr);
    clickButton (open);

    // Closing is as late on a busy machine: wait until the box is gone (10 s guard against a hang).
    settleUntil ([&]
    {
        const auto* shown = dialogs().getImportFileChooser();
        return shown == nullptr || shown->findBox() == nullptr;
    }, 10000);
    settle (200);

    // The host may already have let go of the chooser once it closed: ask the host again, never the old pointer.
    const auto* after = dialogs().getImportFileChooser();
    EXPECT_TRUE (after == nullptr || after->findBox() == nullptr) << "the box is gone from the editor";
    EXPECT_TRUE (playUntil ([&] { return processor->tracks[0].lastImportPath.get() == file.getFullPathName(); }))
        << "the chosen file is imported into the shown track";
}
