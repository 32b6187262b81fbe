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
        editor.reset (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
        services().queueImport = [this] (const juce::String& path, int track)
        {
            imports.add (path + " -> " + juce::String (track));
            return true;
        };
    }

    EditorShellServices& services()   { return editor->getShellServices(); }

    ScopedTemporaryHome home;
    std::unique_ptr<PluginProcessor> processor = std::make_unique<PluginProcessor>();
    std::unique_ptr<PluginProcessorEditor> editor;
    juce::StringArray imports;
};
}

TEST_F (EditorShellServicesTest, TheRootViewShowsTheInformationBarOverTheEditorsHint)
{
    auto* bar = dynamic_cast<Infobar*> (editor->getRootView().getInformationBar());
    ASSERT_NE (bar, nullptr);
    EXPECT_EQ (bar->getBounds(), PluginInterface::informationBarBounds());

    editor->hintText = "Saved.";
    bar->timerCallback();
    EXPECT_EQ (bar->getShownText(), "Saved.");
    EXPECT_EQ (services().getProjectCommands(), nullptr) << "inside a host there are no projects";
}

TEST_F (EditorShellServicesTest, PreferencesFlipAndAreKeptForThisComputer)
{
    struct Case { const char* key; std::atomic<bool>& flag; std::function<void()> toggle; };
    const Case cases[] = {
        { SettingsKeys::fastResampleOnImport, processor->fastResampleOnImport, [this] { services().toggleHdResampleOnImport(); } },
        { SettingsKeys::alwaysPromptOriginalTempo, processor->alwaysPromptOriginalTempo, [this] { services().toggleAlwaysPromptOriginalTempo(); } },
    };

    for (const auto& c : cases)
    {
        const auto before = c.flag.load();
        c.toggle();
        EXPECT_NE (c.flag.load(), before) << c.key;
        EXPECT_EQ (SettingsManager::getValue (c.key), before ? "false" : "true") << c.key;
    }
}

TEST_F (EditorShellServicesTest, StopKeyIsOneUndoStepOnlyWhenItChanges)
{
    const auto before = processor->stopKey.key.load();
    services().setStopKey (before);
    EXPECT_FALSE (editor->getUndoManager().canUndo()) << "the key in force changes nothing";

    services().setStopKey (1 - before);
    EXPECT_EQ (processor->stopKey.key.load(), 1 - before);
    EXPECT_EQ (editor->getUndoManager().getUndoDescription(), EditorShellServices::stopKeyTransactionName);

    editor->getUndoManager().undo();
    EXPECT_EQ (processor->stopKey.key.load(), before);
}

TEST_F (EditorShellServicesTest, ImportsQueueOnlyExistingFilesAndSayWhyOthersAreNot)
{
    const auto loop = home.getHome().getChildFile ("loops/Loop.wav");
    ASSERT_TRUE (loop.create().wasOk());
    editor->hintText = "old hint";

    const auto dangling = home.getHome().getChildFile ("loops/dangling.wav");
    const auto looping = home.getHome().getChildFile ("loops/looping.wav");
    ASSERT_TRUE (home.getHome().getChildFile ("loops/gone.wav").createSymbolicLink (dangling, true));
    ASSERT_TRUE (looping.createSymbolicLink (looping, true));

    // Each refused file says why, in place of the hint before.
    struct Row { juce::File file; const char* hint; };
    const Row rows[] = {
        { home.getHome().getChildFile ("loops/missing.wav"), "Cannot import missing.wav: the file was not found" },
        { loop.getParentDirectory(), "Cannot import loops: it is not a file" },
        { dangling, "Cannot import dangling.wav: it is a link that leads nowhere" },
        { looping, "Cannot import looping.wav: it is a link that loops back on itself" },
    };

    for (const auto& row : rows)
    {
        services().importAudioFile (row.file, 2);
        EXPECT_EQ (editor->hintText, row.hint);
    }

    EXPECT_TRUE (imports.isEmpty());

    services().importAudioFile (loop, 2);
    EXPECT_EQ (imports, juce::StringArray (loop.getFullPathName() + " -> 2"));
    EXPECT_TRUE (editor->hintText.isEmpty());
    EXPECT_EQ (SettingsManager::getValue (SettingsKeys::lastImportFolder), loop.getParentDirectory().getFullPathName());
}
