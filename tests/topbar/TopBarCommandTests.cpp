/*
 * Hovers and clicks the bar's arrows, command buttons, External Record button and stop control,
 * then reads the active page, the status flags and the hint line. Several hints are worked out
 * from the session and status at the moment of the hover, whereas enabled states and opacities
 * change with a refresh, so tests call poll before checking those. A blocked command puts its
 * reason on the hint line. Tests that enable a blocked control by hand show that the click itself
 * checks again.
 */
#include "TopBarRig.h"

#include "support/RepaintSpy.h"
#include "support/ViewEvents.h"
#include "support/ViewImages.h"

#include "ui/topbar/TopBarHints.h"

#include <gtest/gtest.h>

// What each control of the bar does when clicked and says while the pointer is over it.

namespace
{
// The hint a control leaves while the pointer is over it, and the empty slot once it leaves.
juce::String hoverText (TopBarRig& bar, juce::Component& control)
{
    ViewEvents::enter (control);
    const auto text = bar.hint();
    ViewEvents::exit (control);
    // This also fails while a click's status text is still held, so a test that hovers after such
    // a click has to let the hold time pass.
    EXPECT_TRUE (bar.hint().isEmpty()) << control.getName();
    return text;
}

void click (juce::Component& control)
{
    ViewEvents::click (control, control.getLocalBounds().getCentre().toFloat());
}
}

TEST (TopBarCommands, ArrowHints)
{
    // Page 0 is the performance page, so page 3 is track C. Only the sign of delta is used, to
    // pick the arrow.
    struct Row { const char* name; int page; bool externalRecord; int delta; juce::String text; };
    // The last row uses a page with neighbours on both sides, so its text can come only from
    // External Record being open. No track is named here, and the brackets then repeat the track's
    // label.
    const Row rows[] {
        { "first track, previous",  1, false, -1, "Already showing the first track" },
        { "last track, next",       9, false, +1, "Already showing the last track" },
        { "track C, next",          3, false, +1, "Show Audio Track D (Audio Track D)" },
        { "track C, previous",      3, false, -1, "Show Audio Track B (Audio Track B)" },
        { "performance, previous",  0, false, -1, "Track pages only. Pick a track tab to step between tracks." },
        { "performance, next",      0, false, +1, "Track pages only. Pick a track tab to step between tracks." },
        { "External Record",        3, true,  +1, "Close External Record to change page." },
    };

    for (const auto& row : rows)
    {
        TopBarRig bar (false, row.page);
        bar.rig.status->externalRecord.externalRecordOpen = row.externalRecord;
        bar.poll();
        auto& arrow = row.delta < 0 ? bar.bar->getPrevButton() : bar.bar->getNextButton();
        EXPECT_EQ (hoverText (bar, arrow), row.text) << row.name;
    }
}

TEST (TopBarCommands, TheArrowsStepThePageAndStopAtTheEnds)
{
    TopBarRig bar (false, 3);
    click (bar.bar->getNextButton());
    EXPECT_EQ (bar.rig.session->activePage.load(), 4);
    EXPECT_EQ (bar.bar->getTabWindowIndex(), 3) << "the bar refreshes at once";
    EXPECT_EQ (hoverText (bar, bar.bar->getNextButton()), "Show Audio Track E (Audio Track E)");

    // The first three clicks go from page 4 to 3, 2 and 1. The fourth finds no earlier track and
    // must not reach page 0, which is the performance page.
    click (bar.bar->getPrevButton());
    click (bar.bar->getPrevButton());
    click (bar.bar->getPrevButton());
    EXPECT_EQ (bar.rig.session->activePage.load(), 1);
    click (bar.bar->getPrevButton());
    EXPECT_EQ (bar.rig.session->activePage.load(), 1) << "blocked on track A";
}

TEST (TopBarCommands, CommandHoverTexts)
{
    // The first argument asks for the standalone bar: in a host the save and projects buttons are
    // null and could not be dereferenced below.
    TopBarRig bar (true, 2);
    auto& bar_ = *bar.bar;
    EXPECT_EQ (hoverText (bar, bar_.getSettingsButton()), "Set the default fade out, HD Resample, Gain Stage, Limiter and the display scale");
    EXPECT_EQ (hoverText (bar, bar_.getImportButton()), "Import a wav, mp3, aif, aiff, flac, ogg or opus file into the session.");
    EXPECT_EQ (hoverText (bar, bar_.getExportButton()), "Export your chops, pool, or full track as audio files.");
    EXPECT_EQ (hoverText (bar, *bar_.getSaveButton()), "Save the project. A new session folder is claimed on the first save.");
    EXPECT_EQ (hoverText (bar, *bar_.getProjectsButton()), "Open, create, or switch projects.");
    EXPECT_EQ (hoverText (bar, bar_.getStopButton()), "Click to stop all playback (or press Space).");
    EXPECT_EQ (hoverText (bar, bar_.getStopHotspot()), "Click to stop all playback (or press Space).");

    // No poll follows the change of number or stop key: these texts are made when the pointer
    // enters.
    bar.rig.session->sessionNumber = 12345;
    EXPECT_EQ (hoverText (bar, *bar_.getSaveButton()), "Save the project to Session 12345.");
    bar.rig.session->stopKey.key = Model::StopKey::shiftSpacebar;
    EXPECT_EQ (hoverText (bar, bar_.getStopButton()), "Click to stop all playback (or press Shift+Space).");

    bar.rig.status->externalRecord.externalRecordOpen = true;
    // The refresh disables these buttons, yet a hover still has to give the reason, worded for
    // each command.
    bar.poll();
    EXPECT_EQ (hoverText (bar, bar_.getSettingsButton()), "Close External Record to open settings.");
    EXPECT_EQ (hoverText (bar, bar_.getImportButton()), "Close External Record to import.");
    EXPECT_EQ (hoverText (bar, bar_.getExportButton()), "Close External Record to export.");
    EXPECT_EQ (hoverText (bar, *bar_.getSaveButton()), "Close External Record to save.");
    EXPECT_EQ (hoverText (bar, *bar_.getProjectsButton()), "Close External Record to manage projects.");
}

TEST (TopBarCommands, ExternalRecordSaysWhenItCannotOpen)
{
    TopBarRig bar;
    juce::uint32 now = 0;
    // The test owns the time, so it can end the hold of a click's status text without waiting.
    bar.rig.hint.clock = [&now] { return now; };
    auto& capture = bar.bar->getCaptureButton();
    const juce::String notYet ("External Record unavailable: this system cannot record another application's audio");
    EXPECT_NEAR (capture.getAlpha(), 0.35f, 0.001f) << "dimmed while it cannot open";
    EXPECT_EQ (hoverText (bar, capture), notYet);

    // The dimmed button still takes the click so that the reason can be shown; neither the dialog
    // request nor the open flag may follow.
    click (capture);
    EXPECT_EQ (bar.hint(), notYet);
    now += HintText::statusHoldMs;   // the click's words have had their time on the line
    EXPECT_FALSE (bar.rig.status->dialogs.showExternalRecord.load());
    EXPECT_FALSE (bar.rig.status->externalRecord.externalRecordOpen.load());

    // A system that can capture, with and without its helper; opening and closing.
    auto& status = bar.rig.status->externalRecord;
    status.captureSystemSupported = true;
    EXPECT_EQ (hoverText (bar, capture), "External Record unavailable: the Tavik Audio Capture component is not installed");
    status.captureCompanionAvailable = true;
    bar.poll();
    EXPECT_FLOAT_EQ (capture.getAlpha(), 1.0f);
    EXPECT_EQ (hoverText (bar, capture), "Open External Record to capture audio from another application into this track");
    click (capture);
    EXPECT_TRUE (bar.rig.status->dialogs.showExternalRecord.load());

    // The click above raised a request; the test itself then plays the part of the window and
    // marks it open.
    status.externalRecordOpen = true;
    EXPECT_EQ (hoverText (bar, capture), "Close External Record");
    status.captureRecording = true;
    EXPECT_EQ (hoverText (bar, capture), "Cancel the recording and close External Record. Nothing is loaded onto the track.");
    // Closing has to take back the request from the earlier click as well as the open flag.
    click (capture);
    EXPECT_FALSE (status.externalRecordOpen.load());
    EXPECT_FALSE (bar.rig.status->dialogs.showExternalRecord.load());
}

TEST (TopBarCommands, ClicksRaiseTheirFlagsOrSayWhyNot)
{
    TopBarRig bar (true, 2);
    auto& bar_ = *bar.bar;

    click (bar_.getSettingsButton());
    EXPECT_TRUE (bar.rig.status->dialogs.showSamplerSettings.load());

    click (*bar_.getProjectsButton());
    EXPECT_TRUE (bar.rig.status->projects.cardRequested.load());

    click (bar_.getImportButton());
    EXPECT_EQ (bar.importsAsked, 1);

    click (bar_.getExportButton());
    EXPECT_TRUE (bar.rig.status->dialogs.exportAudio.load()) << "the export dialog's host opens it on its next tick";
    // Lowered by hand, since the check after the blocked clicks would otherwise see this earlier
    // request.
    bar.rig.status->dialogs.exportAudio = false;

    // With External Record open the clicks that still arrive only explain.
    bar.rig.status->projects.cardRequested = false;
    bar.rig.status->externalRecord.externalRecordOpen = true;
    bar.poll();

    // The poll has closed both gates, the component's enabled state and the button's own disabled
    // flag, so both are opened to let the click through. Projects comes last because the hint
    // checked below is the one from the last click.
    for (auto* button : { &bar_.getExportButton(), bar_.getSaveButton(), bar_.getProjectsButton() })
    {
        button->setEnabled (true);   // as if the click raced the refresh
        button->disabled = false;
        click (*button);
    }

    EXPECT_FALSE (bar.rig.status->dialogs.exportAudio.load());
    EXPECT_FALSE (bar.rig.status->projects.cardRequested.load());
    EXPECT_EQ (bar.hint(), TopBarHints::closeToManageProjects);
}

TEST (TopBarCommands, TheStopClickStopsUnlessAGateChopHoldsIt)
{
    for (auto* control : { "button", "hotspot" })
    {
        TopBarRig bar;
        bar.playing (1);
        juce::Component& target = juce::String (control) == "button" ? static_cast<juce::Component&> (bar.bar->getStopButton())
                                                                       : bar.bar->getStopHotspot();
        click (target);
        EXPECT_TRUE (bar.rig.status->playbackStopped.load()) << control;
        EXPECT_TRUE (bar.rig.status->trackVoiceStatus.stopRequest.load()) << control;

        // A GATE chop outside the track's straight-through play is let be.
        bar.rig.status->playbackStopped = false;
        bar.rig.status->trackVoiceStatus.stopRequest = false;
        bar.track (1).triggerMode.mode = Model::TrackTriggerMode::gate;
        bar.playing (1);
        // The refresh blocks the control for a GATE chop; enabling it again lets the click arrive,
        // so the refusal has to come from the click's own check.
        target.setEnabled (true);
        click (target);
        EXPECT_FALSE (bar.rig.status->trackVoiceStatus.stopRequest.load()) << control;
    }
}

TEST (TopBarCommands, TheStopBoxLightsWhileThePointerIsOverIt)
{
    TopBarRig bar;
    bar.playing (0);
    RepaintSpy spy (*bar.bar);
    ViewEvents::enter (bar.bar->getStopHotspot());
    EXPECT_GT (spy.count(), 0);
    const auto hovered = paintView (*bar.bar);
    ViewEvents::exit (bar.bar->getStopHotspot());
    const auto resting = paintView (*bar.bar);

    const auto inBox = bar.bar->getStopArea().getTopLeft().toInt() + juce::Point<int> (6, 16);
    // The two pictures are compared by opacity at one point inside the box, so the test does not
    // depend on exact colours.
    EXPECT_GT (pixelAt (hovered, inBox.x, inBox.y).getAlpha(), pixelAt (resting, inBox.x, inBox.y).getAlpha());
}
