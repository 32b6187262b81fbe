/*
 * Runs the whole editor without a display and checks what its root view shows, how its scale is
 * stored and applied, and how redo behaves. State lives in the processor's flags and the editor's
 * scalingManager; refreshState carries it over to the views, so tests change the state, refresh
 * and then look at the components. setStoredScale and clearStoredScale apply their change at once,
 * with no refresh. The last test paints the window to image files for a person to look at.
 */
#include "support/HostNotifications.h"
#include "support/RepaintSpy.h"
#include "support/ScopedTestEnvironment.h"
#include "support/ViewImages.h"

#include "core/SettingsManager.h"
#include "core/UndoableStateCommand.h"
#include "processor/PluginProcessor.h"
#include "ui/context/EditorScale.h"
#include "ui/shell/PluginInterface.h"
#include "ui/shell/PluginProcessorEditor.h"
#include "ui/shell/SplashComponent.h"

#include <gtest/gtest.h>

namespace
{
// A component that counts how often it is laid out.
struct LayoutCounter : juce::Component
{
    void resized() override { ++layouts; }
    int layouts = 0;
};

class EditorWindowTest : public ::testing::Test
{
protected:
    // The caller owns the editor and must let go of it before the fixture destroys the processor.
    // A local variable in the test body does that.
    std::unique_ptr<PluginProcessorEditor> openEditor()
    {
        auto* created = dynamic_cast<PluginProcessorEditor*> (processor->createEditor());
        return std::unique_ptr<PluginProcessorEditor> (created);
    }

    // The stacked order of the root view's visible children, back to front.
    static std::vector<juce::Component*> visibleBackToFront (PluginInterface& root)
    {
        std::vector<juce::Component*> result;

        for (auto* child : root.getChildren())
            if (child->isVisible())
                result.push_back (child);

        return result;
    }

    // Declared before the processor, so it is in place when the processor is constructed and is
    // still there when it is destroyed.
    ScopedTemporaryHome home;
    std::unique_ptr<PluginProcessor> processor = std::make_unique<PluginProcessor>();
};

TEST_F (EditorWindowTest, ShowsTheSplashWhileStartingUpAndTheOverlayInFrontOfItWhileAnAdvertisementShows)
{
    auto editor = openEditor();
    auto& root = editor->getRootView();
    auto* main = root.getMainScreen();
    auto* bar = root.getInformationBar();
    auto* overlay = root.getAdvertisementOverlay();
    juce::Component* splash = &root.getSplash();

    struct Case { bool startingUp, adShowing; std::vector<juce::Component*> expected; };
    // The rows run in order on one editor, and the last repeats the first to show that splash and
    // overlay go away again. An advertisement brings the splash back behind it even after
    // start-up.
    const Case cases[] = {
        { false, false, { bar, main } },
        { true,  false, { splash } },
        { false, true,  { splash, overlay } },
        { true,  true,  { splash, overlay } },
        { false, false, { bar, main } },
    };

    for (const auto& c : cases)
    {
        processor->startupWindowOpen = c.startingUp;
        processor->adShowing = c.adShowing;
        // The flags alone move nothing; the views follow them here.
        root.refreshState();

        EXPECT_EQ (visibleBackToFront (root), c.expected) << "starting up " << c.startingUp << ", advertisement " << c.adShowing;
        EXPECT_EQ (root.getSplash().isShineRunning(), c.startingUp || c.adShowing);
    }

    // The main screen ends at 819 and the bar at 847, one row short of the 848 of the canvas. The
    // overlay leaves 24 rows free above and below it.
    EXPECT_EQ (main->getBounds(), juce::Rectangle<int> (0, 0, 1484, 819));
    EXPECT_EQ (bar->getBounds(), juce::Rectangle<int> (0, 819, 1484, 28));
    EXPECT_EQ (overlay->getBounds(), juce::Rectangle<int> (0, 24, 1484, 800));
    EXPECT_EQ (splash->getBounds(), juce::Rectangle<int> (0, 0, 1484, 848));
}

TEST_F (EditorWindowTest, AnEditorOpenedAfterStartUpNeverShowsTheSplash)
{
    processor->startupWindowOpen = false;
    auto editor = openEditor();

    EXPECT_FALSE (editor->getRootView().getSplash().isVisible());
    EXPECT_TRUE (editor->getRootView().getMainScreen()->isVisible());
}

TEST_F (EditorWindowTest, TheOverlaysReportsShowAtTheNextRefreshNotAtOnce)
{
    processor->startupWindowOpen = false;
    auto editor = openEditor();
    auto& root = editor->getRootView();

    // The report sets the processor's flag at once but leaves the views alone, so flag and window
    // disagree until the next refreshState.
    root.advertisementShown();
    EXPECT_TRUE (processor->adShowing.load());
    EXPECT_FALSE (root.getAdvertisementOverlay()->isVisible());
    root.refreshState();
    EXPECT_TRUE (root.getAdvertisementOverlay()->isVisible());

    root.advertisementClosed();
    EXPECT_FALSE (processor->adShowing.load());
    EXPECT_TRUE (root.getAdvertisementOverlay()->isVisible());
    root.refreshState();
    EXPECT_FALSE (root.getAdvertisementOverlay()->isVisible());
    EXPECT_TRUE (root.getMainScreen()->isVisible());
}

TEST_F (EditorWindowTest, ClosingTheWindowWhileAnAdvertisementShowsLetsTheNextOneOpenUncovered)
{
    processor->startupWindowOpen = false;
    // The editor is a temporary and is destroyed at the end of this statement, with the
    // advertisement still showing. The processor lives on, so the flag has to be cleared as the
    // editor goes, or the next editor would open with the overlay up.
    openEditor()->getRootView().advertisementShown();
    EXPECT_FALSE (processor->adShowing.load());

    auto editor = openEditor();
    EXPECT_TRUE (editor->getRootView().getMainScreen()->isVisible());
}

TEST_F (EditorWindowTest, AChildHandedInTakesItsPlaceAndFollowsTheRules)
{
    processor->startupWindowOpen = false;
    auto editor = openEditor();
    auto& root = editor->getRootView();

    auto bar = std::make_unique<juce::Component>();
    // Taken before the move, which leaves the unique_ptr empty.
    auto* placed = bar.get();
    root.setInformationBar (std::move (bar));

    EXPECT_EQ (root.getInformationBar(), placed);
    EXPECT_EQ (placed->getParentComponent(), &root);
    EXPECT_EQ (placed->getBounds(), PluginInterface::informationBarBounds());
    EXPECT_TRUE (placed->isVisible());

    processor->adShowing = true;
    root.refreshState();
    EXPECT_FALSE (placed->isVisible());
    // The bar was handed in after the overlay was already there, yet the overlay must still be the
    // frontmost child.
    EXPECT_EQ (visibleBackToFront (root).back(), root.getAdvertisementOverlay());
}

TEST_F (EditorWindowTest, AScaleChangeAppliesAtOnceAndANeedlessRefreshLaysNothingOut)
{
    processor->startupWindowOpen = false;
    auto editor = openEditor();
    auto& root = editor->getRootView();
    auto screen = std::make_unique<LayoutCounter>();
    auto* counter = screen.get();
    root.setMainScreen (std::move (screen));

    // Written straight to the manager, so it is refreshState that has to notice the new scale.
    // Only the root view's transform takes the 1.5; its bounds stay in canvas units, so its
    // children are laid out the same at every scale.
    editor->scalingManager.scalePercent = 150;
    root.refreshState();
    EXPECT_EQ (root.getUiScale(), 1.5f);
    EXPECT_TRUE (root.getTransform() == juce::AffineTransform::scale (1.5f));
    EXPECT_EQ (root.getBounds(), juce::Rectangle<int> (0, 0, 1484, 848));

    // JUCE ignores repaint requests from an invisible component, so a count of zero would prove
    // nothing without this.
    root.setVisible (true);
    const RepaintSpy spy (root);
    // Read after the scale change, so that only layouts caused by the three idle refreshes would
    // show.
    const auto layouts = counter->layouts;
    const auto visibility = counter->isVisible();

    for (int tick = 0; tick < 3; ++tick)
        root.refreshState();

    EXPECT_EQ (spy.count(), 0);
    EXPECT_EQ (counter->layouts, layouts);
    EXPECT_EQ (counter->isVisible(), visibility);
}

TEST_F (EditorWindowTest, OpensAtTheStoredScaleCappedByTheDisplayAndSizesTheWindow)
{
    // Without a display every scale fits and Auto is 100.
    struct Case { const char* stored; int storedPercent; int scale; int width, height; };
    // "125" is rounded to 120, and 1484 x 1.2 = 1780.8 and 848 x 1.2 = 1017.6 give a window of
    // 1781 x 1018. Empty and unreadable texts both count as Auto, stored as 0.
    const Case cases[] = { { "", 0, 100, 1484, 848 }, { "125", 120, 120, 1781, 1018 }, { "110", 110, 110, 1632, 933 },
                           { "3", 50, 50, 742, 424 }, { "abc", 0, 100, 1484, 848 } };

    for (const auto& c : cases)
    {
        // Written before the editor is created, because the scale is taken from the settings as it
        // opens.
        SettingsManager::setValue (SettingsKeys::editorScale, c.stored);
        auto editor = openEditor();

        EXPECT_EQ (editor->scalingManager.storedScalePercent, c.storedPercent) << c.stored;
        EXPECT_EQ (editor->scalingManager.scalePercent, c.scale) << c.stored;
        EXPECT_EQ (editor->getWidth(), c.width) << c.stored;
        EXPECT_EQ (editor->getHeight(), c.height) << c.stored;
        EXPECT_EQ (editor->getRootView().getUiScale(), (float) c.scale / 100.0f) << c.stored;
    }
}

TEST_F (EditorWindowTest, StoringAndClearingTheScaleWritesOnlyChanges)
{
    auto editor = openEditor();

    // 0 is the manager's own value for Auto, so a choice of 0 has to be raised to the lowest step
    // before it is stored.
    editor->setStoredScale (0);   // a choice, never Auto
    EXPECT_EQ (editor->scalingManager.storedScalePercent, 50);
    EXPECT_EQ (SettingsManager::getValue (SettingsKeys::editorScale), "50");
    EXPECT_EQ (editor->getWidth(), 742);

    editor->setStoredScale (145);
    EXPECT_EQ (editor->scalingManager.storedScalePercent, 140);
    EXPECT_EQ (editor->scalingManager.scalePercent, 140);
    EXPECT_EQ (editor->getRootView().getUiScale(), 1.4f);

    // A marker scale that applying any scale would replace (the window puts back any other size).
    editor->scalingManager.scalePercent = 120;
    editor->setStoredScale (140);   // already stored: nothing written, nothing resized
    EXPECT_EQ (editor->scalingManager.scalePercent, 120);

    // Going back to Auto stores an empty text, not "0", and resizes the window at once, here from
    // 140 to 100 %.
    editor->clearStoredScale();
    EXPECT_EQ (editor->scalingManager.storedScalePercent, 0);
    EXPECT_EQ (SettingsManager::getValue (SettingsKeys::editorScale), "");
    EXPECT_EQ (editor->scalingManager.scalePercent, 100);
    EXPECT_EQ (editor->getWidth(), 1484);

    editor->scalingManager.scalePercent = 120;
    editor->clearStoredScale();   // already Auto
    EXPECT_EQ (editor->scalingManager.scalePercent, 120);
}

TEST_F (EditorWindowTest, RedoIsRefusedWhileAJobRunsAndTellsTheHostOnlyWhenSomethingWasRedone)
{
    auto editor = openEditor();
    HostNotifications host;
    processor->addListener (&host);

    int value = 0;
    editor->getUndoManager().beginNewTransaction ("Set");
    // The first function runs on perform and redo, the second on undo. The undo manager takes
    // ownership of the action. After the undo below, value is 0 again and one redo is waiting.
    editor->getUndoManager().perform (new UndoableStateCommand::SimpleAction ([&] { value = 1; }, [&] { value = 0; }, 1));
    editor->getUndoManager().undo();
    // Forgets what the set-up above may have sent, so that only the redo calls are counted.
    host.count = 0;

    const auto revision = processor->modelRevision.load();
    // The refused redo must also stay in the history: the same action is redone once the flag is
    // cleared.
    processor->jobs.importRunning = true;
    editor->getCommands().redo();
    EXPECT_EQ (value, 0);
    EXPECT_EQ (processor->modelRevision.load(), revision);

    processor->jobs.importRunning = false;
    editor->getCommands().redo();
    EXPECT_EQ (value, 1);
    EXPECT_EQ (processor->modelRevision.load(), revision + 1);
    EXPECT_EQ (host.count, 1);

    // An empty redo still raises modelRevision, from one to two above the start, so the revision
    // does not tell whether something was redone. The host's count does, and it stays at 1.
    editor->getCommands().redo();   // nothing left to redo
    EXPECT_EQ (processor->modelRevision.load(), revision + 2);
    EXPECT_EQ (host.count, 1);

    // The processor outlives this local listener and would be left with a dangling pointer to it.
    processor->removeListener (&host);
}
}

namespace
{
TEST_F (EditorWindowTest, WritesTheWindowAtFiftyOneHundredAndOneHundredFiftyPercent)
{
    struct Case { int percent; bool startingUp; const char* name; };
    const Case cases[] = { { 50, false, "editor_window_050" }, { 100, false, "editor_window_100" },
                           { 150, false, "editor_window_150" }, { 100, true, "editor_window_100_splash" } };

    for (const auto& c : cases)
    {
        // Both the start-up flag and the stored scale are set before the editor opens, so each
        // image shows a freshly opened window. The last row has the flag set and shows the splash.
        processor->startupWindowOpen = c.startingUp;
        SettingsManager::setValue (SettingsKeys::editorScale, juce::String (c.percent));
        auto editor = openEditor();
        editor->setVisible (true);
        const auto image = paintView (*editor);

        // The canvas fills the window exactly: its last row and column are painted by the root view.
        EXPECT_EQ (image.getWidth(), EditorScale::windowSize (c.percent).x) << c.name;
        // The corner is the first place to show a gap if the scaled canvas came out smaller than
        // the window; a pixel that is not fully opaque there fails the test.
        const auto corner = pixelAt (image, image.getWidth() - 1, image.getHeight() - 1);
        EXPECT_EQ (corner.getAlpha(), 255) << c.name;
        EXPECT_TRUE (writePng (image, getReviewFolder().getChildFile (juce::String (c.name) + ".png"))) << c.name;
    }
}
}
