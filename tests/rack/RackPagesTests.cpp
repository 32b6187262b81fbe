/*
 * Each test puts a rack on the track, by clicks, drags and wheel events or by a plain load, then
 * compares what the track stores, the undo descriptions and what the controls show. Pointer
 * gestures write the rack at once, while changes from elsewhere, such as an undo, a load or
 * another active page, reach the knobs only when the section is polled, so the tests poll by hand
 * at those points. Several tests run their rows on one rack, each starting from what the row
 * before left, so the order of rows matters.
 */
#include "RackPagesTest.h"

#include "support/ReviewSheet.h"
#include "support/ViewEvents.h"
#include "support/ViewImages.h"

#include "ui/rack/RackValueText.h"
#include "ui/widgets/UiPalette.h"

#include <gtest/gtest.h>

#include <cmath>

// The detail pages of the filter, distortion, chorus, delay and reverb: each control's settings and
// texts, where it sits, what a switch writes, and the edit flow of a knob drag.

using Rack = Model::EffectsRack;

namespace
{
constexpr double linear = RackPagesTest::linear;
}

// The columns run: component id, label, low, high, step, the value for the skew's middle (or
// linear), the double click value, then pairs of value and text. The pairs sit on the edges of the
// formatting: 999 is still "999 Hz" and 1000 is "1.0 kHz"; 440.7 and 250.9 lose their fraction
// without rounding up; a shift above 0 gets a plus sign and 0 gets none; one spring is singular.
TEST_F (RackPagesTest, EveryKnobHasItsRangeStepSkewDoubleClickValueAndTexts)
{
    expectKnobs ({
        { "rackFilterCutoffKnob", "Cutoff", 20, 20000, 1, 1000, 3000,
          { { 3000, "3.0 kHz" }, { 999, "999 Hz" }, { 1000, "1.0 kHz" }, { 2500, "2.5 kHz" }, { 20, "20 Hz" }, { 20000, "20.0 kHz" }, { 440.7, "440 Hz" } } },
        { "rackFilterResonanceKnob", "Reso", 0.5, 8, 0.01, linear, 2.91, { { 2.91, "Q 2.91" }, { 0.5, "Q 0.50" }, { 8, "Q 8.00" } } },
        { "rackDistortionDriveKnob", "Drive", 0, 1, 0.01, linear, 0.3, { { 0.3, "30%" }, { 0, "0%" }, { 1, "100%" } } },
        { "rackDistortionMixKnob", "Mix", 0, 1, 0.01, linear, 0.99, { { 0.99, "99%" } } },
        { "rackChorusRateKnob", "Rate", 0.05, 10, 0.01, 1, 1, { { 0.05, "0.05 Hz" }, { 10, "10.00 Hz" }, { 1, "1.00 Hz" } } },
        { "rackChorusDepthKnob", "Depth", 0, 1, 0.01, linear, 0.25, { { 0.25, "25%" } } },
        { "rackChorusMixKnob", "Mix", 0, 1, 0.01, linear, 0.5, { { 0.5, "50%" } } },
        { "rackDelayTimeKnob", "Time", 10, 2000, 1, 300, 250, { { 10, "10 ms" }, { 2000, "2000 ms" }, { 250.9, "250 ms" } } },
        { "rackDelayFeedbackKnob", "Fdbk", 0, 0.95, 0.01, linear, 0.65, { { 0.65, "65%" }, { 0.95, "95%" } } },
        { "rackDelayMixKnob", "Mix", 0, 1, 0.01, linear, 0.2, { { 0.2, "20%" } } },
        { "rackReverbMixKnob", "Mix", 0, 1, 0.01, linear, 0.15, { { 0.15, "15%" } } },
        { "rackReverbSizeKnob", "Size", 0, 1, 0.01, linear, 0.99, { { 0.99, "99%" } } },
        { "rackReverbDampingKnob", "Damp", 0, 1, 0.01, linear, 0.8, { { 0.8, "80%" } } },
        { "rackReverbWidthKnob", "Width", 0, 1, 0.01, linear, 0.55, { { 0.55, "55%" } } },
        { "rackReverbSpringBassKnob", "Bass", 0, 1, 0.01, linear, 0.5, { { 0.5, "50%" } } },
        { "rackReverbSpringTrebleKnob", "Treble", 0, 1, 0.01, linear, 0.5, { { 0.5, "50%" } } },
        { "rackReverbSpringCountKnob", "Springs", 1, 3, 1, linear, 2, { { 1, "1 Spring" }, { 2, "2 Springs" }, { 3, "3 Springs" } } },
        { "rackReverbPlateDecayKnob", "Decay", 0, 1, 0.01, linear, 0.5, { { 0.5, "50%" } } },
        { "rackReverbPlateDampKnob", "Damp", 0, 1, 0.01, linear, 0.5, { { 0.5, "50%" } } },
        { "rackReverbPlateWidthKnob", "Width", 0, 1, 0.01, linear, 1, { { 1, "100%" } } },
        { "rackReverbShimmerShiftKnob", "Shift", -12, 24, 1, linear, 12, { { -12, "-12 st" }, { 0, "0 st" }, { 24, "+24 st" }, { 12, "+12 st" } } },
        { "rackReverbShimmerAmountKnob", "Shimmer", 0, 1, 0.01, linear, 0.5, { { 0.5, "50%" } } },
        { "rackReverbShimmerDecayKnob", "Decay", 0, 1, 0.01, linear, 0.6, { { 0.6, "60%" } } },
        { "rackReverbShimmerDampKnob", "Damp", 0, 1, 0.01, linear, 0.4, { { 0.4, "40%" } } },
    });
}

TEST_F (RackPagesTest, SwitchesLightFromTheRackAndEachClickIsOneNamedStep)
{
    // The field is a pointer to member, so one loop can check switches that write different
    // fields. In the two joined groups the segment is 1 and 3 for the ends and 2 for those
    // between; the two distortion buttons stand alone with 0.
    struct Row { int effect; const char* id; const char* label; int segment; int Rack::* field; int value; const char* step; };
    // Each row changes the field from what the row before left (a new rack: LP, Soft, Classic Hall).
    const Row rows[] = {
        { Model::effectFilter, "rackFilterHighPassButton", "HP", 2, &Rack::FilterMode, 1, "Filter Mode" },
        { Model::effectFilter, "rackFilterBandPassButton", "BP", 3, &Rack::FilterMode, 2, "Filter Mode" },
        { Model::effectFilter, "rackFilterLowPassButton", "LP", 1, &Rack::FilterMode, 0, "Filter Mode" },
        { Model::effectDistortion, "rackDistortionHardButton", "Hard", 0, &Rack::DistortionType, 1, "Distortion Type" },
        { Model::effectDistortion, "rackDistortionSoftButton", "Soft", 0, &Rack::DistortionType, 0, "Distortion Type" },
        { Model::effectReverb, "rackReverbShimmerTypeButton", "Shimmer", 3, &Rack::ReverbType, 3, "Reverb Type" },
        { Model::effectReverb, "rackReverbSpringTypeButton", "Spring", 2, &Rack::ReverbType, 1, "Reverb Type" },
        { Model::effectReverb, "rackReverbPlateTypeButton", "Plate", 2, &Rack::ReverbType, 2, "Reverb Type" },
        { Model::effectReverb, "rackReverbHallButton", "Classic Hall", 1, &Rack::ReverbType, 0, "Reverb Type" },
    };

    for (const auto& row : rows)
    {
        // The page must be up before the button is looked at. Rows of the same effect simply show
        // it again.
        show (row.effect);
        auto& b = button (row.id);
        EXPECT_EQ (b.text, row.label) << row.id;
        EXPECT_EQ (b.segment, row.segment) << row.id;
        ASSERT_TRUE (b.isVisible()) << row.id;

        // A copy, not a reference: the click changes the stored rack, and the expected one is
        // built from the state before it.
        const auto before = stored();
        // Counted after the page is shown, so that whatever opening it recorded is not taken for
        // the click's step. Undo steps pile up over the rows, so only the difference says
        // something.
        const auto steps = undoSteps().size();
        ViewEvents::click (b, { 10.0f, 10.0f });

        // The whole rack is compared, with one field replaced, so a switch that also touched a
        // neighbouring setting would fail here.
        auto expected = before;
        expected.*(row.field) = row.value;
        EXPECT_TRUE (EffectsRackEdits::sameSettings (stored(), expected)) << row.id << ": the switch writes its one field";
        EXPECT_EQ (undoSteps().size(), steps + 1) << row.id;
        EXPECT_EQ (rig.undo.getUndoDescription(), row.step) << row.id;
        EXPECT_TRUE (b.filled && b.getToggleState()) << row.id;

        // The lit switch again changes nothing and still records its step.
        ViewEvents::click (b, { 10.0f, 10.0f });
        EXPECT_TRUE (EffectsRackEdits::sameSettings (stored(), expected)) << row.id;
        EXPECT_EQ (undoSteps().size(), steps + 2) << row.id;
        EXPECT_EQ (rig.undo.getUndoDescription(), row.step) << row.id;
    }
}

// Compares the complete set of visible controls per page, so a control left over from another page
// fails as surely as a missing one.
TEST_F (RackPagesTest, EachPageShowsItsControlsInTheirPlaces)
{
    // The reverb type matters only to the reverb rows, where it picks the knob set; the other rows
    // carry 0.
    struct Row { int effect; int reverbType; std::vector<juce::String> ids; };
    const Row rows[] = {
        { Model::effectFilter, 0, { "rackDetailEnable", "rackFilterLowPassButton", "rackFilterHighPassButton", "rackFilterBandPassButton",
                                    "rackFilterCutoffKnob", "rackFilterResonanceKnob" } },
        { Model::effectDistortion, 0, { "rackDetailEnable", "rackDistortionDriveKnob", "rackDistortionMixKnob",
                                        "rackDistortionSoftButton", "rackDistortionHardButton" } },
        { Model::effectChorus, 0, { "rackDetailEnable", "rackChorusRateKnob", "rackChorusDepthKnob", "rackChorusMixKnob" } },
        { Model::effectDelay, 0, { "rackDetailEnable", "rackDelayTimeKnob", "rackDelayFeedbackKnob", "rackDelayMixKnob" } },
        { Model::effectReverb, 1, { "rackDetailEnable", "rackReverbMixKnob", "rackReverbSpringBassKnob", "rackReverbSpringTrebleKnob",
                                    "rackReverbSpringCountKnob", "rackReverbHallButton", "rackReverbSpringTypeButton",
                                    "rackReverbPlateTypeButton", "rackReverbShimmerTypeButton" } },
        { Model::effectReverb, 3, { "rackDetailEnable", "rackReverbMixKnob", "rackReverbShimmerShiftKnob", "rackReverbShimmerAmountKnob",
                                    "rackReverbShimmerDecayKnob", "rackReverbShimmerDampKnob", "rackReverbHallButton",
                                    "rackReverbSpringTypeButton", "rackReverbPlateTypeButton", "rackReverbShimmerTypeButton" } },
    };

    for (const auto& row : rows)
    {
        // Starts from the stored rack and changes two fields. Loading it also polls, so the page
        // is already laid out when the ids are read.
        auto rack = stored();
        rack.ReverbType = row.reverbType;
        rack.SelectedEffectKey = row.effect;
        load (rack);

        auto shown = visibleControlIds();
        auto expected = row.ids;
        // Both lists are sorted because the order of the controls is not what is tested here.
        std::sort (shown.begin(), shown.end());
        std::sort (expected.begin(), expected.end());
        EXPECT_EQ (shown, expected) << row.effect << "/" << row.reverbType;
    }

    // Columns 16 + 96 k at y 86; the reverb's Mix follows the shown set.
    EXPECT_EQ (knob ("rackReverbShimmerDampKnob").getBounds(), juce::Rectangle<int> (304, 86, 72, 102));
    // The last row left the shimmer set showing. Its four knobs take k = 0 to 3, so Damp is at 16
    // + 96 * 3 = 304 and Mix comes next at k = 4, 16 + 96 * 4 = 400.
    EXPECT_EQ (knob ("rackReverbMixKnob").getX(), 400);
    // The spring set has three knobs of its own, so Mix moves one column left, to k = 3 at 304.
    auto rack = stored();
    rack.ReverbType = 1;
    load (rack);
    EXPECT_EQ (knob ("rackReverbMixKnob").getX(), 304);
    // The right edge is 952 + 64 = 1016, which leaves the same margin of 16 on the panel's width
    // of 1032 as the first knob has on the left.
    EXPECT_EQ (button ("rackDetailEnable").getBounds(), juce::Rectangle<int> (952, 52, 64, 22));
    // Read while the reverb page is up: a hidden control still has its bounds.
    EXPECT_EQ (button ("rackDistortionHardButton").getBounds(), juce::Rectangle<int> (284, 111, 60, 22));
    EXPECT_EQ (button ("rackReverbSpringTypeButton").getY(), 52);
    EXPECT_EQ (button ("rackReverbSpringTypeButton").getX() - button ("rackReverbHallButton").getX(), 84);
}

// Follows one drag through its phases: every move is stored and published at once, while the undo
// step waits for the release.
TEST_F (RackPagesTest, AKnobDragPublishesEveryStepAndRecordsOneUndoStep)
{
    show (Model::effectDelay);
    auto& slider = *knob ("rackDelayTimeKnob").slider;
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    auto& mailbox = track().effectsRack;

    // The events are sent one by one, not as a finished drag, so that the state can be checked
    // while the button is still down.
    slider.mouseDown (ViewEvents::mouse (slider, centre));
    auto revision = stored().revision;

    for (int step = 1; step <= 20; ++step)
    {
        // The offset is counted from the press, not from the last move: step 1 is 3 pixels up and
        // step 20 is 60, where the release below also happens.
        const auto at = centre.translated (0.0f, -3.0f * (float) step);
        slider.mouseDrag (ViewEvents::mouse (slider, at, centre));
        // The revision must grow on each move, so a move that stored nothing would fail even if
        // the value looked right.
        EXPECT_GT (stored().revision, revision) << step;
        revision = stored().revision;
        // The rack holds a float and the slider a double, so the slider's value is narrowed before
        // the two are compared.
        EXPECT_FLOAT_EQ (mailbox.take().DelayTimeMs, (float) slider.getValue()) << step;
        EXPECT_TRUE (rig.hint.get().startsWith ("Time: ")) << rig.hint.get();
    }

    // Twenty moves have been stored by now, yet none of them is an undo step.
    EXPECT_TRUE (undoSteps().isEmpty());
    slider.mouseUp (ViewEvents::mouse (slider, centre.translated (0.0f, -60.0f), centre));
    // Kept for the redo below, which must bring back exactly this value and not just something
    // above 250.
    const auto dragged = stored().DelayTimeMs;
    EXPECT_GT (dragged, 250.0f);
    EXPECT_EQ (undoSteps(), juce::StringArray ("Edit Effect"));

    rig.commands.undo();
    EXPECT_FLOAT_EQ (stored().DelayTimeMs, 250.0f);
    // The undo changes the stored rack only; the knob learns of it here.
    section.poll();
    EXPECT_DOUBLE_EQ (slider.getValue(), 250.0);   // the poll moves the knob, no edit
    // This also proves that the poll was no edit: a new action would have dropped the steps
    // waiting to be redone, and this call would change nothing.
    rig.commands.redo();
    EXPECT_FLOAT_EQ (stored().DelayTimeMs, dragged);
    EXPECT_EQ (rig.undo.getRedoDescriptions().size(), 0);
}

// Two gestures reset a knob, the double click and a single click with alt held, and both are
// checked.
TEST_F (RackPagesTest, AResetIsOneStepAlsoWhenTheKnobHoldsItsDefault)
{
    show (Model::effectReverb);
    auto& k = knob ("rackReverbMixKnob");
    auto& slider = *k.slider;
    const auto centre = slider.getLocalBounds().getCentre().toFloat();

    ViewEvents::click (slider, centre, ViewEvents::leftButton, 2);   // already 0.15
    EXPECT_FLOAT_EQ (stored().ReverbMix, 0.15f);
    // Taken as the base for the counts below, after the double click has recorded its step.
    const auto atDefault = undoSteps().size();
    EXPECT_GE (atDefault, 1) << "the double click records its step";

    ViewEvents::drag (slider, centre, centre.translated (0.0f, -50.0f));
    // Without a value away from the default the reset that follows would prove nothing.
    ASSERT_GT (stored().ReverbMix, 0.15f);
    ViewEvents::click (slider, centre, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
    EXPECT_FLOAT_EQ (stored().ReverbMix, 0.15f);
    // One step for the drag and one for the alt click.
    EXPECT_EQ (undoSteps().size(), atDefault + 2);
    EXPECT_EQ (rig.undo.getUndoDescription(), "Edit Effect");

    // With no drag under way, the hint adds to the value how to change and reset it.
    ViewEvents::enter (slider, centre);
    EXPECT_EQ (rig.hint.get(), "Mix: 15% (drag to change, double click to reset)");
}

// The states are set up one after another on the same panel and build on each other, so moving a
// row changes what the later ones show. The shimmer row clicks a button that is visible only
// because the row before opened the reverb page.
TEST_F (RackPagesTest, ReviewSheetOfThePanelAtOneHundredAndTwoHundredPercent)
{
    ReviewSheet sheet ("rack", juce::Colour (0xff141312));
    const juce::File folder = getReviewFolder();

    struct State { const char* caption; std::function<void (RackPagesTest&)> setUp; };
    const State states[] = {
        { "filter (new rack)", [] (RackPagesTest& t) { t.show (Model::effectFilter); } },
        { "distortion, on", [] (RackPagesTest& t) { t.show (Model::effectDistortion); t.section.toggleEffect (Model::effectDistortion); } },
        { "chorus", [] (RackPagesTest& t) { t.show (Model::effectChorus); } },
        { "delay", [] (RackPagesTest& t) { t.show (Model::effectDelay); } },
        { "reverb, classic hall", [] (RackPagesTest& t) { t.show (Model::effectReverb); } },
        { "reverb, shimmer", [] (RackPagesTest& t) { ViewEvents::click (*t.find ("rackReverbShimmerTypeButton"), { 5.0f, 5.0f }); } },
        { "picker open", [] (RackPagesTest& t) { t.section.togglePicker(); } },
        { "dragging Tape Saturation", [] (RackPagesTest& t)
          {
              // The row before left the picker open, so this toggle closes it before the drag
              // begins.
              t.section.togglePicker();
              t.section.beginSlotDrag (Model::effectTapeSat);
              t.section.moveSlotDrag (230.0f);
          } },
    };

    for (const auto& state : states)
    {
        state.setUp (*this);
        sheet.add (state.caption, section);

        const auto name = juce::String (state.caption).toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz ").replaceCharacter (' ', '-');
        for (float scale : { 1.0f, 2.0f })
            EXPECT_TRUE (writePng (paintView (section, scale, juce::Colour (0xff141312)),
                                   folder.getChildFile ("rack-" + name + "@" + juce::String ((int) scale * 100) + ".png")));
    }

    // The last state leaves its slot drag under way; it is ended before another rack is loaded.
    section.endSlotDrag (false);

    // A stored rack may hold more than the row's eleven: the row narrows.
    auto crowded = stored();

    for (size_t e = 0; e < 15; ++e)
        crowded.ShownKeys[e] = true;

    load (crowded);
    sheet.add ("fifteen effects stored", section);
    EXPECT_TRUE (sheet.write().existsAsFile());

    // What a producer sees: the selected slot's underline and the lit switch in the picker.
    const auto image = paintView (section, 2.0f);
    EXPECT_TRUE (imageContainsColour (image, { 0, 0, 160, 60 }, UiPalette::controlTrack, 8));
}

// A wheel has no release to mark the end of a gesture, so the section ends a run after a number of
// polls without a notch, or as soon as another gesture begins.
TEST_F (RackPagesTest, ARunOfWheelNotchesIsHeardAtOnceAndRecordedAsOneStepWhenTheWheelRests)
{
    show (Model::effectReverb);
    auto& slider = *knob ("rackReverbMixKnob").slider;
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();

    // Each notch needs a time of its own, because the slider takes a wheel event with the same
    // time as the last one for a duplicate and ignores it. That is why the calls count on from 1
    // to 6.
    const auto notch = [&] (int ms)
    {
        const juce::MouseEvent event (mouse, centre, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &slider, &slider,
                                      juce::Time (ms), centre, juce::Time (ms), 0, false);
        slider.mouseWheelMove (event, { 0.0f, 0.05f, false, false, false });
        EXPECT_FLOAT_EQ (track().effectsRack.take().ReverbMix, (float) slider.getValue()) << ms;
    };

    for (int ms = 1; ms <= 5; ++ms)
        notch (ms);

    // The value is already stored, but neither an undo step nor a notice to the host has come from
    // the run so far.
    EXPECT_GT (stored().ReverbMix, 0.15f);
    EXPECT_TRUE (undoSteps().isEmpty());
    EXPECT_EQ (rig.session->hostNotices, 1);   // the selection's

    // Starting at 1, this makes one poll fewer than the rest needs, so the single poll after the
    // check is the one that ends the run.
    for (int poll = 1; poll < EffectsRackSection::wheelRestPolls; ++poll)
        section.poll();

    EXPECT_TRUE (undoSteps().isEmpty());
    section.poll();   // the wheel has rested
    EXPECT_EQ (undoSteps(), juce::StringArray ("Edit Effect"));
    EXPECT_EQ (rig.session->hostNotices, 2);

    // A run ends when another gesture begins: the click's own step follows the run's.
    notch (6);
    ViewEvents::click (button ("rackReverbPlateTypeButton"), { 5.0f, 5.0f });
    // The newest step comes first: the click, then the run of one notch that it ended, then the
    // run recorded before.
    EXPECT_EQ (undoSteps(), juce::StringArray ("Reverb Type", "Edit Effect", "Edit Effect"));
    // Three undos take back the click and both runs, so mix and type are again those of a new
    // rack.
    rig.commands.undo();
    rig.commands.undo();
    rig.commands.undo();
    EXPECT_FLOAT_EQ (stored().ReverbMix, 0.15f);
    EXPECT_EQ (stored().ReverbType, 0);
}

// The page changes between press and release, so the release arrives when the panel already shows
// another track.
TEST_F (RackPagesTest, AKnobGestureUnderWayWhenThePageChangesStaysWithItsTrack)
{
    show (Model::effectDelay);
    auto& slider = *knob ("rackDelayMixKnob").slider;
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    slider.mouseDown (ViewEvents::mouse (slider, centre));
    slider.mouseDrag (ViewEvents::mouse (slider, centre.translated (0.0f, -40.0f), centre));
    const auto dragged = stored (0).DelayMix;
    ASSERT_GT (dragged, 0.2f);

    // Pages count from 1 and tracks from 0, so page 4 is track 3. The section notices the change
    // on the poll.
    rig.session->activePage = 4;
    section.poll();
    slider.mouseUp (ViewEvents::mouse (slider, centre.translated (0.0f, -40.0f), centre));

    EXPECT_EQ (undoSteps(), juce::StringArray ("Edit Effect"));
    EXPECT_FLOAT_EQ (stored (0).DelayMix, dragged);
    // Track 3 and the panel's copy both hold the untouched 0.2: neither the drag nor its release
    // has leaked into the new track.
    EXPECT_FLOAT_EQ (stored (3).DelayMix, 0.2f);
    EXPECT_FLOAT_EQ (section.getRackCopy().DelayMix, 0.2f);
}
