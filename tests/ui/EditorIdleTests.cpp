/*
 * Opens a real editor on a real processor and refreshes it by hand through getTick().tick(), so no
 * message loop has to run. The fixture puts the editor past start-up and makes it visible, and
 * showPage changes the processor's page and lets the views catch up. The tests then either walk
 * the component tree for waveforms that count as shown or watch the root view for repaints.
 */
#include "support/RepaintSpy.h"
#include "support/ScopedTestEnvironment.h"

#include "processor/PluginProcessor.h"
#include "ui/shell/PluginInterface.h"
#include "ui/shell/PluginProcessorEditor.h"
#include "ui/waveform/WaveformComponent.h"

#include <gtest/gtest.h>

// What the editor costs while nothing happens: the other pages' views are skipped by the one tick,
// and a tick that finds nothing changed asks for no repaint anywhere in the window.

namespace
{
class EditorIdleTest : public ::testing::Test
{
protected:
    EditorIdleTest()
    {
        // Set before the editor opens: during start-up the root view shows the splash in place of
        // the main screen, and with it the pages.
        processor->startupWindowOpen = false;
        editor.reset (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
        editor->setVisible (true);
    }

    void showPage (int page)
    {
        processor->activePage = page;

        // The page switch, then the first refreshes of what it shows.
        for (int i = 0; i < 4; ++i)
            editor->getTick().tick();
    }

    std::vector<const WaveformComponent*> shownWaveforms() const
    {
        std::vector<const WaveformComponent*> shown;
        collectShownWaveforms (*editor, shown);
        return shown;
    }

    // The walk goes down through hidden views too, so a waveform is left out only because
    // ViewTick::isShown turned it down.
    static void collectShownWaveforms (const juce::Component& view, std::vector<const WaveformComponent*>& shown)
    {
        for (auto* child : view.getChildren())
        {
            if (auto* waveform = dynamic_cast<const WaveformComponent*> (child); waveform != nullptr && ViewTick::isShown (*waveform))
                shown.push_back (waveform);

            collectShownWaveforms (*child, shown);
        }
    }

    ScopedTemporaryHome home;
    std::unique_ptr<PluginProcessor> processor = std::make_unique<PluginProcessor>();
    // Declared last, so that it is destroyed before the processor that created it.
    std::unique_ptr<PluginProcessorEditor> editor;
};
}

TEST_F (EditorIdleTest, OnlyTheShownTracksWaveformIsRefreshed)
{
    const struct
    {
        int page;
        size_t shownWaveforms;
        const char* name;
    } rows[] {
        { 1, 1, "track A's page: its waveform alone" },
        { 5, 1, "track E's page: its waveform alone" },
        { 0, 0, "the performance page: none of the nine" },
    };

    for (const auto& row : rows)
    {
        showPage (row.page);
        EXPECT_EQ (shownWaveforms().size(), row.shownWaveforms) << row.name;
    }
}

TEST_F (EditorIdleTest, ATickThatFindsNothingChangedRepaintsNothing)
{
    for (const auto page : { 1, 0 })
    {
        showPage (page);
        // The spy starts after showPage, so the repaints of the page switch itself do not count.
        const RepaintSpy spy (editor->getRootView());

        for (int i = 0; i < 2 * ViewTick::hz; ++i)
            editor->getTick().tick();

        EXPECT_EQ (spy.count(), 0) << "page " << page << ", repainted " << spy.area().toString();
    }
}
