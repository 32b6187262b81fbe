/*
 * Feeds tables of inputs to the number parser, the tap series, the tempo preview and the tuning
 * and fixed-frame commands, and compares the results with worked values. The command tests share a
 * fixture: they write the track's state directly, call a command through the rig, then read the
 * same track back. The undo history is checked too, since an edit has to come back as one step and
 * a refusal must leave none. The tempo figures follow source * 2^(speed / 12) + adjustment.
 */
#include "support/ViewContextRig.h"

#include "core/UndoableStateCommand.h"

#include "ui/dialogs/DialogNumber.h"
#include "ui/dialogs/FixChopLengthWindow.h"
#include "ui/dialogs/TapTempoSeries.h"
#include "ui/dialogs/TrackTempoAdjustWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

// What the value and tempo dialogs compute, without a window: the strict parser, the tap run, the
// tempo preview, and the commands their Save buttons call, each one named undo step.
namespace
{
// Each test gets a fresh rig, but the rows inside one test share it, so a row has to reset
// whatever the previous one changed.
class DialogValueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Page 1 edits the track at index 0, the one track() returns; the commands that take no
        // track argument depend on this.
        rig.session->activePage = 1;
        track().autoRoundTempo.enabled = false;   // numbers as typed unless a case rounds
    }

    TrackRecord& track() { return rig.session->getTrack (0); }
    float speed()        { return track().speed.speedSemitone.load(); }
    float pitch()        { return track().pitch.pitchSemitone.load(); }
    float adjustment()   { return track().tempo.bpmPlusMinus.load(); }

    // Sets all four values at once so that nothing leaks from the row before. It leaves auto-round
    // alone, which a test must set itself.
    void setTrack (float source, float newSpeed, float newPitch, float newAdjustment)
    {
        track().originalTempo.originalTempo = source;
        track().speed.speedSemitone = newSpeed;
        track().pitch.pitchSemitone = newPitch;
        track().tempo.bpmPlusMinus = newAdjustment;
    }

    ViewContextRig rig;
};

// Compared word for word, and the trailing space matters because the number is appended straight
// after it.
const juce::String previewLead ("Tempo auto-adjustment is active, final value rounds to ");
}

TEST (DialogNumberTest, AcceptsPlainDecimalsOnly)
{
    struct Row { const char* text; std::optional<float> expected; };
    // A comma counts as the decimal point, outer spaces are dropped and one sign is allowed.
    // Digits may be missing before the separator but not after it, so ".25" passes and "5." does
    // not. Refused text gives nullopt, which keeps it apart from a typed 0.
    const Row rows[] = {
        { "3,5", 3.5f }, { "  7 ", 7.0f }, { "+.5", 0.5f }, { ".25", 0.25f }, { "-0.75", -0.75f }, { "120", 120.0f }, { "1,5", 1.5f },
        { "5.", std::nullopt }, { "1e2", std::nullopt }, { "1 000", std::nullopt }, { "1,000.5", std::nullopt },
        { "+-3", std::nullopt }, { "--3", std::nullopt }, { "-", std::nullopt }, { ".", std::nullopt }, { "", std::nullopt },
        { "   ", std::nullopt }, { "4x", std::nullopt }, { "abc", std::nullopt }, { "1.2.3", std::nullopt },
    };

    for (const auto& row : rows)
        EXPECT_EQ (parseDialogNumber (row.text), row.expected) << "\"" << row.text << "\"";

    // A digit outside ASCII (Arabic-Indic three) is no digit here.
    EXPECT_EQ (parseDialogNumber (juce::String (juce::CharPointer_UTF8 ("\xd9\xa3"))), std::nullopt);
}

TEST (TapTempoSeriesTest, ARunContinuesWithinThreeSecondsAndRestartsAfter)
{
    struct Row { juce::int64 atMs; const char* label; };
    // The label is the average over the whole run, not the last gap: at 4000 there are three
    // intervals in 4000 ms, and 3 * 60000 / 4000 is 45, where the last gap alone would give 20.
    // After the restart only the new taps count, so 750 ms gives 80.
    const Row rows[] = {
        { 0, "First Beat" }, { 500, "120.00" }, { 1000, "120.00" },
        { 4000, "45.00" },         // 3000 ms after the last tap: the run goes on (3 taps over 4 s)
        { 7001, "First Beat" },    // 3001 ms after it: a new run
        { 7751, "80.00" },
    };

    // One series takes all the taps, so the rows form a timeline and can't be reordered.
    TapTempoSeries series;

    for (const auto& row : rows)
        EXPECT_EQ (series.tap (row.atMs), row.label) << row.atMs;
}

TEST_F (DialogValueTest, TheTempoPreviewShowsWhatSaveLeavesStored)
{
    struct Row
    {
        const char* name;
        bool autoRound;
        float source, trackSpeed;
        const char* typed;
        const char* previewValue;   // after the lead text; empty for no preview
        float stored;               // the adjustment after Save
    };

    // Rounding applies to the final tempo, and the adjustment absorbs the difference. With speed
    // +1, 120 becomes 127.13562, which rounds to 127 and stores -0.13562. A tempo of 125.004 is
    // close enough to whole to be left as typed. For 100.7 with 120 typed, reaching 221 would need
    // 120.3, so the adjustment stops at 120.
    const Row rows[] = {
        { "auto-round off",         false, 120.0f, 0.0f, "5.3",   "",       5.3f },
        { "rounds to a whole tempo", true, 120.0f, 0.0f, "5.3",   "5.0",    5.0f },
        { "a half rounds up",        true,  93.5f, 0.0f, "0",     "0.5",    0.5f },
        { "speed moves the tempo",   true, 120.0f, 1.0f, "0",     "-0.1",   -0.13562f },
        { "within 0.005 of whole",   true, 120.0f, 0.0f, "5.004", "5.0",    5.004f },
        { "the correction clamps",   true, 100.7f, 0.0f, "120",   "120.0",  120.0f },
        { "typed above the range",   true, 120.0f, 0.0f, "130",   "120.0",  120.0f },
        { "a decimal comma",         true, 120.0f, 0.0f, "1,5",   "2.0",    2.0f },
    };

    for (const auto& row : rows)
    {
        setTrack (row.source, row.trackSpeed, 0.0f, 0.0f);
        track().autoRoundTempo.enabled = row.autoRound;

        // The typed number is limited before both the preview and the save, so both start from the
        // same value: 130 becomes 120. Dereferencing is fine only while each row's text parses.
        const auto typed = juce::jlimit (-120.0f, 120.0f, *parseDialogNumber (row.typed));
        // Taken before the save, so it has to predict the stored value and can't simply read it
        // back.
        const auto preview = TrackTempoAdjustWindow::previewFor (track(), typed);
        // Without a preview the whole text is empty, not the lead with nothing after it.
        EXPECT_EQ (preview, juce::String (row.previewValue).isEmpty() ? juce::String() : previewLead + row.previewValue) << row.name;

        rig.commands.tuning.setTrackTempoAdjustment (true, typed);
        EXPECT_NEAR (adjustment(), row.stored, 1.0e-4f) << row.name;
        EXPECT_EQ (rig.undo.getUndoDescription(), "Tempo Change") << row.name;

        if (row.autoRound)
        {
            EXPECT_EQ (juce::String (adjustment(), 1), row.previewValue) << row.name << ": the preview is the stored value";
        }
    }

    // With the correction the final tempo is whole (125 and 220.7 clamped: the range wins).
    setTrack (120.0f, 0.0f, 0.0f, 0.0f);
    // Auto-round is still on from the last row, as setTrack doesn't touch it: 125.3 rounds to 125,
    // which leaves an adjustment of 5.0.
    rig.commands.tuning.setTrackTempoAdjustment (true, 5.3f);
    EXPECT_FLOAT_EQ (TrackTuning::effectiveTempo (120.0f, speed(), adjustment()), 125.0f);
}

TEST_F (DialogValueTest, TheTargetTempoIsReachedBySpeedOrByAdjustmentInOneStep)
{
    using Mode = TrackTuning::TempoTargetMode;
    struct Row
    {
        const char* name;
        float source, trackSpeed, trackPitch, trackAdjustment, target;
        Mode mode;
        float speed, pitch, adjustment;
    };

    // Redoing the speed also clears pitch and adjustment, so 120 + 10 becomes pure speed: 12 *
    // log2(130 / 120) is 1.3857. Adjusting keeps the speed: 90 at +2 runs at 101.0216, which
    // leaves 18.9784 to reach 120. When a limit is hit the target is missed: -24 semitones takes
    // 120 only down to 30, and +120 takes 100 only to 220.
    const Row rows[] = {
        { "redo speed 90 to 120",     90.0f, 0.0f, 0.0f, 0.0f, 120.0f,  Mode::redoSpeed,        4.9804f, 0.0f, 0.0f },
        { "adjust 106.02 to 120",     90.0f, 2.0f, 0.0f, 5.0f, 120.0f,  Mode::adjustTempoOnly,  2.0f,    0.0f, 18.9784f },
        { "redo speed keeps 130",    120.0f, 0.0f, 3.0f, 10.0f, 130.0f, Mode::redoSpeed,        1.3857f, 0.0f, 0.0f },
        { "20 BPM clamps at -24",    120.0f, 0.0f, 0.0f, 0.0f, 20.0f,   Mode::redoSpeed,       -24.0f,   0.0f, 0.0f },
        { "300 BPM clamps at +120",  100.0f, 0.0f, 0.0f, 0.0f, 300.0f,  Mode::adjustTempoOnly,  0.0f,    0.0f, 120.0f },
    };

    for (const auto& row : rows)
    {
        setTrack (row.source, row.trackSpeed, row.trackPitch, row.trackAdjustment);
        rig.commands.tuning.reachTargetTempo (row.target, row.mode);

        EXPECT_NEAR (speed(), row.speed, 1.0e-3f) << row.name;
        // The row's pitch counts only when the speed is redone; the other mode must leave the
        // track's own pitch as it was.
        EXPECT_NEAR (pitch(), row.mode == Mode::redoSpeed ? row.pitch : row.trackPitch, 1.0e-4f) << row.name;
        EXPECT_NEAR (adjustment(), row.adjustment, 1.0e-3f) << row.name;
        EXPECT_EQ (rig.undo.getUndoDescription(), "Tempo Change") << row.name;

        // One undo step puts all three back.
        ASSERT_TRUE (UndoableStateCommand::undoEdit (*rig.session, rig.undo)) << row.name;
        EXPECT_FLOAT_EQ (speed(), row.trackSpeed) << row.name;
        EXPECT_FLOAT_EQ (pitch(), row.trackPitch) << row.name;
        EXPECT_FLOAT_EQ (adjustment(), row.trackAdjustment) << row.name;
    }
}

TEST_F (DialogValueTest, SourceTempoAndKeyAreOneStepOfTwoActions)
{
    track().originalTempo.originalTempo = 97.1234f;
    track().key.originalKey = 2;
    track().key.isMinor = true;
    // Read before the edit so that the test checks the increase, one notice for each of the two
    // actions.
    const auto notices = rig.session->hostNotices;

    rig.commands.tuning.setSourceTempoAndKey (88.5f, 14);
    EXPECT_FLOAT_EQ (track().originalTempo.originalTempo.load(), 88.5f);
    EXPECT_EQ (track().key.originalKey.load(), 2) << "14 is D";
    EXPECT_TRUE (track().key.isMinor.load()) << "the dialog has no minor choice; the flag stays";
    EXPECT_EQ (rig.undo.getUndoDescription(), "Source BPM and Key Change");
    EXPECT_EQ (rig.undo.getNumActionsInCurrentTransaction(), 2);
    EXPECT_EQ (rig.session->hostNotices, notices + 2);

    // Unchanged values still make a step.
    rig.commands.tuning.setSourceTempoAndKey (88.5f, -1);
    EXPECT_EQ (track().key.originalKey.load(), 11) << "-1 is B";
    // The two calls made two separate steps, so it takes two undos to get back to 97.1234.
    ASSERT_TRUE (UndoableStateCommand::undoEdit (*rig.session, rig.undo));
    ASSERT_TRUE (UndoableStateCommand::undoEdit (*rig.session, rig.undo));
    EXPECT_FLOAT_EQ (track().originalTempo.originalTempo.load(), 97.1234f);
    EXPECT_EQ (track().key.originalKey.load(), 2);

    // The performance page edits track A.
    rig.session->activePage = 0;
    rig.commands.tuning.setSourceTempoAndKey (140.0f, 7);
    EXPECT_FLOAT_EQ (track().originalTempo.originalTempo.load(), 140.0f);
}

TEST_F (DialogValueTest, FixedFramesAtTenSecondsAndFortyEightKilohertz)
{
    using Outcome = FixedFrameEdits::Outcome;
    struct Row
    {
        const char* name;
        float trackSpeed, target, beats, visibleStart, visibleEnd;
        Outcome outcome;
        double start, span;
        const char* hint;
    };

    // The length is beats * 60 / target, so 4 beats at 120 last 2 s, or 20 percent of the 10 s
    // track, centred at 40. At speed +12 the same 2 s uses 4 s of source, so the span doubles
    // while the hint still says 2 s. A view of 0 to 0.1 centres on 5 percent, which would start
    // the frame at -5, so it is moved to 0; at the other end it stops at 80 to stay inside the
    // track.
    const Row rows[] = {
        { "1 bar at 120",          0.0f, 120.0f, 4.0f,   0.0f, 1.0f, Outcome::placed, 40.0, 20.0, "Framed 2s 0ms. Drag the grip" },
        { "speed +12 doubles it", 12.0f, 120.0f, 4.0f,   0.0f, 1.0f, Outcome::placed, 30.0, 40.0, "Framed 2s 0ms." },
        { "8 bars at 20",          0.0f,  20.0f, 32.0f,  0.0f, 1.0f, Outcome::longerThanTrack, 0, 0,
          "That length is 1m 36s 0ms of source, longer than this track's 10s 0ms" },
        { "1/16 at 300",           0.0f, 300.0f, 0.25f,  0.0f, 1.0f, Outcome::placed, 49.75, 0.5, "Framed 0s 50ms." },
        { "view at the start",     0.0f, 120.0f, 4.0f,   0.0f, 0.1f, Outcome::placed, 0.0, 20.0, "Framed" },
        { "view at the end",       0.0f, 120.0f, 4.0f,   0.9f, 1.0f, Outcome::placed, 80.0, 20.0, "Framed" },
        { "too short",             0.0f, 300.0f, 0.0f,   0.0f, 1.0f, Outcome::tooShort, 0, 0, "That length is too short to frame on this track" },
    };

    rig.status->sampleRate = 48000.0f;

    for (const auto& row : rows)
    {
        setTrack (120.0f, row.trackSpeed, 0.0f, 0.0f);
        // A frame left by an earlier row would break the count below and could get the next one
        // refused as a duplicate.
        track().chopFrames.store ({});

        FixedFrameEdits::Request request;
        request.targetBpm = row.target;
        request.beats = row.beats;
        // The same id goes with different beat counts, so it is stored as given and doesn't decide
        // the length.
        request.lengthId = 5;
        request.audioLength = 480000;
        request.sampleRate = 48000.0;
        request.visibleStart = row.visibleStart;
        request.visibleEnd = row.visibleEnd;

        const auto placement = rig.commands.fixedFrames.placeFixedFrame (0, request);
        EXPECT_EQ (placement.outcome, row.outcome) << row.name;
        // Only the start of the hint is compared, so a row needs just the part that matters to it.
        EXPECT_TRUE (FixChopLengthWindow::hintFor (placement).startsWith (row.hint)) << row.name << ": " << FixChopLengthWindow::hintFor (placement);

        const auto& frames = track().chopFrames.get();
        EXPECT_EQ (frames.count, row.outcome == Outcome::placed ? 1 : 0) << row.name;

        if (row.outcome == Outcome::placed)
        {
            EXPECT_NEAR (frames.frames[0].startPercent, row.start, 1.0e-4) << row.name;
            EXPECT_NEAR (frames.frames[0].spanPercent, row.span, 1.0e-4) << row.name;
            EXPECT_EQ (frames.frames[0].lengthId, 5) << row.name;
            EXPECT_FLOAT_EQ (frames.frames[0].targetBpm, row.target) << row.name;
            EXPECT_EQ (rig.undo.getUndoDescription(), "Place Fixed Frame") << row.name;
        }
    }
}

TEST_F (DialogValueTest, FixedFrameRefusalsChangeNothing)
{
    FixedFrameEdits::Request request;
    request.audioLength = 480000;
    request.sampleRate = 48000.0;

    // Captures the request by reference, so changes made to it further down apply to the next
    // call.
    const auto place = [&] { return FixChopLengthWindow::hintFor (rig.commands.fixedFrames.placeFixedFrame (0, request)); };

    EXPECT_TRUE (place().startsWith ("Framed 2s 0ms. Drag the grip to place it, hold Ctrl and click inside it to save"));
    // The same request lands on the same spot, and that is what gets it refused.
    EXPECT_EQ (place(), "A frame of that length already sits here. Slide it first, then frame another");
    EXPECT_EQ (track().chopFrames.get().count, 1);

    // One undo removes exactly that frame.
    ASSERT_TRUE (UndoableStateCommand::undoEdit (*rig.session, rig.undo));
    EXPECT_EQ (track().chopFrames.get().count, 0);
    // A single undo empties the history, which shows that the refused second frame added no step.
    EXPECT_FALSE (rig.undo.canUndo());

    auto full = track().chopFrames.get();
    // Raising the count alone is enough to make the track full, and storing it directly keeps the
    // undo history empty for the check at the end.
    full.count = Model::ChopFrames::capacity;
    track().chopFrames.store (full);
    EXPECT_EQ (place(), "This track already carries 128 frames");

    request.audioLength = 0;
    // The track is still full here, so this message also shows that missing audio is reported
    // ahead of the frame limit.
    EXPECT_EQ (place(), "Import audio before framing a fixed length");
    request.audioLength = 480000;
    request.sampleRate = 0.0;
    // A rate of zero gets the same answer as no audio, since no length in seconds can be worked
    // out from it.
    EXPECT_EQ (place(), "Import audio before framing a fixed length");
    EXPECT_FALSE (rig.undo.canUndo());
    EXPECT_EQ (track().chopFrames.get().count, Model::ChopFrames::capacity);
}

TEST_F (DialogValueTest, TheFrameDialogStartsFromTheTracksTempoWhenInRange)
{
    struct Row { const char* name; int track; float source, trackSpeed, trackAdjustment; float tempo; const char* secondLine; };
    // An adjustment is printed as an operator and a positive number, so -2.5 reads "- 2.50". 155
    // at double speed is 310, which is out of range, so the dialog starts at 120 and drops the
    // formula from its message.
    const Row rows[] = {
        { "formula",       0, 100.0f, 0.0f, -2.5f, 97.5f,  "tempo 97.50 (100.00 bpm * 1.000 speed - 2.50 bpm adj)." },
        { "plus",          0, 120.0f, 12.0f, 10.0f, 250.0f, "tempo 250.00 (120.00 bpm * 2.000 speed + 10.00 bpm adj)." },
        { "out of range",  0, 155.0f, 12.0f, 0.0f,  120.0f, "tempo 120.00." },
        { "no track",     -1, 100.0f, 0.0f, 0.0f,   120.0f, "tempo 120.00." },
    };

    for (const auto& row : rows)
    {
        // Track 0 is filled even for the row with track -1; it would give 100, so getting 120
        // shows that it wasn't used instead.
        setTrack (row.source, row.trackSpeed, 0.0f, row.trackAdjustment);
        const auto start = FixChopLengthWindow::startFor (*rig.session, row.track);
        EXPECT_FLOAT_EQ (start.tempo, row.tempo) << row.name;
        EXPECT_EQ (start.message, "The frame size will be calculated relative to the current track\n" + juce::String (row.secondLine)) << row.name;
    }
}
