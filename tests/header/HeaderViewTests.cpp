/*
 * Runs the header over the rig and checks it from two sides. In one direction a test writes the
 * track record or the job status and polls, then reads layout, pixels or button state; in the
 * other it sends mouse and key events and reads what they left in the record, the undo history,
 * the dialog flags or the request queue. A change made behind the header's back shows after a
 * poll, whereas hover, hints and a clicked button change within the event. Colour checks paint
 * into an image and compare its pixels.
 */
#include "HeaderRig.h"

#include "support/JuceTestEnvironment.h"
#include "support/RepaintSpy.h"
#include "support/ViewEvents.h"
#include "support/ViewImages.h"

#include "platform/linux/DesktopKeys.h"
#include "ui/header/TrackHeaderTexts.h"
#include "ui/widgets/UiPalette.h"

#include <gtest/gtest.h>

// The header as a view: where its parts go, what it paints, and what its controls do and say.

namespace
{
using Block = TrackHeaderLayout::Block;
const juce::Colour screenBlack { 0xff000000 };

// Whether a painted area holds a colour (anti-aliased text has a few fully covered pixels).
bool shows (TrackHeaderSection& header, juce::Rectangle<int> area, juce::Colour colour, float scale = 2.0f)
{
    const auto image = paintView (header, scale, screenBlack);
    return imageContainsColour (image, (area.toFloat() * scale).toNearestInt(), colour, 6);
}

// A point inside a button clear of its text (its left edge, half way down).
juce::Colour buttonFill (TrackHeaderSection& header, juce::Component& button)
{
    // The whole header is painted, not the button alone, so the button's position in its parent is
    // also its place in the image and the row's dimming is part of the sampled colour.
    const auto image = paintView (header, 1.0f, screenBlack);
    return pixelAt (image, button.getX() + 5, button.getY() + 6);
}
}

TEST (HeaderView, TheRowEndsTwentyFromTheRightAndTheNameTakesTheRest)
{

    for (const auto width : { 1484, 1000, 700 })
    {
        HeaderRig h (1, width);
        const auto& l = h.header->getLayout();
        // The width of the source text is measured, not fixed, so the expected row is rebuilt from
        // it instead of from constants. The narrow row has the name box at its least, 200; what is
        // left after it and a 20-pixel right margin goes to the name.
        const auto narrow = TrackHeaderLayout::row (200, 40, l.sourceText.getWidth());
        // With a source text of 160 the narrow row ends at 1347, so a width of 1484 leaves 117 and
        // the name box becomes 317 wide. At 1000 and 700 nothing is left: the name box stays at
        // 200 and the row runs on past the right edge.
        const auto spare = juce::jmax (0, width - (narrow.overlap.getRight() + 20));

        EXPECT_EQ (l.nameBox, juce::Rectangle<int> (20, 5, 200 + spare, 30)) << width;
        EXPECT_EQ (l.renameInput, juce::Rectangle<int> (20, 8, 200 + spare, 24)) << width;
        EXPECT_EQ (l.overlap.getRight(), spare > 0 ? width - 20 : narrow.overlap.getRight()) << width;
        EXPECT_EQ (h.header->getNameLabel().getBounds(), l.nameBox);
    }

    HeaderRig h;
    const auto& l = h.header->getLayout();
    const auto s = l.sourceText.getWidth();
    const auto n = l.nameBox.getWidth();
    EXPECT_GT (s, 150);
    EXPECT_EQ (l.sourceText, juce::Rectangle<int> (n + 46, 0, s, 40));
    EXPECT_EQ (l.sourceBox, juce::Rectangle<int> (n + 36, 5, s + 20, 30));

    // From here positions are measured from b, the left edge of the value box, 16 after the source
    // box, so the checks hold for whatever name and source widths came out.
    const auto b = l.sourceBox.getRight() + 16;
    const auto& pitch = l.blocks[TrackHeaderLayout::pitch];
    EXPECT_EQ (pitch.label, juce::Rectangle<int> (b + 10, 0, 44, 40));
    EXPECT_EQ (pitch.value, juce::Rectangle<int> (b + 54, 0, 40, 40));
    // The hotspot spans label and value, 44 + 40 = 84, and ends where the arrows begin at b + 94,
    // so a click on an arrow is not taken as a click on the value.
    EXPECT_EQ (pitch.hotspot, juce::Rectangle<int> (b + 10, 0, 84, 40));
    EXPECT_EQ (pitch.upArrow, juce::Rectangle<int> (b + 94, 10, 12, 8));
    EXPECT_EQ (pitch.downArrow, juce::Rectangle<int> (b + 94, 21, 12, 8));

    const auto& speed = l.blocks[TrackHeaderLayout::speed];
    EXPECT_EQ (speed.hotspot, juce::Rectangle<int> (b + 124, 0, 88, 40));
    const auto& tempo = l.blocks[TrackHeaderLayout::tempo];
    EXPECT_EQ (tempo.hotspot, juce::Rectangle<int> (b + 242, 0, 104, 40));
    EXPECT_EQ (l.dot, juce::Rectangle<int> (b + 367, 15, 9, 9));
    // The 9-pixel dot is grown by 8 on each side to give a target of 25: 367 - 8 = 359 and 15 - 8
    // = 7.
    EXPECT_EQ (l.dotHotspot, juce::Rectangle<int> (b + 359, 7, 25, 25));
    EXPECT_EQ (l.valueBox, juce::Rectangle<int> (b, 5, 386, 30));

    EXPECT_EQ (l.reverse, juce::Rectangle<int> (b + 402, 5, 70, 30));
    EXPECT_EQ (l.stemRow, juce::Rectangle<int> (b + 480, 5, 264, 30));
    // The pill takes the exact place of the four stem buttons, 4 x 66 = 264, so swapping one for
    // the other moves nothing else; the fourth button starts at 480 + 3 x 66 = 678.
    EXPECT_EQ (h.header->getPill().getBounds(), l.stemRow);
    EXPECT_EQ (h.header->getStemButton (3).getBounds(), juce::Rectangle<int> (b + 678, 5, 66, 30));
    EXPECT_EQ (l.midiHold, juce::Rectangle<int> (b + 752, 5, 83, 30));
    EXPECT_EQ (l.overlap, juce::Rectangle<int> (b + 843, 5, 72, 30));
}

TEST (HeaderView, ValuesShowAsFormattedAndAPollWithoutChangeRepaintsNothing)
{
    HeaderRig h;
    h.track().speed.speedSemitone = -12.0f;
    h.track().originalTempo.originalTempo = 92.5f;
    h.track().key.originalKey = -1;
    h.track().displayName.set ("Dusty Break");
    h.poll();
    EXPECT_EQ (h.header->getNameLabel().getText(), "Dusty Break");

    // The spy is set after the first poll, which has changes to show. The second finds the same
    // values, so a header that repainted on each poll would fail here.
    RepaintSpy spy (*h.header);
    h.poll();
    EXPECT_EQ (spy.count(), 0);

    h.track().pitch.pitchSemitone = 1.0f;
    h.poll();
    EXPECT_GT (spy.count(), 0);

    h.track().displayName.set ({});
    h.poll();
    EXPECT_EQ (h.header->getNameLabel().getText(), "Audio Track A") << "the fallback name";
}

TEST (HeaderView, ARowLightsPeachWhileItsValueOrArrowIsUnderThePointer)
{
    HeaderRig h;
    const auto& pitch = h.header->getLayout().blocks[TrackHeaderLayout::pitch];
    // The label is drawn with alpha 0x8c, so the picture holds its blend with the box behind it
    // and not the raw colour; the expected colour is mixed the same way.
    const auto translucentPeach = UiPalette::controlTrack.overlaidWith (UiPalette::peach.withAlpha ((juce::uint8) 0x8c));
    const auto translucentWhite = UiPalette::controlTrack.overlaidWith (juce::Colour (0x8cffffff));

    EXPECT_TRUE (shows (*h.header, pitch.value, juce::Colours::white));
    EXPECT_FALSE (shows (*h.header, pitch.value, UiPalette::peach));
    EXPECT_TRUE (shows (*h.header, pitch.label, translucentWhite));

    ViewEvents::enter (h.header->getValueHotspot (TrackHeaderLayout::pitch));
    EXPECT_EQ (h.header->getHoveredRow(), TrackHeaderSection::pitchRow);
    EXPECT_EQ (h.hint(), TrackHeaderTexts::pitchValueHint);
    EXPECT_TRUE (shows (*h.header, pitch.value, UiPalette::peach));
    EXPECT_TRUE (shows (*h.header, pitch.label, translucentPeach));
    EXPECT_FALSE (shows (*h.header, pitch.label, translucentWhite));
    EXPECT_FALSE (shows (*h.header, h.header->getLayout().blocks[TrackHeaderLayout::speed].value, UiPalette::peach));

    ViewEvents::exit (h.header->getValueHotspot (TrackHeaderLayout::pitch));
    EXPECT_EQ (h.header->getHoveredRow(), TrackHeaderSection::noRow);
    EXPECT_EQ (h.hint(), "");
    EXPECT_FALSE (shows (*h.header, pitch.value, UiPalette::peach));

    ViewEvents::enter (h.header->getArrow (TrackHeaderLayout::speed, true));
    EXPECT_EQ (h.header->getHoveredRow(), TrackHeaderSection::speedRow);
    EXPECT_EQ (h.hint(), TrackHeaderTexts::speedUpHint);
    ViewEvents::exit (h.header->getArrow (TrackHeaderLayout::speed, true));

    ViewEvents::enter (h.header->getAutoRoundHotspot());
    EXPECT_EQ (h.header->getHoveredRow(), TrackHeaderSection::noRow) << "the dot lights no row";
    EXPECT_EQ (h.hint(), TrackHeaderTexts::autoRoundHint (true));

    // No exit is sent for the source values, so the header must clear the row itself when hidden,
    // or it would come back lit.
    ViewEvents::enter (h.header->getSourceHotspot());
    h.header->setVisible (false);
    EXPECT_EQ (h.header->getHoveredRow(), TrackHeaderSection::noRow) << "hiding clears the highlight";
}

TEST (HeaderView, SwitchesAndTheDotShowTheirStateInColour)
{
    HeaderRig h;
    auto& reverse = h.header->getReverseButton();
    EXPECT_TRUE (coloursNear (buttonFill (*h.header, reverse), UiPalette::controlTrack, 3));

    h.track().reverse.isReversed = true;
    h.track().triggerMode.mode = Model::TrackTriggerMode::gate;
    h.track().autoRoundTempo.enabled = false;
    h.poll();
    EXPECT_TRUE (coloursNear (buttonFill (*h.header, reverse), UiPalette::peach, 3));
    EXPECT_TRUE (coloursNear (buttonFill (*h.header, h.header->getMidiHoldButton()), UiPalette::peach, 3));
    EXPECT_TRUE (coloursNear (buttonFill (*h.header, h.header->getOverlapButton()), UiPalette::controlTrack, 3));

    const auto dot = h.header->getLayout().dot.getCentre();
    EXPECT_TRUE (coloursNear (pixelAt (paintView (*h.header, 1.0f, screenBlack), dot.x, dot.y),
                              UiPalette::controlTrack.overlaidWith (juce::Colour (0x40ffffff)), 3)) << "in the value box";
    h.track().autoRoundTempo.enabled = true;
    h.poll();
    EXPECT_TRUE (coloursNear (pixelAt (paintView (*h.header, 1.0f, screenBlack), dot.x, dot.y), UiPalette::peach, 3));

    // Without the stem engine the row shows at half opacity, lit by what plays (the bass, which
    // came before the engine went).
    h.track().stemMode.stemMode = 16 + 8;
    // The lit button follows this number and not the selection; 4 is the bass, which is button
    // index 2. The rig's stems() has not been called, so the engine stays unavailable and the row
    // dimmed.
    h.rig.status->jobs.stemsPlaying[0] = 4;
    h.poll();
    const auto halfPeach = screenBlack.overlaidWith (UiPalette::peach.withAlpha ((juce::uint8) 128));
    const auto halfDark = screenBlack.overlaidWith (UiPalette::controlTrack.withAlpha ((juce::uint8) 128));
    EXPECT_TRUE (coloursNear (buttonFill (*h.header, h.header->getStemButton (2)), halfPeach, 3)) << "BASS";
    EXPECT_TRUE (coloursNear (buttonFill (*h.header, h.header->getStemButton (3)), halfDark, 3)) << "OTHER";
}

// A switch's hint is put together when the pointer enters, from the state the button has at that
// time; the text for a state changed by a click needs a new entry.
TEST (HeaderView, SwitchHintsComeFromTheButtonsStateWithoutAPaint)
{
    HeaderRig h;
    h.track().triggerMode.mode = Model::TrackTriggerMode::shot;
    h.poll();

    ViewEvents::enter (h.header->getMidiHoldButton());
    EXPECT_EQ (h.hint(), TrackHeaderTexts::midiHoldHint (false));
    ViewEvents::click (h.header->getMidiHoldButton(), { 10.0f, 10.0f });
    EXPECT_EQ (h.track().triggerMode.mode.load(), Model::TrackTriggerMode::gate);
    EXPECT_TRUE (h.header->getMidiHoldButton().filled) << "lit at once";
    EXPECT_NE (h.hint(), TrackHeaderTexts::midiHoldHint (true)) << "the text for the new state comes with the next entry";
    ViewEvents::exit (h.header->getMidiHoldButton());
    EXPECT_EQ (h.hint(), "");
    ViewEvents::enter (h.header->getMidiHoldButton());
    EXPECT_EQ (h.hint(), TrackHeaderTexts::midiHoldHint (true));

    ViewEvents::enter (h.header->getReverseButton());
    EXPECT_EQ (h.hint(), TrackHeaderTexts::reverseHint);

    // Undo writes the record without going through the button, so the light goes out with the next
    // poll.
    h.rig.commands.undo();
    h.poll();
    EXPECT_FALSE (h.header->getMidiHoldButton().filled) << "undo shows within one poll";
}

// The rows run in order on one track: the last one starts from the 1.3 the third left and comes
// back to 0.3.
TEST (HeaderView, ArrowsStepAndValueAreasAskForTheirDialogs)
{
    HeaderRig h (3);
    auto& track = h.track (2);
    track.autoRoundTempo.enabled = false;
    // A speed this close to zero counts as zero: one step down must give -1, where plain
    // subtraction would give -0.9995.
    track.speed.speedSemitone = 0.0005f;
    // 24 is the top of the range, so the up arrow leaves the value alone but still adds an undo
    // step.
    track.pitch.pitchSemitone = 24.0f;
    track.tempo.bpmPlusMinus = 0.3f;

    struct Case { Block block; bool up; std::function<float()> read; float expected; const char* undoName; };
    const Case cases[] = {
        { TrackHeaderLayout::speed, false, [&] { return track.speed.speedSemitone.load(); }, -1.0f, "Speed Change" },
        { TrackHeaderLayout::pitch, true, [&] { return track.pitch.pitchSemitone.load(); }, 24.0f, "Pitch Change" },
        { TrackHeaderLayout::tempo, true, [&] { return track.tempo.bpmPlusMinus.load(); }, 1.3f, "Tempo Change" },
        { TrackHeaderLayout::tempo, false, [&] { return track.tempo.bpmPlusMinus.load(); }, 0.3f, "Tempo Change" },
    };

    auto steps = 0;

    for (const auto& c : cases)
    {
        ViewEvents::click (h.header->getArrow (c.block, c.up), { 6.0f, 4.0f });
        EXPECT_FLOAT_EQ (c.read(), c.expected) << c.undoName;
        EXPECT_EQ (h.lastUndoName(), c.undoName);
        EXPECT_EQ (h.countTransactions(), ++steps) << "each click is a step, also at the limit";
    }

    auto& dialogs = h.rig.status->dialogs;
    ViewEvents::click (h.header->getValueHotspot (TrackHeaderLayout::speed), { 5.0f, 5.0f });
    ViewEvents::click (h.header->getValueHotspot (TrackHeaderLayout::pitch), { 5.0f, 5.0f });
    ViewEvents::click (h.header->getValueHotspot (TrackHeaderLayout::tempo), { 5.0f, 5.0f });
    ViewEvents::click (h.header->getSourceHotspot(), { 5.0f, 5.0f });
    EXPECT_TRUE (dialogs.trackSpeed.load() && dialogs.trackPitch.load() && dialogs.trackTempoAdjust.load());
    EXPECT_TRUE (dialogs.sourceTempoAndKey.load());
    EXPECT_EQ (h.countTransactions(), steps) << "asking for a dialog changes nothing";
}

// The two directions differ. Turning on acts at once and also rounds the tempo, 0.3 to 0.0, with
// one undo step for both. Turning off merely raises a dialog request that carries the track's
// index, 1 for page 2, and leaves switch and history as they are.
TEST (HeaderView, TheDotTurnsAutoRoundOnAtOnceAndAsksBeforeTurningItOff)
{
    HeaderRig h (2);
    auto& track = h.track (1);
    track.autoRoundTempo.enabled = false;
    track.tempo.bpmPlusMinus = 0.3f;
    h.poll();

    ViewEvents::click (h.header->getAutoRoundHotspot(), { 12.0f, 12.0f });
    EXPECT_TRUE (track.autoRoundTempo.enabled.load());
    EXPECT_TRUE (h.header->isAutoRoundShown());
    EXPECT_NEAR (track.tempo.bpmPlusMinus.load(), 0.0f, 1.0e-4f);
    EXPECT_EQ (h.lastUndoName(), "Auto-Round Tempo");
    EXPECT_EQ (h.countTransactions(), 1);

    ViewEvents::click (h.header->getAutoRoundHotspot(), { 12.0f, 12.0f });
    EXPECT_TRUE (track.autoRoundTempo.enabled.load()) << "on until the dialog confirms";
    EXPECT_TRUE (h.rig.status->dialogs.autoRoundTempoOff.raised.load());
    EXPECT_EQ (h.rig.status->dialogs.autoRoundTempoOff.track.load(), 1);
    EXPECT_EQ (h.countTransactions(), 1);
}

// Follows the stored code through a chain of clicks, each starting from the one before: 1, 0, 1,
// then 19 with drums layered, 2 once vocals are taken out, and 0. No poll runs in between, so the
// buttons are lit by the clicks themselves.
TEST (HeaderView, StemClicksSoloOrLayerAndTheRowFollows)
{
    HeaderRig h;
    h.stems (JobFlags::stemsDone);
    h.poll();
    auto& vocals = h.header->getStemButton (0);
    auto& drums = h.header->getStemButton (1);
    const auto ctrlClick = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | DesktopKeys::primaryModifier);

    ViewEvents::click (vocals, { 10.0f, 10.0f });
    EXPECT_EQ (h.track().stemMode.stemMode.load(), 1);
    EXPECT_TRUE (vocals.filled);
    EXPECT_EQ (h.lastUndoName(), "Stem Selection");

    // A synthetic release is never over the button, so it leaves the hint empty; the click's own
    // text is read from the click alone.
    h.rig.hint.set ({});
    vocals.onClick();
    EXPECT_EQ (h.track().stemMode.stemMode.load(), 0);
    EXPECT_EQ (h.hint(), "Play the vocals only, then Ctrl-click more stems to layer them.") << "the text after the click";
    vocals.onClick();
    EXPECT_TRUE (h.hint().startsWith ("Playing the vocals only.")) << h.hint();

    ViewEvents::click (drums, { 10.0f, 10.0f }, ctrlClick);
    EXPECT_EQ (h.track().stemMode.stemMode.load(), 16 + 3);
    EXPECT_TRUE (vocals.filled && drums.filled);

    ViewEvents::click (vocals, { 10.0f, 10.0f }, ctrlClick);
    EXPECT_EQ (h.track().stemMode.stemMode.load(), 2) << "one stem left is stored as its own number";
    EXPECT_FALSE (vocals.filled);

    ViewEvents::click (drums, { 10.0f, 10.0f });
    EXPECT_EQ (h.track().stemMode.stemMode.load(), 0) << "a click on the playing stem returns to the full mix";
    EXPECT_FALSE (drums.filled);
}

TEST (HeaderView, ThePillStandsInForTheButtonsOnlyForASeparationTheUserAskedFor)
{
    HeaderRig h;
    h.stems (JobFlags::stemsRunning, 0, false);
    h.poll();
    EXPECT_FALSE (h.header->getPill().isVisible()) << "background";
    EXPECT_TRUE (h.header->getStemButton (0).isVisible());

    // Status and progress are the same as before; askedFor alone decides between buttons and pill.
    h.stems (JobFlags::stemsRunning, 0, true);
    h.poll();
    EXPECT_TRUE (h.header->getPill().isVisible());

    for (int b = 0; b < 4; ++b)
        EXPECT_FALSE (h.header->getStemButton (b).isVisible());

    h.stems (JobFlags::stemsDone, 100, true);
    h.poll();
    EXPECT_FALSE (h.header->getPill().isVisible());
    EXPECT_TRUE (h.header->getStemButton (3).isVisible());
}

// The clock is moved by hand, so the pace is exact: 10 to 20 in 2000 ms is 200 ms a point. 1000 ms
// then add 5, and 3000 ms would add 15 but are held to the last step of 10, which gives 30.
TEST (HeaderView, ThePillSmoothsOnTheInjectedClock)
{
    HeaderRig h;
    h.stems (JobFlags::stemsRunning, 0);
    h.poll();

    struct Step { double advance; int reported; juce::String text; };
    const Step steps[] = {
        { 100.0, 10, "SEPARATING 10%" },
        { 2000.0, 20, "SEPARATING 20%" },
        { 1000.0, 20, "SEPARATING 25%" },
        { 2000.0, 20, "SEPARATING 30%" },
    };

    for (const auto& s : steps)
    {
        h.clock.advance (s.advance);
        h.rig.status->jobs.stemSeparationProgress[0] = s.reported;
        h.poll();
        EXPECT_EQ (h.header->getPill().text, s.text);
    }

    EXPECT_EQ (h.header->getPill().percent, 30);
    RepaintSpy spy (h.header->getPill());
    h.poll();
    EXPECT_EQ (spy.count(), 0) << "a standing value repaints nothing";

    // The hint gives the 30 the pill shows and not the 20 last reported, so the two agree on
    // screen.
    ViewEvents::enter (h.header->getPill());
    EXPECT_EQ (h.hint(), "Separating this track into vocals, drums, bass, and other instruments, 30% done. "
                         "Full playback keeps working while it processes. Click to cancel.");
}

TEST (HeaderView, ThePillsClickReturnsToTheFullMixThenCancels)
{
    HeaderRig h (4);
    h.stems (JobFlags::stemsRunning, 40, true, 3);
    h.track (3).stemMode.stemMode = 2;
    h.poll();

    // The click does two things: it sets the selection to 0 as one undo step, and it queues a
    // cancel for the audio thread. The cancel is no undo step, and the job status stays as it was
    // while the request waits, so the hint still tells of a running separation.
    ViewEvents::click (h.header->getPill(), { 20.0f, 10.0f });
    EXPECT_EQ (h.track (3).stemMode.stemMode.load(), 0);
    EXPECT_EQ (h.lastUndoName(), "Stem Selection");
    EXPECT_EQ (h.countTransactions(), 1);

    // Taking the requests empties the queue, so the check at the end sees what came after this
    // point.
    const auto posted = h.takeRequests();
    ASSERT_EQ (posted.size(), 1u);
    EXPECT_EQ (posted[0].kind, EngineRequest::Kind::cancelStemSeparation);
    EXPECT_EQ (posted[0].track, 3);
    EXPECT_TRUE (h.hint().startsWith ("Separating this track")) << "the cancel has not run yet";

    // A right-click or a release outside does nothing.
    ViewEvents::click (h.header->getPill(), { 20.0f, 10.0f }, ViewEvents::rightButton);
    auto& pill = h.header->getPill();
    pill.mouseUp (ViewEvents::mouse (pill, { 300.0f, 10.0f }, { 20.0f, 10.0f }));
    EXPECT_TRUE (h.takeRequests().empty());
}

// The text is drawn in one colour over the fill and another beside it. At 50 % the change falls
// inside the words, so the left half has blue alone and the right half red alone. Pure red and
// blue keep the text apart from the black and white behind it.
TEST (HeaderView, ThePillsTextTurnsOverExactlyAtTheFillsEdge)
{
    const juce::Colour red { 0xffff0000 }, blue { 0xff0000ff };
    ProgressPill pill;
    pill.setSize (264, 30);
    pill.setVisible (true);
    pill.text = "SEPARATING 50%";
    pill.backgroundColour = screenBlack;
    pill.fillColour = juce::Colours::white;
    pill.textColour = red;
    pill.textOnFillColour = blue;

    struct Case { int percent; bool blueLeft, redLeft, blueRight, redRight; };
    const Case cases[] = { { 0, false, true, false, true }, { 50, true, false, false, true }, { 100, true, false, true, false } };

    for (const auto& c : cases)
    {
        pill.percent = c.percent;
        const auto image = paintView (pill, 2.0f);
        const auto split = juce::roundToInt (pill.fillEdge() * 2.0f);
        const juce::Rectangle<int> left (0, 0, 264, 60), right (264, 0, 264, 60);
        EXPECT_EQ (imageContainsColour (image, left, blue, 40), c.blueLeft) << c.percent;
        EXPECT_EQ (imageContainsColour (image, left, red, 40), c.redLeft) << c.percent;
        EXPECT_EQ (imageContainsColour (image, right, blue, 40), c.blueRight) << c.percent;
        EXPECT_EQ (imageContainsColour (image, right, red, 40), c.redRight) << c.percent;
        EXPECT_FALSE (imageContainsColour (image, { 0, 0, juce::jmax (split, 1), 60 }, red, 40) && c.percent == 100);
        // The point at x 10 is covered once the fill passes 10 / 264, just under 4 %, so of the
        // three cases 0 alone leaves it black.
        EXPECT_TRUE (coloursNear (pixelAt (image, 10, 4, 2.0f), c.percent >= 5 ? juce::Colours::white : screenBlack, 3)) << c.percent;
    }
}

TEST (HeaderView, ARenameIsOneUndoStepAndEscapeLeavesTheName)
{
    HeaderRig h (2);
    h.track (1).displayName.set ("Keys");
    h.poll();

    auto& input = h.header->getRenameInput();
    ViewEvents::click (h.header->getNameLabel(), { 30.0f, 10.0f });
    ASSERT_TRUE (input.isVisible());
    // The editor exists while a name is being edited; this is asserted and not just expected,
    // because the next lines go through the pointer.
    ASSERT_NE (input.getCurrentTextEditor(), nullptr);
    EXPECT_EQ (input.getCurrentTextEditor()->getText(), "Keys");

    input.getCurrentTextEditor()->setText ("  Rhodes Chords  ");
    ViewEvents::press (*input.getCurrentTextEditor(), ViewEvents::key (juce::KeyPress::returnKey));
    // The key's effect can arrive through the message queue, so the queue is run before the record
    // and the input are read.
    dispatchPendingMessages();
    EXPECT_EQ (h.track (1).displayName.get(), "Rhodes Chords");
    EXPECT_FALSE (input.isVisible());
    EXPECT_EQ (h.lastUndoName(), "Rename Track");
    EXPECT_EQ (h.countTransactions(), 1);

    // The same name again is still a step.
    ViewEvents::click (h.header->getNameLabel(), { 30.0f, 10.0f });
    ViewEvents::press (*input.getCurrentTextEditor(), ViewEvents::key (juce::KeyPress::returnKey));
    dispatchPendingMessages();
    EXPECT_EQ (h.countTransactions(), 2);
    EXPECT_EQ (h.lastUndoName(), "Rename Track");

    // Escape closes the editor; the next poll hides the input and nothing changed.
    ViewEvents::click (h.header->getNameLabel(), { 30.0f, 10.0f });
    input.getCurrentTextEditor()->setText ("Other");
    ViewEvents::press (*input.getCurrentTextEditor(), ViewEvents::key (juce::KeyPress::escapeKey));
    dispatchPendingMessages();
    h.poll();
    EXPECT_FALSE (input.isVisible());
    EXPECT_EQ (h.track (1).displayName.get(), "Rhodes Chords");
    EXPECT_EQ (h.countTransactions(), 2);

    // Typing stops at 48 characters.
    ViewEvents::click (h.header->getNameLabel(), { 30.0f, 10.0f });
    auto* editor = input.getCurrentTextEditor();
    editor->setText ({});
    // The text goes in at the caret, as typing does, because that path applies the input limit; 60
    // characters offered to an empty editor leave 48.
    editor->insertTextAtCaret (juce::String::repeatedString ("x", 60));
    EXPECT_EQ (editor->getText().length(), 48);
}
