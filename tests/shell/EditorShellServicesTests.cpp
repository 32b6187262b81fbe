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

TEST_F (EditorShellServicesTest, ImportsQueueOnlyExistingFiles)
{
    const auto loop = home.getHome().getChildFile ("loops/Loop.wav");
    ASSERT_TRUE (loop.create().wasOk());
    editor->hintText = "old hint";

    services().importAudioFile (home.getHome().getChildFile ("loops/missing.wav"), 2);
    services().importAudioFile (loop.getParentDirectory(), 2);
    EXPECT_TRUE (imports.isEmpty());
    EXPECT_EQ (editor->hintText, "old hint");

    services().importAudioFile (loop, 2);
    EXPECT_EQ (imports, juce::StringArray (loop.getFullPathName() + " -> 2"));
    EXPECT_TRUE (editor->hintText.isEmpty());
    EXPECT_EQ (SettingsManager::getValue (SettingsKeys::lastImportFolder), loop.getParentDirectory().getFullPathName());
}
