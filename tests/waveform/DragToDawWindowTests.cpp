#include "ui/cards/DragToDawOverlay.h"

#include "support/DesktopWindowTest.h"
#include "support/JuceTestEnvironment.h"
#include "support/ViewContextRig.h"

#include "platform/linux/SpawnedProcess.h"

namespace
{
struct DragToDawWindowTest : DesktopWindowTest
{
    void SetUp() override
    {
        DesktopWindowTest::SetUp();
        folder.createDirectory();
        exported.replaceWithText ("RIFF");
        rig.status->dialogs.exportedFiles.record (exported);
    }

    void TearDown() override
    {
        DesktopWindowTest::TearDown();
        folder.deleteRecursively();
    }

    // The system pointer pressed over from, moved in steps to to and released there, through the
    // X server's test extension, while this thread keeps delivering the windows' messages.
    void dragWithThePointer (juce::Point<int> from, juce::Point<int> to)
    {
        juce::StringArray arguments { "/usr/bin/xdotool", "mousemove", juce::String (from.x), juce::String (from.y),
                                      "sleep", "0.3", "mousedown", "1", "sleep", "0.2" };

        for (int step = 1; step <= 10; ++step)
        {
            const auto at = from + (to - from) * step / 10;
            arguments.addArray ({ "mousemove", juce::String (at.x), juce::String (at.y), "sleep", "0.1" });
        }

        arguments.addArray ({ "sleep", "0.3", "mouseup", "1", "sleep", "0.3" });

        SpawnedProcess xdotool;
        ASSERT_TRUE (xdotool.start (arguments).wasOk());
        const auto outcome = xdotool.waitForExit ([] { pumpMessagesFor (5); return false; });
        EXPECT_TRUE (outcome.succeeded()) << xdotool.getOutput();
    }

    ViewContextRig rig;
    juce::File folder = juce::File::createTempFile ("drag-to-daw-window");
    juce::File exported = folder.getChildFile ("Tavik Export.wav");
    DragToDawOverlay overlay { rig.context };
};
}

// The file dragged from the card lands in the other window as its own path; the card goes.
TEST_F (DragToDawWindowTest, AFileDraggedFromTheCardLandsInAnotherWindow)
{
    overlay.setSize (400, 300);
    rig.status->dialogs.showDragToDaw = true;
    showInWindow (overlay);
    ASSERT_EQ (overlay.getFilePath(), exported.getFullPathName());

    // Another program's window that takes dropped files, beside the card.
    const juce::Rectangle<int> targetBounds (700, 120, 400, 300);
    SpawnedProcess target;
    ASSERT_TRUE (target.start ({ TAVIK_DROP_TARGET_WINDOW, juce::String (targetBounds.getX()), juce::String (targetBounds.getY()),
                                 juce::String (targetBounds.getWidth()), juce::String (targetBounds.getHeight()), "20" }).wasOk());
    settle (1500);
    ASSERT_FALSE (overlay.getScreenBounds().intersects (targetBounds));

    dragWithThePointer (overlay.getScreenBounds().getCentre(), targetBounds.getCentre());
    pumpMessagesUntil ([this] { return ! rig.status->dialogs.showDragToDaw.load(); }, 5000);
    const auto ended = target.waitForExit ([] { pumpMessagesFor (5); return false; });

    EXPECT_TRUE (ended.succeeded());
    EXPECT_EQ (target.getOutput().trim(), "dropped " + exported.getFullPathName());
    EXPECT_FALSE (rig.status->dialogs.showDragToDaw.load()) << "dropped elsewhere, the card goes";
    EXPECT_FALSE (overlay.isDragging());
    EXPECT_TRUE (exported.existsAsFile());
}

// Dropped back on the card, the drag ends there: the card stays, in its normal look.
TEST_F (DragToDawWindowTest, AFileDroppedBackOnTheCardKeepsIt)
{
    overlay.setSize (400, 300);
    rig.status->dialogs.showDragToDaw = true;
    showInWindow (overlay);

    const auto bounds = overlay.getScreenBounds();
    dragWithThePointer (bounds.getCentre(), bounds.getCentre() + juce::Point<int> (60, 40));
    settle (300);

    EXPECT_TRUE (rig.status->dialogs.showDragToDaw.load());
    EXPECT_FALSE (overlay.isDragging());
    EXPECT_EQ (rig.hint.get(), DragToDawOverlay::dragHint);
}
