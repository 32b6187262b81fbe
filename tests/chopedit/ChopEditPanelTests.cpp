/*
 * Checks the chop edit panel's visible controls, pixel layout, displayed values and page switching
 * without opening a window. The tests change the stored chop or the track through the rig, then
 * either show a chop or poll so that the panel reads the change, and button presses run their
 * handlers directly. The panel, the command objects and the explore status share one rig, so an
 * explore started through the commands affects the panel, and a press in the panel can end it. The
 * last test writes pictures for a person to look at.
 */
#include "ChopEditPanelRig.h"

#include "support/ReviewSheet.h"
#include "support/ViewEvents.h"

#include "ui/chopedit/ChopEditLayout.h"

#include <gtest/gtest.h>

namespace
{
// The handler runs synchronously, so the line after a click can already check its result. It also
// runs on a hidden button, so visibility has to be checked separately.
constexpr auto click = &ChopEditPanelRig::click;

class ChopEditPanelTest : public ::testing::Test
{
protected:
    // Must stay the first member: the two references below are bound to parts of it, and members
    // initialise in declaration order.
    ChopEditPanelRig r;
    ChopEditPanel& panel = r.panel;
    ChopEditControls& c = r.controls();

    // The panel's shown children as short names, in a fixed order.
    juce::String shown()
    {
        // Tests each control's own visible flag, which does not depend on a parent being on
        // screen, so no window is needed.
        juce::StringArray names;
        const auto add = [&names] (const juce::String& name, juce::Component& control)
        {
            if (control.isVisible())
                names.add (name);
        };
        const char* rows[] { "speed", "pitch", "tempo", "volume" };

        for (size_t p = 0; p < 4; ++p)
        {
            // A row gets its bare name only if knob, input and both step buttons are all visible.
            // One missing part drops the name, and the comparison fails.
            if (c.offsetKnobs[p]->isVisible() && c.offsetInputs[p]->isVisible() && c.incrementButtons[p]->isVisible()
                && c.decrementButtons[p]->isVisible())
                names.add (rows[p]);

            add (juce::String (rows[p]) + ".explore", *c.exploreButtons[p]);
            add (juce::String (rows[p]) + ".reset", *c.resetButtons[p]);
        }

        // From here one control often stands for its group, such as the reverse tile for the tiles
        // and lane button 0 for the lanes.
        add ("save", *c.exploreSaveButton);
        add ("cancel", *c.exploreCancelButton);
        add ("tiles", *c.reverseTile);
        add ("rename", *c.renameButton);
        add ("nameInput", *c.nameInput);
        add ("modes", *c.simpleModeButton);
        add ("lanes", *c.laneButtons[0]);
        add ("clear", *c.clearLaneButton);
        add ("full", *c.fullRangeButton);
        add ("automationGraph", *c.automationGraph);
        add ("envelopeGraph", *c.envelopeGraph);
        add ("envelopeToggle", *c.envelopeToggle);
        add ("settingsToggle", *c.settingsToggle);
        return names.joinIntoString (" ");
    }
};

TEST_F (ChopEditPanelTest, EachModeAndPageShowsItsControlsAt400By238)
{
    // explore is the index of the parameter whose explore button is pressed, or -1 for none; 1 is
    // pitch. The page "none" shows chop index -1.
    struct Case { const char* name; int mode; const char* page; int explore; const char* expected; };
    const std::vector<Case> cases {
        { "no chop", 0, "none", -1, "" },
        { "SIMPLE", 0, "main", -1, "pitch pitch.reset tempo tempo.reset rename modes envelopeToggle settingsToggle" },
        { "ADVANCE", 1, "main", -1,
          "speed speed.explore pitch pitch.explore tempo tempo.explore volume volume.reset rename modes envelopeToggle settingsToggle" },
        { "ADVANCE, pitch explored", 1, "main", 1,
          "speed speed.explore pitch tempo tempo.explore volume volume.reset save cancel rename modes envelopeToggle settingsToggle" },
        { "AUTOMATION", 2, "main", -1, "rename modes lanes clear full automationGraph envelopeToggle settingsToggle" },
        { "an unknown mode lays out as SIMPLE", 7, "main", -1, "pitch pitch.reset tempo tempo.reset rename modes envelopeToggle settingsToggle" },
        { "toggles page", 1, "toggles", -1, "tiles settingsToggle" },
        { "envelope page", 2, "envelope", -1, "envelopeGraph envelopeToggle" },
        { "renaming", 1, "rename", -1,
          "speed speed.explore pitch pitch.explore tempo tempo.explore volume volume.reset nameInput modes" },
    };

    // Every row stores its own mode in chop 0, even the row that shows no chop, so no mode carries
    // over from the row before.
    for (const auto& k : cases)
    {
        panel.showSavedChop (0, juce::String (k.page) == "none" ? -1 : 0);
        r.setMode (k.mode);

        if (juce::String (k.page) == "toggles")
            click (*c.settingsToggle);
        else if (juce::String (k.page) == "envelope")
            click (*c.envelopeToggle);
        else if (juce::String (k.page) == "rename")
            click (*c.renameButton);


        if (k.explore >= 0)
            click (*c.exploreButtons[(size_t) k.explore]);

        // Nothing polls between the click and this check, so the click itself has to update the
        // visible controls.
        EXPECT_EQ (shown(), k.expected) << k.name;

        // Back to the main page for the next row.
        panel.showSavedChop (0, -1);
        // The explore state lives outside the panel and would otherwise reach the next row.
        r.rig.commands.explore.end();

        // These buttons toggle, so a click while the page is closed would open it.
        if (panel.isTogglesPageShown()) click (*c.settingsToggle);
        if (panel.isEnvelopePageShown()) click (*c.envelopeToggle);
    }
}

TEST_F (ChopEditPanelTest, ControlsSitWhereTheLayoutPutsThemAt400By238)
{
    panel.showSavedChop (0, 0);

    // SIMPLE: pitch and tempo centred as a pair.
    EXPECT_EQ (c.offsetKnobs[1]->getBounds(), juce::Rectangle<int> (109, 80, 88, 86));
    // Two 88 px knobs with a 6 px gap take 182 px, so the pair starts at (400 - 182) / 2 = 109 and
    // the second knob at 109 + 94 = 203.
    EXPECT_EQ (c.offsetKnobs[2]->getBounds(), juce::Rectangle<int> (203, 80, 88, 86));
    EXPECT_EQ (c.offsetInputs[1]->getBounds(), juce::Rectangle<int> (129, 168, 48, 22));
    EXPECT_EQ (c.resetButtons[2]->getBounds(), juce::Rectangle<int> (205, 198, 84, 22));

    r.setMode (1);

    for (int p = 0; p < 4; ++p)
    {
        // Four columns at the same 94 px step fill 14 to 384. The step buttons sit 4 px inside
        // each column's edges: for p = 0, 18 on the left and 84 + 14 = 98 on the right, against a
        // column of 14 to 102.
        EXPECT_EQ (c.offsetKnobs[(size_t) p]->getX(), 14 + 94 * p) << p;
        EXPECT_EQ (c.decrementButtons[(size_t) p]->getBounds(), juce::Rectangle<int> (18 + 94 * p, 168, 14, 22)) << p;
        EXPECT_EQ (c.incrementButtons[(size_t) p]->getBounds(), juce::Rectangle<int> (84 + 94 * p, 168, 14, 22)) << p;
    }

    click (*c.exploreButtons[1]);
    // Save and cancel together span 106 to 198, centred on 152, the middle of the pitch column
    // (108 + 88 / 2).
    EXPECT_EQ (c.exploreSaveButton->getBounds(), juce::Rectangle<int> (106, 198, 38, 22));
    EXPECT_EQ (c.exploreCancelButton->getBounds(), juce::Rectangle<int> (146, 198, 52, 22));

    EXPECT_EQ (c.settingsToggle->getBounds(), juce::Rectangle<int> (346, 12, 40, 22));
    EXPECT_EQ (c.envelopeToggle->getBounds(), juce::Rectangle<int> (300, 12, 40, 22));
    // The tiles, name input and graphs belong to pages or modes not open here; their bounds are
    // expected to be set even while hidden. The tiles step by 76 px from 52.
    EXPECT_EQ (c.reverseTile->getBounds(), juce::Rectangle<int> (52, 87, 68, 96));
    EXPECT_EQ (c.loopTile->getX(), 128);
    EXPECT_EQ (c.holdTile->getX(), 204);
    EXPECT_EQ (c.overlapTile->getX(), 280);
    EXPECT_EQ (c.nameInput->getBounds(), juce::Rectangle<int> (9, 12, 324, 22));
    EXPECT_EQ (c.renameConfirmButton->getX(), 344);
    EXPECT_EQ (c.renameCancelButton->getX(), 368);
    EXPECT_EQ (c.simpleModeButton->getBounds(), juce::Rectangle<int> (14, 40, 66, 22));
    EXPECT_EQ (c.advanceModeButton->getBounds(), juce::Rectangle<int> (84, 40, 76, 22));
    EXPECT_EQ (c.automationModeButton->getBounds(), juce::Rectangle<int> (164, 40, 96, 22));
    EXPECT_EQ (c.laneButtons[3]->getBounds(), juce::Rectangle<int> (206, 76, 60, 22));
    EXPECT_EQ (c.clearLaneButton->getBounds(), juce::Rectangle<int> (270, 76, 52, 22));
    EXPECT_EQ (c.fullRangeButton->getBounds(), juce::Rectangle<int> (326, 76, 60, 22));
    EXPECT_EQ (c.automationGraph->getBounds(), juce::Rectangle<int> (14, 104, 372, 122));
    EXPECT_EQ (c.envelopeGraph->getBounds(), juce::Rectangle<int> (14, 44, 372, 182));

    // The pencil follows a short name and stops at the text's room for a long one.
    const auto shortName = c.renameButton->getX();
    // A range, because the position depends on the measured width of "Kick".
    EXPECT_GT (shortName, 20);
    EXPECT_LT (shortName, 80);
    r.edit ([] (SavedChop& chop) { writeSavedChopName (chop, juce::String::repeatedString ("Long name ", 6)); });
    // The edit only changes the stored chop; the poll makes the panel lay out the new name.
    panel.poll();
    EXPECT_EQ (c.renameButton->getX(), 254 + 20);
}

TEST_F (ChopEditPanelTest, ValuesAndModeButtonsFollowTheChopAndAnIndexPastThePoolReadsEmpty)
{
    r.edit ([] (SavedChop& chop) { chop.speedSemitoneOffset = 0.0f; chop.pitchSemitoneOffset = -3.0f;
                                   chop.bpmPlusMinusOffset = 12.0f; chop.volumeDbOffset = -1.5f; chop.playbackMode = 1; });
    panel.showSavedChop (0, 0);

    // Order is speed, pitch, tempo, volume. Zero carries a plus sign too.
    const char* texts[] { "+0.0", "-3.0", "+12.0", "-1.5" };

    for (size_t p = 0; p < 4; ++p)
        EXPECT_EQ (c.offsetInputs[p]->getText(), texts[p]) << p;

    EXPECT_DOUBLE_EQ (c.offsetKnobs[1]->slider->getValue(), -3.0);
    EXPECT_TRUE (c.advanceModeButton->filled);
    EXPECT_FALSE (c.simpleModeButton->filled);
    EXPECT_EQ (panel.getChopName(), "Kick");

    // The pool holds two chops, so index 7 reads as default values: pitch goes from -3.0 to +0.0
    // and the mode from ADVANCE to SIMPLE. Unlike index -1, it keeps the chop's controls visible.
    panel.showSavedChop (0, 7);
    EXPECT_EQ (panel.getChopName(), "");
    EXPECT_EQ (c.offsetInputs[1]->getText(), "+0.0");
    EXPECT_TRUE (c.simpleModeButton->filled);
    EXPECT_TRUE (c.renameButton->isVisible()) << "an index past the pool still counts as a chop";
}

TEST_F (ChopEditPanelTest, PagesCloseEachOtherAndEndOnlyThisChopsExplore)
{
    r.setMode (1);
    panel.showSavedChop (0, 0);
    auto& explore = r.rig.status->explore;

    click (*c.envelopeToggle);
    EXPECT_TRUE (panel.isEnvelopePageShown());
    EXPECT_TRUE (c.envelopeToggle->isOn);
    click (*c.settingsToggle);
    EXPECT_TRUE (panel.isTogglesPageShown());
    EXPECT_FALSE (panel.isEnvelopePageShown()) << "opening the toggles page closes the envelope page";
    click (*c.settingsToggle);
    EXPECT_FALSE (panel.isTogglesPageShown());
    EXPECT_FALSE (panel.isEnvelopePageShown()) << "closing one leaves the other closed";

    // Another chop's explore keeps running through the page switches.
    ASSERT_TRUE (r.rig.commands.explore.start (0, 1, 0));
    click (*c.envelopeToggle);
    EXPECT_TRUE (explore.active.load());
    click (*c.envelopeToggle);

    // The arguments are track, chop and parameter. This explore belongs to chop 0, the one shown,
    // so the page switch must end it and put the parameter back to -1.
    ASSERT_TRUE (r.rig.commands.explore.start (0, 0, 2));
    click (*c.settingsToggle);
    EXPECT_FALSE (explore.active.load());
    EXPECT_EQ (explore.parameter.load(), -1);
}

TEST_F (ChopEditPanelTest, ReviewSheetOfThePagesAndModes)
{
    r.setTrackPills (2, true);
    r.edit ([] (SavedChop& chop) { chop.speedSemitoneOffset = 5.0f; chop.pitchSemitoneOffset = -3.0f;
                                   chop.bpmPlusMinusOffset = 12.5f; chop.volumeDbOffset = -6.0f;
                                   chop.isReversed = true; chop.shouldLoop = true; });
    ReviewSheet sheet ("chopedit");
    sheet.add ("no chop held", panel);

    panel.showSavedChop (0, 0);
    sheet.add ("SIMPLE", panel);
    r.setMode (1);
    sheet.add ("ADVANCE", panel);
    click (*c.exploreButtons[1]);
    sheet.add ("ADVANCE, exploring pitch", panel);
    r.rig.commands.explore.end();
    // The explore was ended through the commands, not by a button of the panel, so the panel finds
    // out by polling.
    panel.poll();
    r.setMode (2);
    sheet.add ("AUTOMATION", panel);
    r.setMode (1);
    click (*c.renameButton);
    sheet.add ("renaming", panel);
    click (*c.renameCancelButton);
    click (*c.settingsToggle);
    sheet.add ("toggles, HYBRID on an OVERLAP track: REVERSE and LOOP on", panel);
    r.setTrackPills (0, false);
    sheet.add ("toggles, SHOT without OVERLAP: LOOP, HOLD and SELF OVERLAP dimmed", panel);
    // The chop has not changed since the HYBRID picture, where HOLD was off, so the lit HOLD tile
    // comes from the track's trigger mode.
    r.setTrackPills (1, true);
    sheet.add ("toggles, GATE: HOLD on but dimmed", panel);
    click (*c.envelopeToggle);
    sheet.add ("envelope page (its graph's place)", panel);
    EXPECT_TRUE (sheet.write().existsAsFile());
}
}
