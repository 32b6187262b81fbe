/*
 * Paints the strip in a series of states onto one sheet for the eye, then tests by pixel that the
 * playing column lights up only while the click track is enabled. States are reached as in use:
 * through pointer events, session and status values, and a published drum step, mostly followed by
 * a refresh that lets the strip pick them up. Apart from the two pictures taken of one strip, each
 * picture has a rig of its own, so no state leaks into the next.
 */
#include "MetronomeRig.h"

#include "support/ReviewSheet.h"
#include "support/ViewEvents.h"
#include "support/ViewImages.h"

#include <gtest/gtest.h>

// The strip painted in its states for a person to look at (build/review/metronome.png, at 100 and
// 200 %), and the drawing rules a glance would miss.

namespace
{
// Serves both as the backdrop and as the base of the blended colour the pixel test expects, so the
// two stay in step.
const juce::Colour barBlack { 0xff000000 };
}

TEST (MetronomeReview, ReviewSheetOfTheStripInItsStates)
{
    ReviewSheet sheet ("metronome", barBlack);

    MetronomeRig off;
    sheet.add ("off: BOOTSNCATS at 120, every dot at half strength", *off.strip);

    MetronomeRig on;
    on.session().clickTrack.enabled = true;
    // Steps count from 0, so 4 is the caption's step 5.
    on.showDrumStep (4);
    on.strip->refresh();
    on.strip->mouseMove (ViewEvents::mouse (*on.strip, on.strip->getGrid().cellCentre (1, 9), ViewEvents::noButtons));
    sheet.add ("on, playing step 5, the pointer over an empty snare cell", *on.strip);

    on.strip->mouseMove (ViewEvents::mouse (*on.strip, on.centreOf (on.strip->getLayout().bpmUpArrow), ViewEvents::noButtons));
    ViewEvents::click (*on.strip, on.centreOf (on.strip->getLayout().snareLabelArea));
    on.strip->refresh();
    sheet.add ("on, CLAP row, the pointer over the up arrow", *on.strip);

    MetronomeRig metronome;
    metronome.selectPreset (0);
    metronome.session().clickTrack.enabled = true;
    metronome.showDrumStep (8);
    metronome.strip->refresh();
    sheet.add ("METRONOME: two fixed rows, the metronome glyph", *metronome.strip);

    MetronomeRig wide;
    wide.session().clickTrack.enabled = true;
    // The click makes the rig's onLayoutChanged resize the strip, so step 20 has a column to
    // light.
    ViewEvents::click (*wide.strip, wide.centreOf (wide.strip->getLayout().lengthButton));
    wide.showDrumStep (20);
    wide.strip->refresh();
    sheet.add ("32 steps, 460 wide, SHRINK", *wide.strip);

    MetronomeRig synced;
    ViewEvents::click (*synced.strip, synced.centreOf (synced.strip->getLayout().syncButton));
    synced.status().hostTransportValid = true;
    synced.status().hostBpm = 87.0f;
    synced.strip->refresh();
    sheet.add ("SYNC on in a host: the host's 87 BPM, arrows and TAP dimmed", *synced.strip);

    MetronomeRig typing;
    ViewEvents::click (*typing.strip, typing.centreOf (typing.strip->getLayout().bpmArea));
    sheet.add ("typing a tempo", *typing.strip);

    MetronomeRig tapped (true);
    ViewEvents::click (*tapped.strip, tapped.centreOf (tapped.strip->getLayout().tapButton));
    // 30 ms falls within the flash, which lasts 150 ms.
    tapped.clock.advance (30.0);
    tapped.strip->refresh();
    sheet.add ("standalone, 30 ms after a tap: TAP flashes, SYNC at its dimmest", *tapped.strip);

    EXPECT_NE (sheet.write(), juce::File());
}

TEST (MetronomeReview, OnlyTheClickTrackLightsThePlayingColumn)
{
    for (const auto enabled : { false, true })
    {
        MetronomeRig rig;
        rig.session().clickTrack.enabled = enabled;
        rig.showDrumStep (2);
        rig.strip->refresh();

        // Between the first two rows of dots, where only the column's fill can be.
        const auto image = paintView (*rig.strip, 1.0f, barBlack);
        // Rows start at y 3 with a pitch of 13.5, so the first two meet at 16.5, the middle of
        // these 3 px. Taking 3 px off each side drops the 2 px by which a column overreaches its
        // step.
        const auto column = rig.strip->getStepColumnBounds (2).reduced (3, 0).withY (15).withHeight (3);
        const auto lit = imageContainsColour (image, column, barBlack.overlaidWith (juce::Colour (0x1fe8c069)), 4);
        EXPECT_EQ (lit, enabled) << (enabled ? "on" : "off");
    }
}
