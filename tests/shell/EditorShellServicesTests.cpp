/*
 * Drives a real processor and its editor through the editor's command objects, without a host, and
 * checks what each command leaves behind. Results are read from four places: the processor's
 * flags, the settings kept on disk, the undo manager and the hint text. The temporary home holds
 * both the settings and the audio files, so a case starts without stored preferences.
 */
#include "support/ScopedTestEnvironment.h"

#include "core/SettingsManager.h"
#include "processor/PluginProcessor.h"
#include "ui/shell/EditorShellServices.h"
#include "ui/shell/Infobar.h"
#include "ui/shell/PluginInterface.h"
#include "ui/shell/PluginProcessorEditor.h"

#include <gtest/gtest.h>

namespace
{
class EditorShellServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createEditor() returns the base type and the caller owns the result, so the cast pointer
        // goes straight into the unique_ptr.
        editor.reset (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
    }

    EditorShellServices& services()   { return editor->getShellServices(); }
    EditingCommands& commands()       { return editor->getCommands(); }
    HintText& hint()                  { return editor->getContext().hint(); }

    // The order of these members matters: the home stands before the processor is constructed, and
    // the editor, declared last, is destroyed before the processor it belongs to.
    ScopedTemporaryHome home;
    std::unique_ptr<PluginProcessor> processor = std::make_unique<PluginProcessor>();
    std::unique_ptr<PluginProcessorEditor> editor;
};
}

TEST_F (EditorShellServicesTest, TheRootViewShowsTheInformationBarOverTheEditorsHint)
{
    auto* bar = dynamic_cast<Infobar*> (editor->getRootView().getInformationBar());
    ASSERT_NE (bar, nullptr);
    EXPECT_EQ (bar->getBounds(), PluginInterface::informationBarBounds());

    hint().set ("Saved.");
    processor->startupWindowOpen = false;   // the splash goes: the bar shows and takes the ticks
    editor->getTick().tick();
    EXPECT_EQ (bar->getShownText(), "Saved.");
    EXPECT_EQ (services().getProjectCommands(), nullptr) << "inside a host there are no projects";
}

TEST_F (EditorShellServicesTest, PreferencesFlipAndAreKeptForThisComputer)
{
    // The flag is a reference to the processor's own atomic, so the loop sees the toggle's effect
    // and not a copy taken when the table was built.
    struct Case { const char* key; std::atomic<bool>& flag; std::function<void()> toggle; };
    const Case cases[] = {
        { SettingsKeys::fastResampleOnImport, processor->fastResampleOnImport, [this] { commands().settings.toggleHdResampleOnImport(); } },
        { SettingsKeys::alwaysPromptOriginalTempo, processor->alwaysPromptOriginalTempo, [this] { commands().settings.toggleAlwaysPromptOriginalTempo(); } },
    };

    for (const auto& c : cases)
    {
        const auto before = c.flag.load();
        c.toggle();
        EXPECT_NE (c.flag.load(), before) << c.key;
        // Settings are kept as text and must hold the new value: a flag that was true before the
        // toggle is stored as "false".
        EXPECT_EQ (SettingsManager::getValue (c.key), before ? "false" : "true") << c.key;
    }
}

TEST_F (EditorShellServicesTest, StopKeyIsOneUndoStepOnlyWhenItChanges)
{
    const auto before = processor->stopKey.key.load();
    commands().settings.setStopKey (before);
    EXPECT_FALSE (editor->getUndoManager().canUndo()) << "the key in force changes nothing";

    // The key is 0 or 1, so 1 - before is the other one whatever the default is: 0 gives 1, and 1
    // gives 0.
    commands().settings.setStopKey (1 - before);
    EXPECT_EQ (processor->stopKey.key.load(), 1 - before);
    EXPECT_EQ (editor->getUndoManager().getUndoDescription(), "Stopping Key");

    editor->getUndoManager().undo();
    EXPECT_EQ (processor->stopKey.key.load(), before);
}

TEST_F (EditorShellServicesTest, ImportsQueueOnlyExistingFilesAndSayWhyOthersAreNot)
{
    const auto loop = home.getHome().getChildFile ("loops/Loop.wav");
    ASSERT_TRUE (loop.create().wasOk());

    const auto dangling = home.getHome().getChildFile ("loops/dangling.wav");
    const auto looping = home.getHome().getChildFile ("loops/looping.wav");
    // createSymbolicLink() is called on the target and takes the link as its argument. So
    // dangling.wav points to gone.wav, which is never created, and on the next line looping.wav
    // points to itself.
    ASSERT_TRUE (home.getHome().getChildFile ("loops/gone.wav").createSymbolicLink (dangling, true));
    ASSERT_TRUE (looping.createSymbolicLink (looping, true));

    // Each refused file says why.
    struct Row { juce::File file; const char* hint; };
    const Row rows[] = {
        { home.getHome().getChildFile ("loops/missing.wav"), "Cannot import missing.wav: the file was not found" },
        { loop.getParentDirectory(), "Cannot import loops: it is not a file" },
        { dangling, "Cannot import dangling.wav: it is a link that leads nowhere" },
        { looping, "Cannot import looping.wav: it is a link that loops back on itself" },
    };

    for (const auto& row : rows)
    {
        commands().pages.importAudioFile (row.file.getFullPathName(), 2);
        EXPECT_EQ (hint().get(), row.hint);
    }

    // This has to be checked before the good import below, which stores the folder and would hide
    // a refusal that had stored it too.
    EXPECT_TRUE (SettingsManager::getValue (SettingsKeys::lastImportFolder).isEmpty()) << "nothing was imported";

    commands().pages.importAudioFile (loop.getFullPathName(), 2);
    EXPECT_TRUE (hint().get().isEmpty()) << "the engine took it";
    EXPECT_EQ (SettingsManager::getValue (SettingsKeys::lastImportFolder), loop.getParentDirectory().getFullPathName());
}
