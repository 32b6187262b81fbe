#pragma once

#include "import/ImportTestFiles.h"
#include "support/DesktopWindowTest.h"
#include "support/GeneratedDrumLoops.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTestEnvironment.h"

#include "processor/PluginProcessor.h"
#include "ui/screen/RealtimeScreen.h"
#include "ui/shell/PluginInterface.h"
#include "ui/shell/PluginProcessorEditor.h"
#include "support/EngineParts.h"

#include <functional>
#include <memory>

// The track's audio is in and its chop points are analysed.
inline bool isTrackChopped (const PluginProcessor& processor, int t)
{
    return EngineParts (*processor.engine).voice().tracks[(size_t) t].audioGeneration.load() > 0 && ! processor.jobs.importRunning.load()
        && ! processor.jobs.chopAnalysisRunning.load() && processor.tracks[(size_t) t].chopPoints.get().analysisValid;
}

// The standalone application's editor over a processor prepared at 48 kHz, whose 256-sample blocks
// the test runs by hand between message pumps; the test puts the editor in a window itself
// (showInWindow), in a temporary home with a folder for the files it imports.
class StandaloneEditorWindowTest : public DesktopWindowTest
{
protected:
    static constexpr double sessionRate = 48000.0;
    static constexpr int blockSize = 256;

    void SetUp() override
    {
        DesktopWindowTest::SetUp();
        processor->isStandalone = true;
        processor->prepareToPlay (sessionRate, blockSize);
        editor.reset (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
        screen = dynamic_cast<RealtimeScreen*> (editor->getRootView().getMainScreen());
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        DesktopWindowTest::TearDown();
    }

    // One block with the queued MIDI; returns the loudest sample of its left output.
    float runBlock()
    {
        block.clear();
        processor->processBlock (block, midi);
        return block.getMagnitude (0, blockSize);
    }

    bool runUntil (const std::function<bool()>& condition) { return stepUntil ([this] { runBlock(); }, condition); }

    // Shows the editor on track A's page, imports a generated drum loop onto it and waits until
    // the loop is chopped.
    void openTrackAWithDrumLoop()
    {
        showInWindow (*editor);
        processor->startupWindowOpen = false;
        processor->projects.cardRequested = false;
        processor->activePage = 1;

        const auto loop = GeneratedDrumLoops::make (GeneratedDrumLoops::standardSet()[0], 44100.0);
        const auto file = folder.file ("drums.wav");
        ASSERT_TRUE (ImportTestFiles::writeWav (file, loop.audio, 44100.0, 24));
        ASSERT_TRUE (processor->engine->queueHandleFileDialogImport (file.getFullPathName(), 0, false));
        ASSERT_TRUE (runUntil ([&] { return trackChopped (0); }));
    }

    bool trackChopped (int t) { return isTrackChopped (*processor, t); }

    ScopedTemporaryHome home;
    ImportTestFiles::TemporaryFolder folder;
    std::unique_ptr<PluginProcessor> processor = std::make_unique<PluginProcessor>();
    std::unique_ptr<PluginProcessorEditor> editor;
    RealtimeScreen* screen = nullptr;
    juce::AudioBuffer<float> block { 2, blockSize };
    juce::MidiBuffer midi;
};
