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

    // Another program's window that takes dropped files, at those screen bounds; returns once it
    // shows.
    void openDropTarget (juce::Rectangle<int> bounds)
    {
        ASSERT_TRUE (target.start ({ TAVIK_DROP_TARGET_WINDOW, juce::String (bounds.getX()), juce::String (bounds.getY()),
                                     juce::String (bounds.getWidth()), juce::String (bounds.getHeight()), "20",
                                     report.getFullPathName() }).wasOk());
        ASSERT_TRUE (settleUntil ([this] { return targetReported ("shown"); }, 20000)) << "the other window never showed";
    }

    bool targetReported (const juce::String& line) const
    {
        juce::StringArray lines;
        report.readLines (lines);
        return lines.contains (line);
    }

    // The system pointer pressed on the card's centre, moved in steps to `to` (in the card's
    // coordinates) with the button held, and released there; the framework sees each step. A hand
    // lets go over another program's window only once that window has answered the drag (it
    // reports so; meanwhile the pointer moves on by a pixel now and then, as only a move makes the
    // desktop ask it again); the card's own window answers at once.
    void dragCardTo (juce::Point<int> to, bool overTheOtherWindow)
    {
        pressAndMove (overlay, overlay.getLocalBounds().getCentre(), to, 10);

        for (int nudge = 0; overTheOtherWindow && ! targetReported ("over") && nudge < 400; ++nudge)
        {
            moveHeldPointer (overlay, to + juce::Point<int> (nudge % 2, 0));
            settle (50);
        }

        EXPECT_TRUE (! overTheOtherWindow || targetReported ("over")) << "the drag never reached the other window";
        release();
    }

    ViewContextRig rig;
    juce::File folder = juce::File::createTempFile ("drag-to-daw-window");
    juce::File exported = folder.getChildFile ("Tavik Export.wav");
    juce::File report = folder.getChildFile ("drop-target-report.txt");
    SpawnedProcess target;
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
    openDropTarget (targetBounds);
    ASSERT_FALSE (overlay.getScreenBounds().intersects (targetBounds));

    dragCardTo (overlay.getLocalPoint (nullptr, targetBounds.getCentre()), true);
    settleUntil ([this] { return ! rig.status->dialogs.showDragToDaw.load(); }, 20000);
    const auto ended = target.waitForExit ([this] { settleUntil ([] { return false; }, 5); return false; });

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

    dragCardTo (overlay.getLocalBounds().getCentre() + juce::Point<int> (60, 40), false);
    settleUntil ([this] { return ! overlay.isDragging() && rig.hint.get() == DragToDawOverlay::dragHint; }, 20000);

    EXPECT_TRUE (rig.status->dialogs.showDragToDaw.load());
    EXPECT_FALSE (overlay.isDragging());
    EXPECT_EQ (rig.hint.get(), DragToDawOverlay::dragHint);
}
