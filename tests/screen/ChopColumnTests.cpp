/*
 * Builds a real processor and editor and sends mouse events to the chop column's controls, then
 * checks what reaches the track's model, the undo history, the hint, the dialog requests and the
 * engine. Model changes made directly by a test reach the controls on the editor's tick, so a tick
 * follows them before a control is read. The engine in turn sees changes when a block is
 * processed. Page n shows track n - 1, and page 0 shows no track, so the page number and the track
 * index in a test differ by one.
 */
#include "support/ReviewSheet.h"
#include "support/ScopedTestEnvironment.h"
#include "support/ViewEvents.h"
#include "support/ViewImages.h"

#include "commands/ChopLayoutEdits.h"
#include "processor/PluginProcessor.h"
#include "ui/screen/RealtimeScreen.h"
#include "ui/waveform/ChopColumn.h"
#include "ui/shell/PluginInterface.h"
#include "ui/shell/PluginProcessorEditor.h"
#include "ui/widgets/UiPalette.h"

#include "support/JuceTestEnvironment.h"
#include "support/EngineParts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

// The chop column of the main screen, driven through its controls: the chop count slider's drag
// and double-click, the chop mode toggle, the clear and frame requests and the straight-through
// play, against the processor's engine.

namespace
{
constexpr int rate = 48000;
// Two seconds at the rate above. One block of 512 samples is therefore about 0.53 percent of the
// track, the measure behind the playhead checks.
constexpr int length = 96000;

class ChopColumnTest : public ::testing::Test
{
protected:
    ChopColumnTest()
    {
        editor.reset (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
        screen = dynamic_cast<RealtimeScreen*> (editor->getRootView().getMainScreen());
        processor->startupWindowOpen = false;   // the splash goes: the screen shows and takes the ticks
        processor->activePage = 1;
        // The page and the splash flag are plain state until a tick. This one makes the views
        // follow them, so each test starts with the column showing track 0.
        editor->getTick().tick();
    }

    ChopColumn& column() { return screen->getChopColumn(); }
    TavikSlider& slider() { return column().getChopCountSlider(); }
    TrackRecord& track (int t = 0) { return processor->tracks[(size_t) t]; }
    int count (int t = 0) { return track (t).chopCount.chopCount.load(); }

    // Twenty analysed points on track 0, point p (priority p + 1) at 4 p + 2 percent; priority 10
    // moved by hand from 38 to 39 percent.
    void analyse()
    {
        Model::ChopPoints layout;
        layout.analysisValid = true;

        for (int i = 0; i < Model::ChopPoints::capacity; ++i)
        {
            // Gives 2, 6, 10 and so on up to 78 percent for the twenty points in use. The entries
            // after them are fillers at 100 percent, with a priority number far behind the real
            // ones.
            const auto position = i < 20 ? 4.0 * i + 2.0 : 100.0;
            layout.points[(size_t) i] = { position, i < 20 ? i + 1 : 1000, position, false, false };
        }

        // Only the current position moves. The third field keeps 38, the place the point returns
        // to when it drops out of use.
        layout.points[9].positionPercent = 39.0;
        track().chopPoints.store (layout);
    }

    double movedPointPosition() { return track().chopPoints.get().points[9].positionPercent; }

    // A quiet tone over the whole of track 0, prepared and played for one block, so the engine
    // reports the track as holding audio.
    void installAudio()
    {
        // Preparing comes before the track is filled by hand, so that the engine is set up for
        // this rate and block size when the first block arrives.
        processor->prepareToPlay ((double) rate, 512);
        auto& state = EngineParts (*processor->engine).voice().tracks[0];
        state.recordedBuffer.setSize (2, length);

        for (int i = 0; i < length; ++i)
            for (int c = 0; c < 2; ++c)
                state.recordedBuffer.setSample (c, i, 0.2f * std::sin (0.05f * (float) i));

        state.recordedPosition = length;
        state.audioSampleRate = (float) rate;
        // Marks the buffer's content as new, as it was written here directly and not through a
        // recording.
        ++state.audioGeneration;
        // The block runs with playback stopped: the engine takes notice of the audio, but the
        // track is not left playing for the test that follows.
        processor->playbackStopped = true;
        playBlock();
    }

    juce::AudioBuffer<float> playBlock()
    {
        juce::AudioBuffer<float> out (2, 512);
        juce::MidiBuffer midi;
        processor->processBlock (out, midi);
        return out;
    }

    double playheadPercent() { return 100.0 * EngineParts (*processor->engine).voice().tracks[0].playhead.load() / length; }

    // The slider is vertical, so the value decides y and x is simply the middle. Asking the slider
    // for the position keeps the tests free of its pixel scale.
    juce::Point<float> sliderPointFor (int value)
    {
        return { slider().getWidth() / 2.0f, (float) slider().getPositionOfValue (value) };
    }

    void dragSlider (juce::Point<float> from, juce::Point<float> to)
    {
        // The event carries the current point and the point where the button went down. Each step
        // of one drag passes the same start, as a real drag does.
        slider().mouseDrag (ViewEvents::mouse (slider(), to, from));
    }

    ScopedTemporaryHome home;
    // Declared before the editor so that it is destroyed after it; the editor works on the
    // processor to its end.
    std::unique_ptr<PluginProcessor> processor = std::make_unique<PluginProcessor>();
    std::unique_ptr<PluginProcessorEditor> editor;
    // Points into the editor's view tree and does not own the screen.
    RealtimeScreen* screen = nullptr;
};
}

// The moved point has priority 10, so it is in use at 12 chops and out of use at 8. The drag sends
// it home to 38 percent, and the undo has to bring back both the count and the hand-moved 39.
TEST_F (ChopColumnTest, ASliderDragDownAndBackIsPlayedLiveAndUndoneInOneStep)
{
    processor->prepareToPlay ((double) rate, 512);
    analyse();
    editor->getTick().tick();
    ASSERT_EQ ((int) slider().getValue(), 12);

    const auto at12 = sliderPointFor (12), at8 = sliderPointFor (8);
    slider().mouseDown (ViewEvents::mouse (slider(), at12));
    dragSlider (at12, at8);
    // The same step twice, as a mouse can report a drag without having moved. The repeat must not
    // change the result.
    dragSlider (at12, at8);

    EXPECT_EQ (count(), 8) << "the model follows the drag";
    EXPECT_EQ (movedPointPosition(), 38.0) << "the point that fell out of use went home";
    EXPECT_EQ (editor->getContext().hint().get(), "Chop points: 8");
    // The dragged count enters the engine's tables while a block is processed, so one is run
    // before they are read, with the button still down.
    playBlock();
    EXPECT_EQ (EngineParts (*processor->engine).voice().tracks[0].tables.chopCount, 8) << "the engine plays the dragged count at once";
    EXPECT_FALSE (editor->getUndoManager().canUndo()) << "nothing recorded while dragging";

    dragSlider (at12, at12);
    slider().mouseUp (ViewEvents::mouse (slider(), at12, at12));

    EXPECT_EQ (count(), 12);
    EXPECT_EQ (editor->getUndoManager().getUndoDescription(), ChopLayoutEdits::chopCountTransactionName);
    // The count is 12 before and after this undo, so it proves little by itself. The point's
    // return to 39 percent shows that the layout from before the drag was restored.
    editor->getCommands().undo();
    EXPECT_EQ (count(), 12);
    EXPECT_EQ (movedPointPosition(), 39.0);
    EXPECT_FALSE (editor->getUndoManager().canUndo()) << "the whole drag was one step";
}

// The hint has to name the count the track has after the step, not the one before it. The third
// row goes from 15 to 10 in one drag and so passes the starting count of 12 on the way.
TEST_F (ChopColumnTest, EachDragStepShowsTheCountTheTrackThenHas)
{
    struct Row { const char* name; int first, second; };
    const Row rows[] = {
        { "two steps up",          16, 20 },
        { "two steps down",        8,  5 },
        { "up, then back past 12", 15, 10 },
    };

    analyse();

    for (const auto& row : rows)
    {
        // Each row starts again from 12, and the tick moves the slider there, so that the press
        // below lands on the thumb's position for 12.
        track().chopCount.chopCount = 12;
        editor->getTick().tick();
        const auto from = sliderPointFor (12);
        slider().mouseDown (ViewEvents::mouse (slider(), from));

        for (const auto step : { row.first, row.second })
        {
            dragSlider (from, sliderPointFor (step));
            EXPECT_EQ (count(), step) << row.name;
            EXPECT_EQ (editor->getContext().hint().get(), "Chop points: " + juce::String (count())) << row.name << ", step to " << step;
        }

        slider().mouseUp (ViewEvents::mouse (slider(), sliderPointFor (row.second), from));
        EXPECT_EQ (editor->getContext().hint().get(), "Chop points: " + juce::String (row.second)) << row.name << ": after the release";
    }
}

// Double-click and Alt-click are two ways to the same reset. A reset that changes the count is
// recorded as a single undo step; at 12 there is nothing to change, and no empty step may appear.
TEST_F (ChopColumnTest, ADoubleClickReturnsTheCountToTwelve)
{
    struct Row { const char* name; int countBefore; juce::ModifierKeys mods; bool viaDoubleClick; bool records; };

    const Row rows[] = {
        { "double-click from 20",    20, ViewEvents::leftButton, true,  true },
        { "Alt-click from 3",        3,  juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier), false, true },
        { "double-click at 12",      12, ViewEvents::leftButton, true,  false },
    };

    for (const auto& row : rows)
    {
        track().chopCount.chopCount = row.countBefore;
        editor->getTick().tick();
        // Emptied for each row, so that canUndo speaks only of this row's click and not of steps
        // left by the row before.
        editor->getUndoManager().clearUndoHistory();
        const auto at = sliderPointFor (row.countBefore);

        if (row.viaDoubleClick)
            slider().mouseDoubleClick (ViewEvents::mouse (slider(), at, row.mods, 2));
        else
            ViewEvents::click (slider(), at, row.mods);

        EXPECT_EQ (count(), 12) << row.name;
        EXPECT_EQ (editor->getUndoManager().canUndo(), row.records) << row.name;

        if (! row.records)
            continue;

        editor->getCommands().undo();
        EXPECT_EQ (count(), row.countBefore) << row.name;
        EXPECT_FALSE (editor->getUndoManager().canUndo()) << row.name << ": one step";
    }
}

// Page 5 shows track 4, whose count of 30 the slider must take over on the tick. On page 0 there
// is no track to act on, and the column's controls are hidden.
TEST_F (ChopColumnTest, TheSliderFollowsTheShownTrackAndExplainsItself)
{
    track (4).chopCount.chopCount = 30;
    processor->activePage = 5;
    editor->getTick().tick();
    EXPECT_EQ ((int) slider().getValue(), 30);

    ViewEvents::enter (slider());
    EXPECT_EQ (editor->getContext().hint().get(), "Chop points: 30 (drag up for more chops, down for fewer)");
    ViewEvents::exit (slider());
    EXPECT_TRUE (editor->getContext().hint().get().isEmpty());

    processor->activePage = 0;
    editor->getTick().tick();

    for (auto* control : column().controls())
        EXPECT_FALSE (control->isVisible()) << control->getComponentID() << " only on track pages";
}

// Page 3 shows track 2. The first click goes from Transient, mode 0, to Spacey, mode 1, and the
// second goes back. Each hint names the current mode and what a click would switch to.
TEST_F (ChopColumnTest, TheModeToggleSwitchesTheShownTrackAndItsGlyph)
{
    processor->activePage = 3;
    editor->getTick().tick();
    auto& button = column().getChopModeButton();

    struct Row { int modeAfter; const char* hint; };
    const Row rows[] = {
        { 1, "Spacey: chops sit in the calm gaps between hits (click for Transient)" },
        { 0, "Transient: chops sit on strong hits like kicks and snares (click for Spacey)" },
    };

    for (const auto& row : rows)
    {
        ViewEvents::click (button, { 11.0f, 11.0f });
        EXPECT_EQ (track (2).chopMode.chopMode.load(), row.modeAfter);
        EXPECT_EQ (button.getMode(), row.modeAfter);


        // The state is set directly instead of moving a pointer. Painting follows before the hint
        // and the colour are read, so anything the button settles while painting is done by then.
        button.setState (juce::Button::buttonOver);
        paintView (button);
        EXPECT_EQ (editor->getContext().hint().get(), row.hint);
        EXPECT_EQ (button.getBackgroundColour(), ChopColumn::hoverColour (UiPalette::tan));

        button.setState (juce::Button::buttonNormal);
        paintView (button);
        EXPECT_TRUE (editor->getContext().hint().get().isEmpty());
        EXPECT_EQ (button.getBackgroundColour(), UiPalette::tan);
    }

    // Takes back the second click, from mode 0 to mode 1. The button learns of it on the tick,
    // since an undo changes the model without going through the button.
    editor->getCommands().undo();
    editor->getTick().tick();
    EXPECT_EQ (button.getMode(), 1) << "the glyph follows an undo on the next tick";

    // Clicked while the pointer stays on it, the hint follows the switch at once.
    button.setState (juce::Button::buttonOver);
    paintView (button);
    EXPECT_EQ (editor->getContext().hint().get(), rows[0].hint);
    // JUCE delivers triggerClick through the message queue, so the mode changes only once messages
    // are pumped. The wait ends when the mode is 0 again, and the check after it catches a
    // timeout.
    button.triggerClick();
    pumpMessagesUntil ([this] { return track (2).chopMode.chopMode.load() == 0; }, 2000);
    EXPECT_EQ (track (2).chopMode.chopMode.load(), 0);
    EXPECT_EQ (editor->getContext().hint().get(), rows[1].hint) << "the hint says the new mode";
}

// Page 7 stands for track 6. A click only raises a request with that track index for the dialog
// host, so the undo history must be the same before and after it.
TEST_F (ChopColumnTest, TheFrameAndClearButtonsAskTheDialogHostForTheShownTrack)
{
    processor->activePage = 7;
    editor->getTick().tick();

    struct Row { const char* name; juce::Button& button; DialogRequest::TrackRequest& request; juce::String hint;
                 // A function and not a stored colour, because the box colour has to be read anew
                 // after each change of hover.
                 std::function<juce::Colour()> box; juce::Colour base; };
    const Row rows[] = {
        { "clear", column().getClearChopsButton(), processor->dialogs.clearChops,
          "Clear all saved chops and markers, restoring the analyzed chops (cannot be undone)",
          [this] { return column().getClearChopsButton().colour; }, ChopColumn::clearChopsColour },
        { "frame", column().getChopFrameButton(), processor->dialogs.fixChopLength,
          "Frame an exact musical length on the waveform, slide it into place, then hold Ctrl and click it to save it as a chop",
          [this] { return column().getChopFrameButton().getBackgroundColour(); }, UiPalette::green },
    };

    for (const auto& row : rows)
    {
        const auto undoBefore = editor->getUndoManager().canUndo();
        ViewEvents::click (row.button, { 11.0f, 11.0f });
        EXPECT_TRUE (row.request.raised.load()) << row.name;
        EXPECT_EQ (row.request.track.load(), 6) << row.name;
        EXPECT_EQ (editor->getUndoManager().canUndo(), undoBefore) << row.name << ": the button itself changes nothing";

        row.button.setState (juce::Button::buttonOver);
        paintView (row.button);
        EXPECT_EQ (editor->getContext().hint().get(), row.hint) << row.name;
        EXPECT_EQ (row.box(), ChopColumn::hoverColour (row.base)) << row.name;

        row.button.setState (juce::Button::buttonNormal);
        paintView (row.button);
        EXPECT_TRUE (editor->getContext().hint().get().isEmpty()) << row.name;
        EXPECT_EQ (row.box(), row.base) << row.name;
    }
}

// Covers a start without audio, a start with the playhead in the middle, a stop, and a new start
// with its requests read in order. Skip play must run across chop points where normal chop play
// could stop.
TEST_F (ChopColumnTest, SkipPlayPlaysTheTrackStraightThroughFromItsStartAndStopsIt)
{
    auto& button = column().getSkipPlayButton();
    const auto click = [&] { ViewEvents::click (button, { 10.0f, 10.0f }); };
    std::vector<EngineRequest::Kind> posted;
    const auto drain = [&]
    {
        posted.clear();
        // Serving takes the requests out of the engine's queue, so a later drain sees only what
        // was posted after this one. No audio block is needed to read them.
        processor->engine->getRequests().serve ([&] (const EngineRequest& r) { posted.push_back (r.kind); });
    };

    processor->playbackStopped = true;
    click();
    drain();
    EXPECT_TRUE (posted.empty()) << "a track without audio does nothing";
    EXPECT_FALSE (processor->trackVoiceStatus.skipPlay.load());
    EXPECT_FALSE (column().skipPlayShowsStop());

    installAudio();
    analyse();   // chops every 4 % of the track
    // Sample 57600, or 60 percent, well away from the start. Without this a later playhead near
    // zero would not show that the click moved it there.
    EngineParts (*processor->engine).voice().tracks[0].playhead = length * 6 / 10;
    processor->playbackStopped = false;
    playBlock();
    ASSERT_GT (playheadPercent(), 55.0);
    editor->getTick().tick();   // the views see the track's audio from the engine's status

    click();
    EXPECT_TRUE (processor->trackVoiceStatus.skipPlay.load());
    EXPECT_FALSE (processor->playbackStopped.load());
    EXPECT_TRUE (column().skipPlayShowsStop());

    playBlock();
    // One block from the start leaves the playhead near 0.53 percent, which is why the limit is 1
    // and not 0.
    EXPECT_LT (playheadPercent(), 1.0) << "every start begins at the track's start";

    float loudest = 0.0f;

    // With the block above, 41 blocks are 20992 samples, or about 21.9 percent of the track. That
    // carries the playhead past the chop points at 2, 6, 10, 14 and 18 percent.
    for (int b = 0; b < 40; ++b)
        loudest = std::max (loudest, playBlock().getMagnitude (0, 0, 512));

    EXPECT_GT (playheadPercent(), 20.0) << "past several chops without a stop";
    // The tone peaks at 0.2, so the limit leaves room for gain while still telling sound from
    // silence.
    EXPECT_GT (loudest, 0.05f);
    EXPECT_TRUE (processor->trackVoiceStatus.skipPlay.load());

    click();
    EXPECT_FALSE (processor->trackVoiceStatus.skipPlay.load());
    EXPECT_TRUE (processor->playbackStopped.load());
    EXPECT_FALSE (column().skipPlayShowsStop());

    click();
    drain();
    // No block runs between the stop click and this drain, so the list covers both the stop and
    // the new start. The comparison is exact: an extra request or the reverse order fails.
    EXPECT_EQ (posted, (std::vector<EngineRequest::Kind> { EngineRequest::Kind::killAllChops, EngineRequest::Kind::seek }))
        << "chop voices are let go before the seek";
}

TEST_F (ChopColumnTest, ReviewSheet)
{
    ReviewSheet sheet ("chop-column");
    constexpr int width = 56, height = 200;

    // The screen around the column, so the controls show over what they sit on.
    const auto paintColumn = [this] (juce::Graphics& g)
    {
        // Shifts the screen so that its rightmost 56 pixels, from 118 pixels below the top, fall
        // onto the sheet's 56 by 200 picture.
        g.setOrigin (-(screen->getWidth() - width), -118);
        screen->paintEntireComponent (g, false);
    };

    // Skip play ignores a track without audio, so the picture of the stop face further down needs
    // the tone in place.
    installAudio();
    editor->getTick().tick();
    sheet.add ("track page, Transient, 12 chops", width, height, paintColumn);

    track().chopMode.chopMode = 1;
    track().chopCount.chopCount = 0;
    editor->getTick().tick();
    sheet.add ("Spacey, count at its minimum 0", width, height, paintColumn);

    track().chopCount.chopCount = 20;
    editor->getTick().tick();
    sheet.add ("count in the middle, 20", width, height, paintColumn);

    track().chopCount.chopCount = 40;
    editor->getTick().tick();
    sheet.add ("count at its maximum 40", width, height, paintColumn);

    for (auto* control : column().controls())
        if (auto* button = dynamic_cast<juce::Button*> (control))
            button->setState (juce::Button::buttonOver);

    sheet.add ("every button hovered", width, height, paintColumn);

    for (auto* control : column().controls())
        if (auto* button = dynamic_cast<juce::Button*> (control))
            button->setState (juce::Button::buttonDown);

    sheet.add ("every button pressed", width, height, paintColumn);

    for (auto* control : column().controls())
        if (auto* button = dynamic_cast<juce::Button*> (control))
            button->setState (juce::Button::buttonNormal);

    // The buttons are back to normal by now, so the stop face is shown as it looks without hover
    // or press.
    ViewEvents::click (column().getSkipPlayButton(), { 10.0f, 10.0f });
    editor->getTick().tick();
    sheet.add ("playing straight through: the stop face", width, height, paintColumn);

    // Comes last, because nothing enables the controls again and a disabled button would not take
    // the click above.
    for (auto* control : column().controls())
        control->setEnabled (false);

    sheet.add ("every control disabled", width, height, paintColumn);
    EXPECT_TRUE (sheet.write().existsAsFile());
}
