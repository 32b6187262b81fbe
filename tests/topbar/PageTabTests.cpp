/*
 * Moves a simulated pointer over the page tabs of a rigged top bar and checks what comes back: the
 * hint text, a tab's opacity, the active page and the dialog flags. Tests that change track or
 * status data for the tabs call poll so that the bar takes it up. The menu tests need no pointer:
 * they ask TrackTabMenu for its items, or pass an id to choose, using the rig's context. Tab 0 is
 * REC and tab n belongs to track n - 1, so tab 1 shows Audio Track A.
 */
#include "TopBarRig.h"

#include "support/ViewEvents.h"
#include "support/ViewImages.h"

#include "ui/topbar/TrackTabMenu.h"
#include "ui/widgets/UiPalette.h"

#include <gtest/gtest.h>

// The page tabs: their hover texts and clicks, and the track tab's menu with what its choices do.

namespace
{
// Turns each item into one string, so that a single comparison covers the wording and the enabled
// state. An item with id 0 is a separator and becomes "---"; a disabled one gets " [off]" at its
// end.
juce::StringArray texts (const std::vector<TrackTabMenu::Item>& items)
{
    juce::StringArray result;

    for (const auto& item : items)
        result.add (item.id == 0 ? juce::String ("---") : item.text + (item.enabled ? "" : " [off]"));

    return result;
}

// The hint has to be read before the exit event, because leaving the tab empties the slot.
juce::String tabHoverText (TopBarRig& bar, juce::Component& tab)
{
    ViewEvents::enter (tab);
    const auto text = bar.hint();
    ViewEvents::exit (tab);
    return text;
}
}

TEST (PageTab, HoverTexts)
{
    TopBarRig bar (false, 1);
    EXPECT_EQ (tabHoverText (bar, bar.tab (0)), "REC: show the performance page and play your saved chops from every track (0 saved)");
    EXPECT_EQ (tabHoverText (bar, bar.tab (1)), "Audio Track A is empty. Import audio with the folder icon (right-click to duplicate or delete the track)");

    // This is a copy, so the new count takes effect only with the store. The chops sit on track E
    // while page 1 is showing, so the REC text has to count beyond the shown track.
    auto chops = bar.track (4).savedChops.get();
    chops.count = 3;
    bar.track (4).savedChops.store (chops);
    bar.track (0).displayName.set ("Named");
    bar.giveAudio (0);
    bar.poll();
    EXPECT_EQ (tabHoverText (bar, bar.tab (0)), "REC: show the performance page and play your saved chops from every track (3 saved)");
    EXPECT_EQ (tabHoverText (bar, bar.tab (1)), "Audio Track A: use the arrows to step tracks (right-click to duplicate or delete this track)")
        << "the letter, never the name";

    bar.rig.status->externalRecord.externalRecordOpen = true;
    bar.poll();
    ViewEvents::enter (bar.tab (1));
    EXPECT_EQ (bar.hint(), "Close External Record to change page.");
    EXPECT_NEAR (bar.tab (1).getAlpha(), 0.35f, 0.001f) << "a disabled tab does not light up";
    ViewEvents::exit (bar.tab (1));
    EXPECT_TRUE (bar.hint().isEmpty());
}

TEST (PageTab, HoverLightsATabAndLeavingRestoresItsRestingOpacity)
{
    TopBarRig bar (false, 1);
    auto& rec = bar.tab (0);
    // JUCE keeps a component's opacity in eight bits: 0.55 is stored as 140 of 255 and reads back
    // as about 0.549, hence the tolerance. 1.0 survives exactly.
    EXPECT_NEAR (rec.getAlpha(), 0.55f, 0.001f);
    ViewEvents::enter (rec);
    EXPECT_FLOAT_EQ (rec.getAlpha(), 1.0f);
    bar.poll();
    EXPECT_FLOAT_EQ (rec.getAlpha(), 1.0f) << "the poll leaves a hovered tab lit";
    ViewEvents::exit (rec);
    EXPECT_NEAR (rec.getAlpha(), 0.55f, 0.001f);
}

TEST (PageTab, ClicksChangeThePageUnlessDisabled)
{
    TopBarRig bar (false, 3);
    ViewEvents::click (bar.tab (0), { 20.0f, 20.0f });
    EXPECT_EQ (bar.rig.session->activePage.load(), 0);
    EXPECT_TRUE (bar.tab (0).isCurrent) << "the bar refreshes at once";

    // The page is left at 3 so that a blocked click on REC that got through would show up as a
    // change to 0.
    ViewEvents::click (bar.tab (3), { 20.0f, 20.0f });
    EXPECT_EQ (bar.rig.session->activePage.load(), 3);

    // A right-click or a Ctrl-click on REC does nothing.
    for (auto mods : { ViewEvents::rightButton, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier) })
    {
        ViewEvents::click (bar.tab (0), { 20.0f, 20.0f }, mods);
        EXPECT_EQ (bar.rig.session->activePage.load(), 3);
    }

    bar.rig.status->externalRecord.externalRecordOpen = true;
    bar.poll();
    ViewEvents::click (bar.tab (0), { 20.0f, 20.0f });
    EXPECT_EQ (bar.rig.session->activePage.load(), 3);
}

TEST (TrackTabMenu, ItemsAndTheirEnabledStates)
{
    struct Row
    {
        const char* name;
        bool audio, path;
        // The track being imported into, or -1 for none. Track 5 is not the track whose menu is
        // asked for: an import elsewhere blocks this menu too.
        int importing;
        juce::String deleteText, duplicateText;
    };

    // Being empty or without audio is reported ahead of a running import. With a path, no audio
    // and an import, delete has something to remove and so says importing, while duplicate says no
    // audio.
    const Row rows[] {
        { "audio",                 true,  true,  -1, "Delete Track C",             "Duplicate to Track A" },
        { "a path without audio",  false, true,  -1, "Delete Track C",             "Duplicate to Track A (no audio) [off]" },
        { "empty",                 false, false, -1, "Delete Track C (empty) [off]", "Duplicate to Track A (no audio) [off]" },
        { "audio, importing",      true,  true,   5, "Delete Track C (importing) [off]", "Duplicate to Track A (importing) [off]" },
        { "empty, importing",      false, false,  5, "Delete Track C (empty) [off]", "Duplicate to Track A (no audio) [off]" },
        { "path, importing",       false, true,   5, "Delete Track C (importing) [off]", "Duplicate to Track A (no audio) [off]" },
    };

    for (const auto& row : rows)
    {
        TopBarRig bar;

        if (row.audio)
            bar.giveAudio (2);

        if (row.path)
            bar.track (2).lastImportPath.set ("/tmp/loop.wav");

        bar.rig.status->jobs.importTrack = row.importing;
        const auto items = texts (TrackTabMenu::itemsFor (bar.rig.context, 2));
        // Delete, a separator and eight targets: nine tracks less the source.
        ASSERT_EQ (items.size(), 10) << row.name;
        EXPECT_EQ (items[0], row.deleteText) << row.name;
        EXPECT_EQ (items[1], "---") << row.name;
        EXPECT_EQ (items[2], row.duplicateText) << row.name;
        EXPECT_FALSE (items.joinIntoString ("|").contains ("Duplicate to Track C")) << "never onto itself: " << row.name;
        EXPECT_TRUE (items[3].startsWith ("Duplicate to Track B")) << row.name;
        EXPECT_TRUE (items[4].startsWith ("Duplicate to Track D")) << "A to I in order: " << row.name;
        EXPECT_TRUE (items[9].startsWith ("Duplicate to Track I")) << row.name;
    }

    // The ids: 100 deletes, i + 1 duplicates onto track i.
    TopBarRig bar;
    const auto items = TrackTabMenu::itemsFor (bar.rig.context, 2);
    EXPECT_EQ (items[0].id, TrackTabMenu::deleteItemId);
    EXPECT_EQ (items[2].id, 1);
    // Track D has index 3, hence id 4. Id 3 would be track C itself and is not offered.
    EXPECT_EQ (items[4].id, 4);
}

TEST (TrackTabMenu, DeleteOutcomes)
{
    TopBarRig bar;
    // The menu shows this item disabled for an empty track, but choose is called directly, so the
    // refusal has to come from choose itself.
    TrackTabMenu::choose (bar.rig.context, 2, TrackTabMenu::deleteItemId);
    EXPECT_EQ (bar.hint(), "Audio Track C is already empty");
    EXPECT_FALSE (bar.rig.status->dialogs.deleteTrack.raised.load());

    bar.track (2).lastImportPath.set ("/tmp/missing.wav");
    TrackTabMenu::choose (bar.rig.context, 2, TrackTabMenu::deleteItemId);
    EXPECT_TRUE (bar.rig.status->dialogs.deleteTrack.raised.load()) << "a path alone can be deleted";
    EXPECT_EQ (bar.rig.status->dialogs.deleteTrack.track.load(), 2);

    // Dismissed, or an id no item has: nothing.
    bar.rig.status->dialogs.reset();
    bar.rig.hint.setStatus ({});

    for (auto id : { 0, 3, 10, 99, -1 })
        TrackTabMenu::choose (bar.rig.context, 2, id);

    EXPECT_FALSE (bar.rig.status->dialogs.deleteTrack.raised.load());
    EXPECT_FALSE (bar.rig.status->dialogs.duplicateTrack.load());
    EXPECT_TRUE (bar.hint().isEmpty());
}

// The source is track C and the target track F, index 5, hence id 6. A target that holds something
// of its own raises the question; otherwise the copy is made without one.
TEST (TrackTabMenu, DuplicateAsksWheneverTheTargetHoldsAnything)
{
    struct Row
    {
        const char* name;
        std::function<void (TopBarRig&, TrackRecord&)> fill;
        bool asks;
    };

    // Each row changes at most one thing on a fresh target, so no other content can be what
    // triggers the question. The last row shows the exception: which effect is selected does not
    // count as content.
    const std::vector<Row> rows {
        { "an empty target",  [] (TopBarRig&, TrackRecord&) {}, false },
        { "audio",            [] (TopBarRig& bar, TrackRecord&) { bar.giveAudio (5); }, true },
        { "saved chops",      [] (TopBarRig&, TrackRecord& t) { auto v = t.savedChops.get(); v.count = 1; t.savedChops.store (v); }, true },
        { "frames",           [] (TopBarRig&, TrackRecord& t) { auto v = t.chopFrames.get(); v.count = 1; t.chopFrames.store (v); }, true },
        { "an effect on",     [] (TopBarRig&, TrackRecord& t) { auto v = t.effectsRack.get(); v.ReverbEnabled = true; t.effectsRack.store (v); }, true },
        { "a knob turned",    [] (TopBarRig&, TrackRecord& t) { auto v = t.effectsRack.get(); v.DelayMix = 0.7f; t.effectsRack.store (v); }, true },
        { "a tail setting",   [] (TopBarRig&, TrackRecord& t) { auto v = t.effectsRack.get(); v.tail.TailDuck = 0.2f; t.effectsRack.store (v); }, true },
        { "the chain order",  [] (TopBarRig&, TrackRecord& t) { auto v = t.effectsRack.get(); std::swap (v.OrderKeys[0], v.OrderKeys[1]); t.effectsRack.store (v); }, true },
        { "a shown effect",   [] (TopBarRig&, TrackRecord& t) { auto v = t.effectsRack.get(); v.ShownKeys[Model::effectEq] = true; t.effectsRack.store (v); }, true },
        { "a name",           [] (TopBarRig&, TrackRecord& t) { t.displayName.set ("Keep me"); }, true },
        { "only a selection", [] (TopBarRig&, TrackRecord& t) { auto v = t.effectsRack.get(); v.SelectedEffectKey = 4; t.effectsRack.store (v); }, false },
    };

    for (const auto& row : rows)
    {
        TopBarRig bar;
        // Without audio in the source, choose would end with its no-audio message whatever the
        // target holds.
        bar.giveAudio (2);
        row.fill (bar, bar.track (5));
        TrackTabMenu::choose (bar.rig.context, 2, 6);

        const auto& dialogs = bar.rig.status->dialogs;
        EXPECT_EQ (dialogs.duplicateTrack.load(), row.asks) << row.name;

        if (row.asks)
        {
            EXPECT_EQ (dialogs.duplicateTrackSource.load(), 2) << row.name;
            EXPECT_EQ (dialogs.duplicateTrackTarget.load(), 5) << row.name;
            EXPECT_TRUE (bar.hint().isEmpty()) << row.name;
        }
        else
        {
            EXPECT_EQ (bar.hint(), "Duplicated Audio Track C to Audio Track F") << row.name << ": at once";
        }
    }
}

TEST (TrackTabMenu, DuplicateFromATrackWithoutAudioOnlySaysSo)
{
    TopBarRig bar;
    bar.track (2).lastImportPath.set ("/tmp/gone.wav");
    // Id 1 aims at track A. A remembered path is enough for a delete but not for a duplicate,
    // which needs audio.
    TrackTabMenu::choose (bar.rig.context, 2, 1);
    EXPECT_EQ (bar.hint(), "Audio Track C has no audio to duplicate");
    EXPECT_FALSE (bar.rig.status->dialogs.duplicateTrack.load());
}

TEST (PageTab, PaintsAtZeroSizeAndWithOneLevel)
{
    TopBarRig bar;
    auto& tab = bar.tab (1);
    tab.isEmpty = false;
    tab.nameText = "Name";
    tab.levels = { 0.7f };

    juce::Image image (juce::Image::ARGB, 240, 60, true);

    // Nothing is checked inside the loop; it is enough that painting gets through an empty, a
    // flat, a narrow and a tiny area. The full 200 by 48 comes last because the picture below is
    // taken at that size.
    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (10, 0), juce::Point<int> (0, 48), juce::Point<int> (12, 12), juce::Point<int> (200, 48) })
    {
        juce::Graphics g (image);
        tab.setSize (size.x, size.y);
        bar.tab (0).setSize (size.x, size.y);
        tab.paint (g);
        bar.tab (0).paint (g);
    }

    // The single bar stands over the whole bar area, at the right end of the info line.
    const auto painted = paintView (tab);
    // The bar area starts at 200 - 8 - 56 = 136 and ends at 192, 8 short of the tab's right edge.
    EXPECT_TRUE (imageContainsColour (painted, { 200 - 8 - 56, 20, 56, 20 }, UiPalette::cream.withAlpha ((juce::uint8) 0x63), 40));
}
