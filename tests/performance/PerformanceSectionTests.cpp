/*
 * Tests the performance page through a rig that stores saved chops in the session and polls by
 * hand. A change made directly in the session reaches the buttons and bands at the next refresh,
 * whereas a click on a switch or on the bank control updates its button at once. Several tests
 * depend on that difference and check the state before and after a poll. The layout arithmetic is
 * tested on its own, and the last test draws the page in several states onto a sheet.
 */
#include "PerformanceRig.h"

#include "support/ReviewSheet.h"
#include "support/ViewEvents.h"

#include <gtest/gtest.h>

// The performance page over a stand-in for the engine: its band geometry, which buttons show and
// where, the bank control, the four switches and their undo steps, the reel button, and the bands'
// numbering and blocking.

namespace
{
using Button = PerformanceLayout::Button;

// Collects the visible buttons in enum order, so an expected list has to name them in that order
// too. It reads each button's own visibility flag, which does not depend on the page being in a
// window.
std::vector<Button> shownButtons (PerformanceRig& page)
{
    std::vector<Button> shown;

    for (int i = 0; i < PerformanceLayout::numButtons; ++i)
        if (page.button ((Button) i).isVisible())
            shown.push_back ((Button) i);

    return shown;
}
}

TEST (PerformanceLayout, BandGeometryForOneToNineTracksAtHeight819)
{
    // The bands share the 609 pixels between y 114 and 723, and the offset is half of what they
    // leave over, rounded down. For k = 2 they need 2 * 110 + 24 = 244, which leaves 365 and gives
    // 182. For k = 6 they need 6 * 96 + 5 * 6 = 606, which leaves 3 and gives 1.
    struct Row { int k, height, gap, offset; };
    const Row rows[] = {
        { 1, 110, 24, 249 }, { 2, 110, 24, 182 }, { 3, 110, 24, 115 }, { 4, 110, 24, 48 },
        { 5, 110, 14, 1 },   { 6, 96, 6, 1 },      { 7, 81, 6, 3 },     { 8, 70, 6, 3 }, { 9, 62, 6, 1 },
    };

    for (const auto& row : rows)
    {
        for (int slot = 0; slot < row.k; ++slot)
        {
            const auto band = PerformanceLayout::bandBounds (1484, 819, row.k, slot);
            EXPECT_EQ (band, juce::Rectangle<int> (20, 114 + row.offset + slot * (row.height + row.gap), 1444, row.height))
                << "k " << row.k << " slot " << slot;
        }

        EXPECT_LE (PerformanceLayout::bandBounds (1484, 819, row.k, row.k - 1).getBottom(), 819 - 96) << "k " << row.k << ": clear of the keyboard";
    }
}

TEST (PerformanceSection, AnEmptyPageShowsOnlyItsMessage)
{
    PerformanceRig page;

    EXPECT_TRUE (shownButtons (page).empty());

    for (int t = 0; t < numTracks; ++t)
        EXPECT_FALSE (page.section->getStrip (t).isVisible()) << t;

    // The label is hidden here, yet its text still has to hold a valid count: no saved chops count
    // as one bank, not none.
    EXPECT_EQ (page.button (PerformanceLayout::bankLabel).text, "1/1");
}

TEST (PerformanceSection, TheButtonRowFollowsTheTracksTheHostAndTheStopKey)
{
    using B = PerformanceLayout::Button;
    struct Row { bool standalone; std::vector<int> tracks; int stopKey; std::vector<Button> shown; const char* name; };
    const Row rows[] = {
        { false, { 0 }, 0, { B::forceMidiHold, B::playWithDaw, B::bypassSpacebar, B::createReel }, "one track in a host" },
        { false, { 0, 2 }, 0, { B::overlap, B::forceMidiHold, B::playWithDaw, B::bypassSpacebar, B::createReel }, "a second track adds OVERLAP" },
        { false, { 0, 2 }, 1, { B::overlap, B::forceMidiHold, B::playWithDaw, B::createReel }, "Shift+Space leaves Space to the plug-in" },
        { true, { 0, 2 }, 0, { B::overlap, B::forceMidiHold, B::createReel }, "the standalone application has no host to sync to" },
    };

    for (const auto& row : rows)
    {
        // The host or standalone choice is fixed when the rig is built, so each row needs a page
        // of its own.
        PerformanceRig page (row.standalone);

        for (auto t : row.tracks)
            page.setSavedChops (t, 3);

        page.rig.session->stopKey.key = row.stopKey;
        page.poll();
        EXPECT_EQ (shownButtons (page), row.shown) << row.name;

        // Centred at y 84, 10 apart.
        int width = 0;

        for (auto which : row.shown)
            width += PerformanceLayout::buttonWidths[(size_t) which];

        // There is one gap fewer than there are buttons. Checking the first button's left edge and
        // the last one's right edge against this total also catches a wrong gap or width in
        // between.
        width += 10 * ((int) row.shown.size() - 1);
        const auto& first = page.button (row.shown.front());
        EXPECT_EQ (first.getBounds(), juce::Rectangle<int> ((1484 - width) / 2, 84, PerformanceLayout::buttonWidths[(size_t) row.shown.front()], 30)) << row.name;
        EXPECT_EQ (page.button (row.shown.back()).getRight(), (1484 - width) / 2 + width) << row.name;
    }

    PerformanceRig page;
    page.setSavedChops (0, 3);
    page.poll();
    ASSERT_TRUE (page.button (PerformanceLayout::bypassSpacebar).isVisible());
    page.rig.session->stopKey.key = 1;
    page.section->refresh();
    EXPECT_FALSE (page.button (PerformanceLayout::bypassSpacebar).isVisible()) << "the next poll lays the row out again";
}

TEST (PerformanceSection, TheBankLabelReadsOneOfTwoAt65SavedChops)
{
    PerformanceRig page;

    // Three tracks of 20 and one of 4 make exactly 64, the most that one bank holds. The fifth
    // chop on track 3 is the 65th and opens a second bank.
    for (int t = 0; t < 3; ++t)
        page.setSavedChops (t, 20);

    page.setSavedChops (3, 4);
    page.poll();
    EXPECT_FALSE (page.button (PerformanceLayout::bankLabel).isVisible()) << "64 saved chops fit one bank";

    page.setSavedChops (3, 5);
    page.poll();
    auto& label = page.button (PerformanceLayout::bankLabel);
    ASSERT_TRUE (label.isVisible());
    EXPECT_EQ (label.text, "1/2");
    EXPECT_FALSE (page.button (PerformanceLayout::bankPrevious).filled);
    EXPECT_TRUE (page.button (PerformanceLayout::bankNext).filled);
    EXPECT_EQ (page.button (PerformanceLayout::bankPrevious).getRight(), label.getX()) << "the bank control is joined";

    // No poll follows the click: the label, both arrows and the hint have to change within it. The
    // second bank starts at chop 65, which is also the last, hence "65 to 65 of 65".
    page.button (PerformanceLayout::bankNext).onClick();
    EXPECT_EQ (label.text, "2/2");
    EXPECT_TRUE (page.button (PerformanceLayout::bankPrevious).filled);
    EXPECT_FALSE (page.button (PerformanceLayout::bankNext).filled);
    EXPECT_EQ (page.rig.hint.get(), "Performance keys play saved chops 65 to 65 of 65");

    // Deleting a saved chop takes the second bank away at the next poll.
    page.setSavedChops (3, 4);
    // The second bank was selected when it vanished, so the poll also has to bring the stored bank
    // index back to 0; otherwise the keys would point past the last chop.
    page.poll();
    EXPECT_EQ (page.rig.status->performanceKeyBank.load(), 0);
    EXPECT_FALSE (label.isVisible());
}

TEST (PerformanceSection, EachToggleClickIsOneNamedUndoStep)
{
    struct Row { Button which; const char* name; std::function<bool (SessionModel&)> flag; };
    const Row rows[] = {
        { PerformanceLayout::overlap, "Performance Polyphony", [] (SessionModel& s) { return s.performancePolyphony.isPolyphonic.load(); } },
        { PerformanceLayout::forceMidiHold, "Force Midi Hold", [] (SessionModel& s) { return s.performanceForceMidiHold.isEnabled.load(); } },
        { PerformanceLayout::playWithDaw, "Playback Synced To DAW", [] (SessionModel& s) { return s.performancePlayWithDaw.isEnabled.load(); } },
        { PerformanceLayout::bypassSpacebar, "Bypass Spacebar", [] (SessionModel& s) { return s.performanceBypassSpacebar.isEnabled.load(); } },
    };

    for (const auto& row : rows)
    {
        PerformanceRig page;
        page.setSavedChops (0, 2);
        page.setSavedChops (1, 2);
        page.poll();
        auto& session = *page.rig.session;
        // Read from the session rather than assumed, so the test holds whichever way a switch
        // starts out.
        const auto before = row.flag (session);
        auto& button = page.button (row.which);

        button.onClick();
        EXPECT_NE (row.flag (session), before) << row.name;
        EXPECT_EQ (button.filled, ! before) << row.name << ": lit at once";

        button.onClick();
        EXPECT_EQ (row.flag (session), before) << row.name;
        // The second click restores the old value but still adds a step of its own; the two are
        // not merged or cancelled out.
        EXPECT_EQ (page.rig.undo.getUndoDescriptions(), juce::StringArray ({ row.name, row.name })) << "two toggles, two undo steps";

        // Undo takes back only the second click, so the flag is again the opposite of its starting
        // value. The button still shows the starting value until the refresh reads the session.
        page.rig.commands.undo();
        EXPECT_EQ (button.filled, before) << row.name << ": not before the poll";
        page.section->refresh();
        EXPECT_EQ (button.filled, ! before) << row.name << ": the poll relights it";
    }
}

TEST (PerformanceSection, PlaybackSyncedToTheHostBlocksTheBandsOnlyInAHost)
{
    for (const auto standalone : { false, true })
    {
        PerformanceRig page (standalone);
        page.setSavedChops (0, 2);
        // The flag is set in both runs, so the standalone run shows that it has no effect there
        // even when it is on.
        page.rig.session->performancePlayWithDaw.isEnabled = true;
        page.poll();
        auto& strip = page.section->getStrip (0);
        ASSERT_EQ (strip.getNumTiles(), 2);

        auto& tile = *strip.getTile (0);
        ViewEvents::click (tile, tile.geometry().playArea.getCentre().toFloat());

        int triggers = 0;
        // A click on a tile plays nothing by itself but queues a request for the engine. Serving
        // the queue here and counting the trigger requests shows whether the band let the click
        // through.
        page.rig.requests->serve ([&triggers] (const EngineRequest& r) { triggers += r.kind == EngineRequest::Kind::triggerSavedChop ? 1 : 0; });
        EXPECT_EQ (triggers, standalone ? 1 : 0) << (standalone ? "standalone plays" : "the host holds playback");
    }
}

TEST (PerformanceSection, BandsNumberTheirTilesOnFromTheTracksBefore)
{
    PerformanceRig page;
    page.setSavedChops (0, 3);
    page.setSavedChops (2, 2);
    page.poll();
    page.poll();

    auto& a = page.section->getStrip (0);
    auto& c = page.section->getStrip (2);
    EXPECT_FALSE (page.section->getStrip (1).isVisible());
    ASSERT_EQ (c.getNumTiles(), 2);
    EXPECT_EQ (a.getTile (0)->numberText, "1");
    EXPECT_EQ (c.getTile (0)->numberText, "4") << "track C's band starts at key index 3";
    // The argument is a place in the stack, not a track: track 2 is the second track with saved
    // chops, so its band takes slot 1 and hidden track 1 leaves no gap.
    EXPECT_EQ (c.getBounds(), page.section->getTrackBandBounds (1));
}

TEST (PerformanceSection, TheReelButtonOpensTheRecorderOnlyWithAVideoEncoder)
{
    PerformanceRig page;
    page.setSavedChops (0, 1);
    page.poll();
    auto& reel = page.button (PerformanceLayout::createReel);
    EXPECT_TRUE (reel.filled) << "always drawn red";

    reel.onClick();
    EXPECT_FALSE (page.rig.status->dialogs.showReelRecorder.load());
    EXPECT_EQ (page.rig.hint.get(), "Video export unavailable: the ffmpeg component is not installed (reinstall the plugin to add it)");

    // The encoder is looked for under the rig's temporary home. The same page is clicked again
    // without a poll, so the click itself has to find the file.
    const auto ffmpeg = page.home.getHome().getChildFile ("bin/ffmpeg");
    ffmpeg.getParentDirectory().createDirectory();
    ffmpeg.replaceWithText ("#!/bin/sh\n");
    ffmpeg.setExecutePermission (true);
    reel.onClick();
    EXPECT_TRUE (page.rig.status->dialogs.showReelRecorder.load());
}

TEST (PerformanceSection, HoverTextsFollowTheFlags)
{
    PerformanceRig page;
    page.setSavedChops (0, 1);
    page.poll();
    auto& sync = page.button (PerformanceLayout::playWithDaw);
    // Fires the highlight callback as a hover would and returns the hint it leaves. The text is
    // put together at that moment, so the flags set below need no poll.
    const auto hover = [&] (TavikControlButton& b) { b.onHighlightChanged (true); return page.rig.hint.get(); };

    EXPECT_TRUE (hover (sync).startsWith ("Playback Synced To DAW is off"));

    page.rig.session->performancePlayWithDaw.isEnabled = true;
    page.rig.status->hostTransportValid = true;
    page.rig.status->hostIsPlaying = false;
    EXPECT_TRUE (hover (sync).endsWith ("everything stops when the DAW stops. Your DAW is stopped, so this page is silent. Click to turn it off."));

    // The host still counts as not playing, but without a valid transport that says nothing, so
    // the sentence about a stopped DAW has to go.
    page.rig.status->hostTransportValid = false;
    EXPECT_TRUE (hover (sync).endsWith ("everything stops when the DAW stops. Click to turn it off."));

    EXPECT_EQ (hover (page.button (PerformanceLayout::createReel)), "Record a vertical video reel of performance mode");
    page.button (PerformanceLayout::createReel).onHighlightChanged (false);
    EXPECT_EQ (page.rig.hint.get(), "");
}

TEST (PerformanceReview, ReviewSheetOfThePageInItsStates)
{
    ReviewSheet sheet ("performance", juce::Colour (0xff000000));

    PerformanceRig empty;
    sheet.add ("no saved chops", *empty.section);

    PerformanceRig three;
    std::vector<WaveformPeak> peaks;

    // The lower and upper halves swing between 0.2 and 0.9 at different rates, so the drawn
    // waveform is not symmetrical and a flipped one would show.
    for (int i = 0; i < 400; ++i)
        peaks.push_back ({ -0.2f - 0.7f * std::abs (std::sin ((float) i * 0.07f)), 0.2f + 0.7f * std::abs (std::sin ((float) i * 0.05f)) });

    for (int t : { 0, 1, 3 })
    {
        three.rig.peaks.set (t, peaks, 96000);
        three.setSavedChops (t, 3 + t);
    }

    three.rig.session->performanceForceMidiHold.isEnabled = true;
    three.poll();
    three.poll();
    sheet.add ("three tracks, FORCE MIDI HOLD on", *three.section);

    PerformanceRig many (true);

    // Four tracks of 16 fill the first bank with 64 chops, and the 2 on each remaining track spill
    // into the second.
    for (int t = 0; t < numTracks; ++t)
        many.setSavedChops (t, t < 4 ? 16 : 2);

    many.poll();
    many.poll();
    sheet.add ("standalone, nine bands and two banks", *many.section);

    // Only the writing of the sheet is asserted; how the pages look is left to whoever opens it.
    EXPECT_NE (sheet.write(), juce::File());
}
