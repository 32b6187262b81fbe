/*
 * Drives one header through a chain of track and stem-job states, paints it along the way and
 * gathers the pictures on a labelled sheet. State carries over from step to step, so moving or
 * dropping a step changes the pictures after it. The one assertion is that the sheet's file
 * exists; whether the pictures look right is left to the eye.
 */
#include "HeaderRig.h"

#include "support/ReviewSheet.h"
#include "support/ViewEvents.h"

#include <gtest/gtest.h>

// The header painted in every state of its rows for a person to look at
// (build/review/trackheader.png, at 100 and 200 %).

TEST (HeaderReview, ReviewSheetOfTheHeaderInItsRowStates)
{
    ReviewSheet sheet ("trackheader", juce::Colour (0xff000000));
    HeaderRig h;
    auto& track = h.track();
    track.displayName.set ("Dusty Break 92");
    track.originalTempo.originalTempo = 92.0f;
    track.key.originalKey = 9;
    track.speed.speedSemitone = -2.0f;
    track.pitch.pitchSemitone = 0.0f;
    track.tempo.bpmPlusMinus = 0.5f;
    h.poll();
    sheet.add ("defaults, no stem engine: stem row dimmed, auto-round on", *h.header);

    ViewEvents::enter (h.header->getValueHotspot (TrackHeaderLayout::pitch));
    sheet.add ("the pointer on the pitch value: its row in peach", *h.header);
    // The exit must come before the next entry, or the pitch row could stay lit in the following
    // picture.
    ViewEvents::exit (h.header->getValueHotspot (TrackHeaderLayout::pitch));
    ViewEvents::enter (h.header->getSourceHotspot());
    sheet.add ("the pointer on the source values", *h.header);
    ViewEvents::exit (h.header->getSourceHotspot());
    ViewEvents::enter (h.header->getNameLabel());
    sheet.add ("the pointer on the name", *h.header);
    ViewEvents::exit (h.header->getNameLabel());

    track.reverse.isReversed = true;
    track.triggerMode.mode = Model::TrackTriggerMode::gate;
    track.polyphony.isPolyphonic = true;
    track.autoRoundTempo.enabled = false;
    track.tempo.bpmPlusMinus = -12.5f;
    h.stems (JobFlags::stemsNone);
    h.poll();
    sheet.add ("REVERSE, MIDI HOLD and OVERLAP lit, auto-round off, stems not split yet", *h.header);

    // A set is 16 plus a bit for each stem: 2 is drums and 8 is bass, so 26 layers the two.
    track.stemMode.stemMode = 16 + 2 + 8;
    h.stems (JobFlags::stemsDone);
    h.poll();
    sheet.add ("stems ready: drums and bass layered", *h.header);

    track.stemMode.stemMode = 1;
    h.stems (JobFlags::stemsRunning, 0, false);
    h.poll();
    sheet.add ("vocals alone while stems are prepared in the background", *h.header);

    h.stems (JobFlags::stemsRunning, 0, true);
    h.poll();
    h.rig.status->jobs.stemSeparationProgress[0] = 37;
    // The poll before this saw 0 %, so 37 is the first report and shows at once instead of being
    // smoothed.
    h.clock.advance (500.0);
    h.poll();
    sheet.add ("separating for a stem click: the pill at 37 %", *h.header);

    h.rig.status->jobs.stemSeparationProgress[0] = 100;
    h.poll();
    sheet.add ("the pill at 100 %", *h.header);

    h.stems (JobFlags::stemsTooLong);
    h.poll();
    sheet.add ("too long to separate: the row dimmed", *h.header);

    h.stems (JobFlags::stemsFailed);
    h.poll();
    sheet.add ("the separation failed: the row as selected", *h.header);

    // A fresh rig, so none of the states above carry over. The row needs more than 1357 pixels
    // with a 200-pixel name box, so 900 leaves nothing to widen the box.
    HeaderRig narrow (1, 900);
    narrow.track().displayName.set ("A name far too long to fit in the two hundred pixels the name box keeps");
    narrow.poll();
    sheet.add ("a narrow header: the name box keeps 200 and the name is cut", *narrow.header);

    const auto file = sheet.write();
    EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
}
