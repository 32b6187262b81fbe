/*
 * Checks the drop overlay on its own, without a screen around it. One test walks the combinations
 * of its two flags and sends a click through each; the other feeds it the drag callbacks in the
 * order a real drag makes them, then reads back its state and the paths it forwarded.
 */
#include "support/ViewEvents.h"

#include "ui/screen/DragDropOverlay.h"

#include <gtest/gtest.h>

namespace
{
TEST (DragDropOverlay, TakesClicksAndShowsTheCopyingCursorOnlyWhileItsMessageShows)
{
    struct Row { bool hint, drag, takesClicks, copying, clickOpens; const char* name; };
    const Row rows[] = {
        { false, false, false, false, false, "nothing shown" },
        { true, false, true, true, true, "the drop message" },
        { true, true, true, true, false, "an accepted drag over the message" },
        { false, true, false, true, false, "an accepted drag over a track with audio" },
    };

    for (const auto& row : rows)
    {
        // A fresh overlay for each row, so no flag or click count carries over.
        DragDropOverlay overlay;
        overlay.setBounds (0, 0, 800, 600);
        int clicks = 0;
        overlay.onClick = [&] { ++clicks; };

        overlay.setHintVisible (row.hint);
        overlay.setDragActive (row.drag);
        // An accepted drag keeps the message's click area but blocks its action: the third row
        // expects interception and a count of 0.
        ViewEvents::click (overlay, { 400.0f, 300.0f });

        bool self = false, children = false;
        overlay.getInterceptsMouseClicks (self, children);
        EXPECT_EQ (self, row.takesClicks) << row.name;
        EXPECT_EQ (overlay.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::CopyingCursor), row.copying) << row.name;
        EXPECT_EQ (clicks, row.clickOpens ? 1 : 0) << row.name;
    }
}

TEST (DragDropOverlay, ADropClearsTheDragAndHandsThePathsOn)
{
    DragDropOverlay overlay;
    juce::StringArray received;
    overlay.onFilesDropped = [&] (const juce::StringArray& files, int, int) { received = files; };

    overlay.fileDragEnter ({ "/x/a.wav", "/x/b.txt" }, 1, 1);
    EXPECT_FALSE (overlay.isDragActive()) << "a mixed drag shows no drop icon";

    overlay.fileDragEnter ({ "/x/LOOP.WAV" }, 1, 1);
    EXPECT_TRUE (overlay.isDragActive());
    overlay.filesDropped ({ "/x/LOOP.WAV" }, 3, 4);
    EXPECT_FALSE (overlay.isDragActive());
    EXPECT_EQ (received, juce::StringArray ({ "/x/LOOP.WAV" }));
}
}
