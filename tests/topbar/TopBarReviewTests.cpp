/*
 * Puts a top bar, built on a rig without a processor, through its states and either adds a picture
 * of it to a review sheet or checks a few pixels. The rig's session, status and engine frame are
 * set directly, and the bar takes the changes in when it is polled, so a state is written first,
 * then polled, then painted. One bar is carried through several states, so what one step leaves
 * set is still there in the next unless it is undone.
 */
#include "TopBarRig.h"

#include "support/ReviewSheet.h"
#include "support/ViewEvents.h"
#include "support/ViewImages.h"

#include "ui/widgets/UiPalette.h"

#include <gtest/gtest.h>

// The bar painted in its states for a person to look at (build/review/topbar.png, at 100 and
// 200 %), and the few drawing rules a glance would miss.

namespace
{
const juce::Colour screenBlack { 0xff000000 };

void fillTracks (TopBarRig& bar)
{
    const char* names[] { "Dusty Break 92", "Rhodes Chords", "" };

    for (int t = 0; t < 3; ++t)
    {
        bar.track (t).displayName.set (names[t]);
        bar.track (t).originalTempo.originalTempo = 92.0f + 4.0f * (float) t;
        std::vector<WaveformPeak> peaks;

        for (int i = 0; i < 200; ++i)
        {
            // The level swings between 0.15 and 0.95, at a different rate for each track, so the
            // three waveforms can be told apart and none goes flat.
            const auto level = 0.15f + 0.8f * std::abs (std::sin ((float) i * (0.11f + 0.05f * (float) t)));
            peaks.push_back ({ -level, level * 0.9f });
        }

        bar.rig.peaks.set (t, peaks, 96000);
        bar.rig.engineFrame.trackHasAudio[(size_t) t] = true;
        ++bar.rig.engineFrame.audioGeneration[(size_t) t];
    }

    // Track 2 has an empty display name, so its tab has to fall back on the name of this file.
    bar.track (2).lastImportPath.set ("/home/user/Music/vox_take_final.wav");
    bar.track (1).speed.speedSemitone = 1.0f;
    bar.publish();
    bar.playing (0);
}
}

TEST (TopBarReview, ReviewSheetOfTheBarInItsStates)
{
    ReviewSheet sheet ("topbar", screenBlack);

    TopBarRig host (false, 1);
    fillTracks (host);
    sheet.add ("host, track A: two groups, the stop control enabled", *host.bar);

    TopBarRig standalone (true, 2);
    fillTracks (standalone);
    sheet.add ("standalone, track B: projects and save first", *standalone.bar);

    ViewEvents::enter (standalone.tab (2));
    ViewEvents::enter (standalone.bar->getStopHotspot());
    sheet.add ("standalone, the pointer over track B's tab and over the stop box", *standalone.bar);
    // Both exits are sent before the next state, or the hover would carry over into the later
    // pictures.
    ViewEvents::exit (standalone.tab (2));
    ViewEvents::exit (standalone.bar->getStopHotspot());

    standalone.rig.session->activePage = 3;
    standalone.rig.session->stopKey.key = Model::StopKey::shiftSpacebar;
    standalone.rig.status->jobs.importRunning = true;
    standalone.poll();
    sheet.add ("standalone, track C named by its file, Shift+Space, save blocked by an import", *standalone.bar);
    // Cleared without a poll of its own: playing (-1) below publishes a frame and polls the bar.
    standalone.rig.status->jobs.importRunning = false;

    standalone.rig.session->activePage = 0;
    standalone.rig.status->playbackStopped = true;
    standalone.playing (-1);
    sheet.add ("performance page: the logo, REC current, arrows blocked, stop dimmed", *standalone.bar);

    // Page 9 is track index 8, beyond the three tracks that fillTracks gave audio, so it is empty.
    standalone.rig.session->activePage = 9;
    standalone.rig.status->playbackStopped = false;
    standalone.rig.status->externalRecord.externalRecordOpen = true;
    standalone.playing (0);
    sheet.add ("External Record open on empty track I: everything but the globe and stop dimmed", *standalone.bar);

    const auto file = sheet.write();
    EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
}

TEST (TopBarReview, TheCurrentTabsBadgeIsFullyColouredAndTheOthersMuted)
{
    TopBarRig bar (false, 1);
    fillTracks (bar);
    auto& a = bar.tab (1);
    auto image = paintView (a, 2.0f);
    EXPECT_TRUE (coloursNear (pixelAt (image, 12, 12, 2.0f), UiPalette::trackColours[0], 8));

    bar.rig.session->activePage = 0;
    bar.poll();
    image = paintView (a, 2.0f);
    // The tolerance is 40 here against 8 above, so a rounding step cannot pass for muting: the
    // badge has to be clearly off its full colour.
    EXPECT_FALSE (coloursNear (pixelAt (image, 12, 12, 2.0f), UiPalette::trackColours[0], 40));

    const auto rec = paintView (bar.tab (0));
    EXPECT_TRUE (coloursNear (pixelAt (rec, 4, 24), UiPalette::recordRed, 8)) << "the current REC tab is filled red";
}
