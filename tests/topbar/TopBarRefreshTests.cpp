/*
 * Changes session, status or track data, polls the bar and reads what its refresh made of it:
 * positions, enabled states, opacities, tab texts and repaint counts. A poll that finds nothing
 * new must neither repaint nor rebuild a level outline, and running jobs hold outlines back until
 * a later poll finds them finished. The rig's playing call refreshes the bar by itself, whereas
 * after direct changes to the data the tests call poll. Some text rules are also called directly,
 * without going through a tab.
 */
#include "TopBarRig.h"

#include "support/RepaintSpy.h"

#include "ui/topbar/TopBarHints.h"
#include "ui/topbar/TopBarRules.h"

#include <gtest/gtest.h>

// The bar's refresh: what it shows follows the processor's flags and the engine's frame.

namespace
{
// Only the buttons that both kinds of bar have; save and projects are null in a host. The pointers
// are to the bar's own buttons, so they must not be used after the bar is gone.
std::vector<juce::Component*> commandButtons (TopBarSection& bar)
{
    return { &bar.getSettingsButton(), &bar.getCaptureButton(), &bar.getImportButton(), &bar.getExportButton() };
}
}

TEST (TopBarRefresh, AHostHasNoSaveOrProjectsAndTwoGroups)
{
    TopBarRig host (false);
    EXPECT_EQ (host.bar->getSaveButton(), nullptr);
    EXPECT_EQ (host.bar->getProjectsButton(), nullptr);

    // Group 0 stays in the array as an empty area, so import and capture are found at index 1 in a
    // host as well.
    const auto& groups = host.bar->getGroupAreas();
    EXPECT_TRUE (groups[0].isEmpty());
    // 90 is made of a 15 margin, a 20 wide button, a 20 gap, another button and a 15 margin, which
    // puts the second button at 15 + 20 + 20 = 55.
    EXPECT_EQ (groups[1].getWidth(), 90.0f);
    EXPECT_EQ (groups[2].getWidth(), 90.0f);
    EXPECT_EQ (groups[2].getX() - groups[1].getRight(), 10.0f);
    EXPECT_EQ (host.bar->getImportButton().getBounds(), juce::Rectangle<int> ((int) groups[1].getX() + 15, 22, 20, 20));
    EXPECT_EQ (host.bar->getCaptureButton().getX(), (int) groups[1].getX() + 55);
    EXPECT_EQ (host.bar->getExportButton().getX(), (int) groups[2].getX() + 15);
    EXPECT_EQ (host.bar->getSettingsButton().getX(), (int) groups[2].getX() + 55);
}

TEST (TopBarRefresh, TheStandaloneApplicationPutsProjectsAndSaveFirst)
{
    TopBarRig standalone (true);
    // ASSERT ends the test here, before a null button is dereferenced.
    ASSERT_NE (standalone.bar->getSaveButton(), nullptr);
    ASSERT_NE (standalone.bar->getProjectsButton(), nullptr);

    const auto& groups = standalone.bar->getGroupAreas();
    EXPECT_EQ (groups[0].getWidth(), 90.0f);
    EXPECT_EQ (standalone.bar->getProjectsButton()->getX(), (int) groups[0].getX() + 15);
    EXPECT_EQ (standalone.bar->getSaveButton()->getX(), (int) groups[0].getX() + 55);
    EXPECT_LT (groups[0].getRight(), groups[1].getX());

    // The groups sit centred between the tab window's end and the stop box.
    const auto clusterEnd = (1484 - 256) / 2 + 28 + 228;
    const auto freeSpan = (int) standalone.bar->getStopArea().getX() - clusterEnd;
    // 290 is three groups of 90 and two gaps of 10. Half of what the span has left over goes in
    // front of the first group.
    EXPECT_EQ ((int) groups[0].getX(), clusterEnd + (freeSpan - 290) / 2);
}

TEST (TopBarRefresh, TheSaveBlockFollowsEachFlag)
{
    // Each raise sets a single flag, so each one is shown to block the save alone. A cancel
    // request counts even when the matching running flag is down.
    struct Row { const char* name; std::function<void (SessionStatus&)> raise; };
    const std::vector<Row> rows {
        { "External Record", [] (SessionStatus& s) { s.externalRecord.externalRecordOpen = true; } },
        { "export running", [] (SessionStatus& s) { s.jobs.exportRunning = true; } },
        { "export cancel", [] (SessionStatus& s) { s.jobs.exportCancelRequested = true; } },
        { "import running", [] (SessionStatus& s) { s.jobs.importRunning = true; } },
        { "import cancel", [] (SessionStatus& s) { s.jobs.importCancelRequested = true; } },
    };

    for (const auto& row : rows)
    {
        TopBarRig standalone (true);
        auto& save = *standalone.bar->getSaveButton();
        EXPECT_FALSE (standalone.bar->isSaveDisabled()) << row.name;
        EXPECT_EQ (save.getAlpha(), 1.0f) << row.name;

        row.raise (*standalone.rig.status);
        standalone.poll();
        EXPECT_TRUE (standalone.bar->isSaveDisabled()) << row.name;
        EXPECT_FALSE (save.isEnabled()) << row.name;
        EXPECT_NEAR (save.getAlpha(), 0.35f, 0.01f) << row.name;
        EXPECT_EQ (TopBarHints::save (standalone.rig.context),
                   juce::String (row.name) == "External Record" ? TopBarHints::closeToSave : "Cannot save while an import or export is running.") << row.name;

        auto& status = *standalone.rig.status;
        // All five flags are lowered, whichever the row raised, so the same lines serve every row.
        status.externalRecord.externalRecordOpen = false;

        for (auto* flag : { &status.jobs.exportRunning, &status.jobs.exportCancelRequested, &status.jobs.importRunning, &status.jobs.importCancelRequested })
            *flag = false;

        standalone.poll();
        EXPECT_FALSE (standalone.bar->isSaveDisabled()) << row.name;
        EXPECT_EQ (save.getAlpha(), 1.0f) << row.name;
    }
}

TEST (TopBarRefresh, TheStopStateAndTheGateBlock)
{
    struct Row
    {
        const char* name;
        bool stopped;
        int playingTrack;
        bool gateMode, transport, blocked;
    };

    // The stop is blocked in two cases: playback is already stopped and nothing sounds, or a GATE
    // chop sounds without the transport carrying it. In the sixth row the transport is on but
    // playback was stopped, so the chop still blocks; without that stop, the fifth row allows the
    // click. A playing track of -1 means none.
    const Row rows[] {
        { "stopped, nothing plays",                         true,  -1, false, false, true },
        { "a chop plays after a stop",                      true,   2, false, false, false },
        { "a chop plays",                                   false,  2, false, false, false },
        { "a GATE chop plays, the transport stopped",       false,  2, true,  false, true },
        { "a GATE chop plays during the transport",         false,  2, true,  true,  false },
        { "a GATE chop plays, the transport after a stop",  true,   2, true,  true,  true },
        { "not stopped, nothing plays",                     false, -1, false, false, false },
        { "a track index outside the tracks",               false, 12, true,  false, false },
    };

    for (const auto& row : rows)
    {
        TopBarRig bar;

        // All tracks get the mode, yet index 12 in the last row belongs to no track, so the GATE
        // rule must not apply and the stop stays allowed.
        for (int t = 0; t < numTracks; ++t)
            bar.track (t).triggerMode.mode = row.gateMode ? Model::TrackTriggerMode::gate : 0;

        // The flag has to be set first, because playing refreshes the bar.
        bar.rig.status->playbackStopped = row.stopped;
        bar.playing (row.playingTrack, row.transport);
        EXPECT_EQ (bar.bar->isStopDisabled(), row.blocked) << row.name;
        EXPECT_EQ (bar.bar->getStopButton().isEnabled(), ! row.blocked) << row.name;
        // Both start values are overwritten by the call. The hotspot is blocked by no longer
        // taking clicks, the button by being disabled.
        bool clicks = false, childClicks = true;
        bar.bar->getStopHotspot().getInterceptsMouseClicks (clicks, childClicks);
        EXPECT_EQ (clicks, ! row.blocked) << row.name;
    }
}

TEST (TopBarRefresh, TheStopControlRepaintsOnlyItsBoxAndOnlyOnAChange)
{
    TopBarRig bar;
    bar.rig.status->playbackStopped = true;
    bar.playing (-1);
    ASSERT_TRUE (bar.bar->isStopDisabled());

    RepaintSpy spy (*bar.bar);
    bar.poll();
    EXPECT_EQ (spy.count(), 0) << "nothing changed";

    bar.playing (0);
    EXPECT_FALSE (bar.bar->isStopDisabled());
    EXPECT_GT (spy.count(), 0);
    // One pixel of slack allows for rounding; a repaint of the whole bar would still fail.
    EXPECT_TRUE (bar.bar->getStopArea().getSmallestIntegerContainer().expanded (1).contains (spy.area())) << spy.area().toString();
}

TEST (TopBarRefresh, TabTextsFollowTheTrack)
{
    TopBarRig bar;
    auto& a = bar.tab (1);
    EXPECT_TRUE (a.isEmpty);
    EXPECT_TRUE (a.nameText.isEmpty());
    EXPECT_TRUE (a.infoText.isEmpty());

    bar.track (0).displayName.set ("Break");
    bar.track (0).originalTempo.originalTempo = 90.0f;
    bar.giveAudio (0);
    bar.poll();
    EXPECT_FALSE (a.isEmpty);
    EXPECT_EQ (a.nameText, "Break");
    EXPECT_EQ (a.infoText, bar.rig.commands.tuning.getTrackKeyText (0) + "  90 BPM");

    // The test does not clear the name itself, yet the tab must not show it: without audio the tab
    // counts as empty.
    bar.takeAudio (0);
    bar.poll();
    EXPECT_TRUE (a.isEmpty);
    EXPECT_TRUE (a.nameText.isEmpty());
    EXPECT_TRUE (a.levels.empty());
}

TEST (TopBarRefresh, TempoTexts)
{
    // Rounding goes to one decimal, and a zero decimal is dropped: 119.97 becomes 120.0 and shows
    // as 120, while 60.06 becomes 60.1. Negative tempos show as 0.
    const std::pair<float, const char*> rows[] {
        { 119.97f, "120" }, { 119.94f, "119.9" }, { 120.0f, "120" }, { 87.26f, "87.3" },
        { 0.0f, "0" }, { -5.0f, "0" }, { 60.04f, "60" }, { 60.06f, "60.1" },
    };

    for (const auto& [bpm, text] : rows)
        EXPECT_EQ (TopBarRules::tempoText (bpm), text) << bpm;

    // The tempo the tab works out: original tempo, speed and adjustment together.
    TopBarRig bar;
    // Twelve semitones double 100 to 200, and the adjustment gives 199.97, shown as 200. Adjusting
    // before the doubling would give 199.94 and show 199.9, so the order matters.
    bar.track (2).originalTempo.originalTempo = 100.0f;
    bar.track (2).speed.speedSemitone = 12.0f;
    bar.track (2).tempo.bpmPlusMinus = -0.03f;
    EXPECT_TRUE (TopBarRules::trackInfoText (bar.rig.context, 2).endsWith ("  200 BPM"));
}

TEST (TopBarRefresh, TheLevelOutlineIsRebuiltOnlyByItsRule)
{
    TopBarRig bar;
    bar.giveAudio (0, 0.5f);
    bar.poll();
    ASSERT_EQ (bar.tab (1).levels.size(), 34u);
    EXPECT_FLOAT_EQ (bar.tab (1).levels[0], 0.5f);
    const auto built = bar.bar->getLevelRebuilds (0);

    for (int i = 0; i < 3; ++i)
        bar.poll();

    EXPECT_EQ (bar.bar->getLevelRebuilds (0), built) << "nothing changed";

    // An import into the track: nothing is rebuilt while it runs, the new audio once it ends.
    bar.rig.status->jobs.importTrack = 0;
    bar.poll();
    bar.giveAudio (0, 0.8f);
    bar.poll();
    EXPECT_EQ (bar.bar->getLevelRebuilds (0), built);
    EXPECT_FLOAT_EQ (bar.tab (1).levels[0], 0.5f);

    bar.rig.status->jobs.importTrack = -1;
    bar.poll();
    // The change that was held back costs one rebuild, although two polls passed meanwhile.
    EXPECT_EQ (bar.bar->getLevelRebuilds (0), built + 1);
    EXPECT_FLOAT_EQ (bar.tab (1).levels[0], 0.8f);

    // A duplicate or a clear holds every track's rebuild back the same way.
    for (auto* job : { &bar.rig.status->jobs.trackDuplicateRunning, &bar.rig.status->jobs.trackClearRunning })
    {
        const auto before = bar.bar->getLevelRebuilds (0);
        *job = true;
        // Reversing gives the outline a reason to be rebuilt; without a pending change the counter
        // would stand still whether or not the job held it back.
        bar.track (0).reverse.isReversed = ! bar.track (0).reverse.isReversed.load();
        bar.poll();
        EXPECT_EQ (bar.bar->getLevelRebuilds (0), before);
        *job = false;
        bar.poll();
        EXPECT_EQ (bar.bar->getLevelRebuilds (0), before + 1);
    }

    // The path and the generation each count; other tracks are left alone.
    const auto others = bar.bar->getLevelRebuilds (1);
    bar.track (0).lastImportPath.set ("/tmp/other.wav");
    bar.poll();
    // One rebuild for the import, one for each of the two jobs and one for the path make four.
    EXPECT_EQ (bar.bar->getLevelRebuilds (0), built + 4);
    bar.giveAudio (0, 0.3f);
    bar.poll();
    EXPECT_EQ (bar.bar->getLevelRebuilds (0), built + 5);
    EXPECT_EQ (bar.bar->getLevelRebuilds (1), others);
}

TEST (TopBarRefresh, TheTabWindowFollowsThePageAndTheArrowsBlockAtTheEnds)
{
    TopBarRig bar (false, 3);
    EXPECT_EQ (bar.bar->getTabWindowIndex(), 2);
    EXPECT_TRUE (bar.tab (3).isVisible());
    EXPECT_FALSE (bar.tab (1).isVisible());
    EXPECT_TRUE (bar.tab (3).isCurrent);
    EXPECT_FLOAT_EQ (bar.tab (3).getAlpha(), 1.0f);
    EXPECT_NEAR (bar.tab (0).getAlpha(), 0.55f, 0.001f);
    EXPECT_TRUE (bar.bar->getPrevButton().isEnabled());
    EXPECT_TRUE (bar.bar->getNextButton().isEnabled());

    // The performance page keeps that tab in the window, blocks both arrows and hides the buttons.
    bar.rig.session->activePage = 0;
    bar.poll();
    EXPECT_TRUE (bar.tab (3).isVisible());
    EXPECT_TRUE (bar.tab (0).isCurrent);
    EXPECT_FALSE (bar.bar->getPrevButton().isEnabled());
    EXPECT_FALSE (bar.bar->getNextButton().isEnabled());
    EXPECT_FALSE (bar.bar->isTrackPageMode());

    for (auto* button : commandButtons (*bar.bar))
        EXPECT_FALSE (button->isVisible()) << button->getName();

    // 614 + 256 = 870, the end of the tab window. On a track page the strip sits at x 20 instead,
    // as checked below for page 1.
    const auto centred = (int) (1484 - 256) / 2 + 256;
    EXPECT_GE (bar.bar->getMetronomePlace().getX(), centred) << "the strip moves to the free span";

    bar.rig.session->activePage = 1;
    bar.poll();
    EXPECT_FALSE (bar.bar->getPrevButton().isEnabled());
    EXPECT_TRUE (bar.bar->getNextButton().isEnabled());
    EXPECT_EQ (bar.bar->getMetronomePlace().getX(), 20);

    bar.rig.session->activePage = 9;
    bar.poll();
    EXPECT_TRUE (bar.bar->getPrevButton().isEnabled());
    EXPECT_FALSE (bar.bar->getNextButton().isEnabled());
    EXPECT_TRUE (bar.tab (9).isVisible());
    EXPECT_EQ (bar.tab (9).getBounds(), juce::Rectangle<int> (642, 8, 200, 48));
}

TEST (TopBarRefresh, ExternalRecordModeDisablesTheTabsArrowsAndCommands)
{
    TopBarRig bar (true, 2);
    bar.rig.status->externalRecord.externalRecordOpen = true;
    bar.poll();
    EXPECT_TRUE (bar.bar->isExternalRecordMode());

    // The end is included, since page 0 is REC and the tracks have pages 1 to numTracks.
    for (int page = 0; page <= numTracks; ++page)
    {
        EXPECT_TRUE (bar.tab (page).isDisabled) << page;
        EXPECT_NEAR (bar.tab (page).getAlpha(), 0.35f, 0.001f) << page;
    }

    for (auto* button : { &bar.bar->getSettingsButton(), &bar.bar->getImportButton(), &bar.bar->getExportButton(),
                          bar.bar->getProjectsButton(), bar.bar->getSaveButton() })
    {
        EXPECT_FALSE (button->isEnabled()) << button->getName();
        EXPECT_NEAR (button->getAlpha(), 0.35f, 0.001f) << button->getName();
    }

    // Track B has a neighbour on each side, so only the mode can be what blocks both arrows.
    EXPECT_FALSE (bar.bar->getPrevButton().isEnabled());
    EXPECT_FALSE (bar.bar->getNextButton().isEnabled());
    EXPECT_NEAR (bar.bar->getNextButton().getAlpha(), 0.35f, 0.001f);
    EXPECT_TRUE (bar.bar->getCaptureButton().isEnabled()) << "it closes External Record";
    EXPECT_FLOAT_EQ (bar.bar->getCaptureButton().getAlpha(), 1.0f);

    // Closing has to undo the block without a change of page: tab 2 is still the current one and
    // returns to full opacity.
    bar.rig.status->externalRecord.externalRecordOpen = false;
    bar.poll();
    EXPECT_FALSE (bar.tab (2).isDisabled);
    EXPECT_FLOAT_EQ (bar.tab (2).getAlpha(), 1.0f);
    EXPECT_TRUE (bar.bar->getSettingsButton().isEnabled());
    EXPECT_TRUE (bar.bar->getPrevButton().isEnabled());
}

TEST (TopBarRefresh, TheStopKeyChangesTheLabelAndWidensTheBox)
{
    TopBarRig bar;
    const auto space = bar.bar->getStopArea();
    bar.rig.session->stopKey.key = Model::StopKey::shiftSpacebar;
    bar.poll();
    const auto shiftSpace = bar.bar->getStopArea();
    EXPECT_GT (shiftSpace.getWidth(), space.getWidth());
    EXPECT_EQ (shiftSpace.getRight(), space.getRight()) << "the box keeps to the right edge";
    EXPECT_EQ (TopBarRules::stopKeyLabel (Model::StopKey::shiftSpacebar), "SHIFT+SPACE");
    EXPECT_EQ (TopBarRules::stopKeyLabel (Model::StopKey::spacebar), "SPACEBAR");
    // The button ends 8 inside the box's right edge, also with the longer label.
    EXPECT_EQ (bar.bar->getStopButton().getRight(), (int) shiftSpace.getRight() - 8);
}

TEST (TopBarRefresh, APollWithoutChangesRepaintsNothing)
{
    TopBarRig bar (true, 4);
    bar.giveAudio (3);
    bar.poll();
    bar.poll();

    // The spy is attached after the new audio has reached its tab, so that repaint is not counted.
    RepaintSpy spy (*bar.bar);

    for (int i = 0; i < 5; ++i)
        bar.poll();

    EXPECT_EQ (spy.count(), 0);
}
