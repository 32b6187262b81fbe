#include "support/DesktopWindowTest.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTestEnvironment.h"
#include "support/SoakRounds.h"

#include "core/SettingsManager.h"
#include "processor/PluginProcessor.h"
#include "ui/context/EditorScale.h"
#include "ui/shell/PluginInterface.h"
#include "ui/shell/PluginProcessorEditor.h"

#if TAVIK_REALTIME_AUDIT
 #include "support/RealtimeAudit.h"
#endif

#include <atomic>
#include <thread>

namespace
{
class EditorDisplayTest : public DesktopWindowTest
{
protected:
    std::unique_ptr<PluginProcessorEditor> openEditor()
    {
        return std::unique_ptr<PluginProcessorEditor> (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
    }

    // An editor opened after start-up, shown in a window, once its delayed fit has run.
    std::unique_ptr<PluginProcessorEditor> openFittedEditor()
    {
        processor->startupWindowOpen = false;
        auto editor = openEditor();
        showInWindow (*editor);
        settle (PluginProcessorEditor::delayedFitMs + 200);
        return editor;
    }

    // The user area of the display the editor is on.
    static std::optional<juce::Rectangle<int>> userAreaUnder (const PluginProcessorEditor& editor)
    {
        return EditorScale::chooseUserArea (juce::Desktop::getInstance().getDisplays().displays,
                                            editor.getScreenBounds(), true);
    }

    ScopedTemporaryHome home;
    std::unique_ptr<PluginProcessor> processor = std::make_unique<PluginProcessor>();
};

// The host's audio callback on a thread of its own, as fast as it can go, until stopped.
class AudioThread
{
public:
    explicit AudioThread (PluginProcessor& p) : processor (p)
    {
        processor.prepareToPlay (48000.0, 256);
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

    std::atomic<long> blocks { 0 };
    std::atomic<long> uncleanBlocks { 0 };   // blocks that allocated, freed or locked (when audited)

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.ensureSize (256);

        while (running)
        {
            buffer.clear();
            midi.clear();
#if TAVIK_REALTIME_AUDIT
            const auto warm = blocks.load() > 200;   // the first blocks settle the engine's start-up work
            const auto counts = RealtimeAudit::measure ([&] { processor.processBlock (buffer, midi); });

            if (warm && ! counts.isClean())
                ++uncleanBlocks;
#else
            processor.processBlock (buffer, midi);
#endif
            ++blocks;
        }
    }

    PluginProcessor& processor;
    std::atomic<bool> running { true };
    std::thread thread;
};

TEST_F (EditorDisplayTest, OpensAtTheStoredScaleCappedByTheDisplayAndKeepsTheChoice)
{
    SettingsManager::setValue (SettingsKeys::editorScale, "400");
    auto editor = openFittedEditor();

    const auto area = userAreaUnder (*editor);
    ASSERT_TRUE (area.has_value());
    const auto expected = EditorScale::largestFittingScale (area);

    EXPECT_LT (expected, 400);
    EXPECT_EQ (editor->scalingManager.scalePercent, expected);
    EXPECT_EQ (editor->scalingManager.storedScalePercent, 400);
    EXPECT_EQ (SettingsManager::getValue (SettingsKeys::editorScale), "400");
    EXPECT_EQ (editor->getWidth(), EditorScale::windowSize (expected).x);
    EXPECT_EQ (editor->getRootView().getUiScale(), (float) expected / 100.0f);
}

TEST_F (EditorDisplayTest, AutoFollowsTheDisplayTheWindowIsOn)
{
    auto editor = openFittedEditor();

    const auto area = userAreaUnder (*editor);
    EXPECT_EQ (editor->scalingManager.scalePercent, EditorScale::defaultScale (area));
    EXPECT_EQ (editor->computeDefaultScale(), EditorScale::defaultScale (area));
    EXPECT_TRUE (editor->fitsOnDisplay ((float) editor->getLargestFittingScale() / 100.0f));
}

TEST_F (EditorDisplayTest, AHostFactorCountsInWhatFitsTheDisplayAndInAuto)
{
    auto editor = openFittedEditor();

    const auto area = userAreaUnder (*editor);
    ASSERT_TRUE (area.has_value());

    for (const float host : { 2.0f, 1.5f, 1.0f })
    {
        editor->setScaleFactor (host);
        const auto inEditorUnits = EditorScale::inEditorUnits (area, host);

        EXPECT_EQ (editor->scalingManager.scalePercent, EditorScale::defaultScale (inEditorUnits)) << host;
        EXPECT_EQ (editor->getLargestFittingScale(), EditorScale::largestFittingScale (inEditorUnits)) << host;
        EXPECT_EQ (editor->fitsOnDisplay (1.0f), EditorScale::fits (inEditorUnits, 1.0f)) << host;
    }

    // The virtual display (1600 x 1000) holds the whole canvas at host factor 1 but not at 2.
    EXPECT_TRUE (EditorScale::fits (EditorScale::inEditorUnits (area, 1.0f), 1.0f));
    EXPECT_FALSE (EditorScale::fits (EditorScale::inEditorUnits (area, 2.0f), 1.0f));
}

TEST_F (EditorDisplayTest, TheDelayedFitWaitsUntilTheWindowShowsAndThenRunsOnce)
{
    processor->startupWindowOpen = false;
    auto editor = openEditor();
    const auto fitted = editor->scalingManager.scalePercent;
    editor->scalingManager.scalePercent = 50;   // a fit made before the display was known

    // Attached to a parent that is not on screen: the scheduled call finds nothing to fit.
    juce::Component hiddenParent;
    hiddenParent.setSize (2000, 1000);
    hiddenParent.addAndMakeVisible (*editor);
    settle (PluginProcessorEditor::delayedFitMs + 200);
    EXPECT_EQ (editor->scalingManager.scalePercent, 50);

    // The next change, with the window showing, fits it.
    hiddenParent.removeChildComponent (editor.get());
    showInWindow (*editor);

    // The fit's timer runs late on a busy machine: wait for the fit (10 s guard against a hang),
    // then settle the usual time, so that a second fit would still show.
    settleUntil ([&] { return editor->scalingManager.scalePercent == fitted; }, 10000);
    settle (PluginProcessorEditor::delayedFitMs + 200);
    EXPECT_EQ (editor->scalingManager.scalePercent, fitted);

    // After that, hierarchy changes no longer move the window.
    editor->scalingManager.scalePercent = 50;
    editor->removeFromDesktop();
    showInWindow (*editor);
    settle (PluginProcessorEditor::delayedFitMs + 200);
    EXPECT_EQ (editor->scalingManager.scalePercent, 50);
}

// A hundred times over (ten in a sanitizer build).
TEST_F (EditorDisplayTest, OpensAndClosesOverAndOverWhileAudioRunsWithoutHoldingTheAudioThread)
{
    AudioThread audio (*processor);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return audio.blocks > 300; }, 10000));

    const auto before = audio.blocks.load();

    for (int i = 0; i < soakRounds (100, 10); ++i)
    {
        auto editor = openEditor();
        editor->setTopLeftPosition (100, 100);
        editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setVisible (true);
        settle (10);
        editor->removeFromDesktop();
    }

    settle (PluginProcessorEditor::delayedFitMs + 100);   // the delayed fits find their editors gone

    // The audio thread kept going all along and did nothing a realtime thread must not do.
    EXPECT_GT (audio.blocks.load() - before, 100);
    EXPECT_EQ (audio.uncleanBlocks.load(), 0);
}
}
