#include "ui/cards/DragToDawOverlay.h"
#include "ui/screen/RealtimeScreen.h"

#include "support/JuceTestEnvironment.h"
#include "support/ScopedTestEnvironment.h"
#include "support/ViewContextRig.h"
#include "support/ViewEvents.h"
#include "support/ViewImages.h"

#include <gtest/gtest.h>

namespace
{
// The screen with an exported file in a private folder; until the exports land, the test records
// the file as exported and raises the card's flag itself.
struct DragToDawTest : ::testing::Test
{
    DragToDawTest()
    {
        exported = folder.getFile ("Tavik Export.wav");
        exported.replaceWithText ("RIFF");
        screen->setBounds (0, 0, 1484, 800);
        screen->setVisible (true);
        rig.tick.tick();
    }

    DragToDawOverlay& overlay() { return screen->getDragToDawOverlay(); }

    void raise (const juce::File& file, bool madeByExport = true)
    {
        if (madeByExport)
            rig.status->dialogs.exportedFiles.record (file);

        rig.status->dialogs.showDragToDaw = true;
        rig.tick.tick();
    }

    void drag() { overlay().mouseDrag (ViewEvents::mouse (overlay(), { 300, 300 }, { 290, 300 })); }

    ScopedTemporaryHome home;
    struct Folder
    {
        Folder() { root.createDirectory(); }
        ~Folder() { root.deleteRecursively(); }
        juce::File getFile (const juce::String& name) const { return root.getChildFile (name); }
        juce::File root = juce::File::createTempFile ("drag-to-daw");
    } folder;
    juce::File exported;
    ViewContextRig rig;
    std::unique_ptr<RealtimeScreen> screen = std::make_unique<RealtimeScreen> (rig.context);
};
}

TEST_F (DragToDawTest, TheFlagShowsTheCardOverTheWholeScreenWithTheNewestExport)
{
    EXPECT_FALSE (overlay().isVisible());
    raise (exported);
    EXPECT_TRUE (overlay().isVisible());
    EXPECT_EQ (overlay().getBounds(), screen->getLocalBounds());
    EXPECT_EQ (overlay().getFilePath(), exported.getFullPathName());
    EXPECT_EQ (overlay().getCancelButton().getBounds(), juce::Rectangle<int> ((1484 - 40) / 2, 800 - 68, 40, 40));

    overlay().mouseEnter (ViewEvents::mouse (overlay(), { 300, 300 }, ViewEvents::noButtons));
    EXPECT_EQ (rig.hint.get(), DragToDawOverlay::dragHint);
    overlay().mouseExit (ViewEvents::mouse (overlay(), { 300, 300 }, ViewEvents::noButtons));
    EXPECT_EQ (rig.hint.get(), juce::String());

    rig.status->dialogs.showDragToDaw = false;
    rig.tick.tick();
    EXPECT_FALSE (overlay().isVisible());
}

// The cancel button deletes the exported file, but only one of our exports, never a folder and
// never twice; it always lowers the flag.
TEST_F (DragToDawTest, CancelDeletesOnlyAFileOurExportWrote)
{
    const auto other = folder.getFile ("Not Ours.wav");
    other.replaceWithText ("RIFF");
    const auto subfolder = folder.getFile ("A Folder");
    subfolder.createDirectory();

    struct Row { const char* name; juce::File file; bool madeByExport; bool deleted; };
    const Row rows[] = {
        { "our export", exported, true, true },
        { "a file no export of ours wrote", other, false, false },
        { "a folder", subfolder, true, false },
        { "our export, already gone", exported, true, false },
    };

    for (const auto& row : rows)
    {
        const auto existed = row.file.exists();
        raise (row.file, row.madeByExport);
        overlay().getCancelButton().triggerClick();
        dispatchPendingMessages();
        EXPECT_EQ (existed && ! row.file.exists(), row.deleted) << row.name;
        EXPECT_FALSE (rig.status->dialogs.showDragToDaw.load()) << row.name;
        EXPECT_TRUE (overlay().getFilePath().isEmpty()) << row.name;

        // A second cancel finds no path and only lowers the flag again.
        rig.status->dialogs.showDragToDaw = true;
        overlay().getCancelButton().triggerClick();
        dispatchPendingMessages();
        EXPECT_FALSE (rig.status->dialogs.showDragToDaw.load()) << row.name;
        rig.tick.tick();
    }

    EXPECT_TRUE (other.existsAsFile());
    EXPECT_TRUE (subfolder.isDirectory());
}

// A file moved away, or a folder, is never dragged; without a window the desktop refuses the drag
// and the card stays as it was.
TEST_F (DragToDawTest, OnlyAnExistingFileIsDragged)
{
    struct Row { const char* name; juce::File file; };
    const Row rows[] = { { "moved away", folder.getFile ("Gone.wav") }, { "a folder", folder.root } };

    for (const auto& row : rows)
    {
        raise (row.file);
        rig.hint.set ("before");
        drag();
        EXPECT_FALSE (overlay().isDragging()) << row.name;
        EXPECT_EQ (rig.hint.get(), "before") << row.name;
        EXPECT_TRUE (overlay().isVisible()) << row.name;
    }

    raise (exported);
    drag();
    EXPECT_FALSE (overlay().isDragging()) << "no window, no desktop drag";
    EXPECT_TRUE (rig.status->dialogs.showDragToDaw.load());
}

// Dropped back on the card, it stays and looks as before; dropped elsewhere, it goes and the file
// stays where it is.
TEST_F (DragToDawTest, WhereTheDragEndsDecidesWhetherTheCardStays)
{
    raise (exported);
    const auto inside = overlay().getScreenBounds().getCentre();
    overlay().finishDrag (inside);
    EXPECT_EQ (rig.hint.get(), DragToDawOverlay::dragHint);
    EXPECT_FALSE (overlay().isDragging());
    EXPECT_TRUE (rig.status->dialogs.showDragToDaw.load());

    overlay().finishDrag (overlay().getScreenBounds().getBottomRight() + juce::Point<int> (10, 10));
    EXPECT_EQ (rig.hint.get(), juce::String());
    EXPECT_FALSE (rig.status->dialogs.showDragToDaw.load());
    EXPECT_TRUE (exported.existsAsFile());
}
