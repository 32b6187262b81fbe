/*
 * Drives one waveform view for track 2 on a hand-ticked rig and checks what it shows, fetches and
 * repaints. Setting the visible range moves the view at once, but the peaks for it are fetched on
 * a later tick, so the tests tick the rig before reading column counts. Voices become playheads
 * when the rebuild is called, not when the voice array is written. Export state travels from the
 * rig's engine frame through a publish and a tick before the view reacts.
 */
#include "ui/waveform/WaveformComponent.h"

#include "support/RepaintSpy.h"
#include "support/ViewContextRig.h"

#include <gtest/gtest.h>

namespace
{
struct WaveformFixture : ::testing::Test
{
    WaveformFixture()
    {
        // 1403 is the 1408 px width less the five columns that a zoomed fetch leaves out, so
        // stored and fetched counts agree at this size.
        std::vector<WaveformPeak> peaks (1403, WaveformPeak { -0.5f, 0.5f });
        rig.peaks.set (2, peaks, 48000 * 10);
        window.setBounds (0, 0, 1408, 137);
        window.addAndMakeVisible (waveform);
        waveform.setBounds (0, 0, 1408, 137);
        // The length is read through the callback, so a test changes the track's length just by
        // assigning lengthSeconds.
        waveform.trackLengthSeconds = [this] { return lengthSeconds; };
        waveform.peaksForRange = [this] (float s, float e, int columns) { return rig.peaks.rangePeaks (2, columns, s, e); };
        window.setVisible (true);
        rig.tick.tick();
    }

    // Declaration order matters: the waveform is built from rig.context and destroyed before the
    // window and the rig.
    ViewContextRig rig;
    juce::Component window;
    WaveformComponent waveform { rig.context, 2 };
    float lengthSeconds = 10.0f;
};
}

TEST_F (WaveformFixture, VisibleRangeKeepsItsMinimumSpanInsideTheTrack)
{
    struct Row { const char* name; float length; float start, end; float wantStart, wantEnd; };
    // A quarter second is 0.0025 of a 100 s track, so 0.5..0.5001 widens to 0.5025. On a 2 s track
    // it would be 0.125, yet 0.05 is expected: five percent caps the minimum. A range over an end
    // is shifted with its span kept, so 0.98..1.2 becomes 0.78..1.0.
    const Row rows[] = {
        { "2 s track: 5 % at least", 2.0f, 0.5f, 0.51f, 0.5f, 0.55f },
        { "100 s track: 1 % stays", 100.0f, 0.5f, 0.51f, 0.5f, 0.51f },
        { "100 s track: a quarter second at least", 100.0f, 0.5f, 0.5001f, 0.5f, 0.5025f },
        { "unknown length: 5 %", 0.0f, 0.2f, 0.21f, 0.2f, 0.25f },
        { "past the end moves back", 10.0f, 0.98f, 1.2f, 0.78f, 1.0f },
        { "before the start moves forward", 10.0f, -0.1f, 0.2f, 0.0f, 0.3f },
        { "swapped ends", 10.0f, 0.6f, 0.4f, 0.4f, 0.6f },
        { "more than the track", 10.0f, -1.0f, 3.0f, 0.0f, 1.0f },
    };

    for (const auto& row : rows)
    {
        lengthSeconds = row.length;
        // Starting each row from the whole track keeps the previous row's range out of the result.
        waveform.setVisibleRange (0.0f, 1.0f);
        waveform.setVisibleRange (row.start, row.end);
        EXPECT_NEAR (waveform.getVisibleStart(), row.wantStart, 1.0e-5f) << row.name;
        EXPECT_NEAR (waveform.getVisibleEnd(), row.wantEnd, 1.0e-5f) << row.name;
        EXPECT_NEAR (waveform.getRenderStack().getVisibleEnd(), row.wantEnd, 1.0e-5f) << row.name;
    }
}

// A zoomed range fetches exactly width - 5 columns on the next tick; 5 px or less fetches nothing
// and the refresh stays pending until the width allows it.
TEST_F (WaveformFixture, ZoomedPeaksComeOnTheNextTickWithWidthMinusFiveColumns)
{
    struct Row { const char* name; int width; bool fetched; int columns; };
    // The column count of a row that fetches nothing is not compared, so its 0 is only a filler.
    const Row rows[] = { { "wide", 1408, true, 1403 }, { "6 px", 6, true, 1 }, { "5 px", 5, false, 0 }, { "none", 0, false, 0 } };

    for (const auto& row : rows)
    {
        // Going back to the whole track makes the later 0.25..0.5 a real change in each row. The
        // width here is still the previous row's.
        waveform.setVisibleRange (0.0f, 1.0f);
        rig.tick.tick();
        waveform.setSize (row.width, 137);
        waveform.setVisibleRange (0.25f, 0.5f);
        EXPECT_TRUE (waveform.isDisplayRefreshPending()) << row.name;
        rig.tick.tick();
        EXPECT_EQ (! waveform.isDisplayRefreshPending(), row.fetched) << row.name;

        if (row.fetched)
        {
            EXPECT_EQ (waveform.getRenderStack().getColumnCount(), row.columns) << row.name;
        }
    }
}

TEST_F (WaveformFixture, NewPeaksReachTheStackAndTheMinimapCallback)
{
    // No column count can be -1, so the value also shows whether the callback ran.
    int reported = -1;
    waveform.onPeaksChanged = [&reported] (const std::deque<WaveformPeak>&, int columns) { reported = columns; };
    // The view is not zoomed here, so the stack takes the stored 700 columns as they are instead
    // of width minus five.
    rig.peaks.set (2, std::vector<WaveformPeak> (700, WaveformPeak { -0.2f, 0.3f }), 48000);
    rig.tick.tick();
    EXPECT_EQ (reported, 700);
    EXPECT_EQ (waveform.getRenderStack().getColumnCount(), 700);
}

// Voices become playheads: a saved chop's box, a plain chop's marker segment, a gap's lane.
TEST_F (WaveformFixture, VoicesBecomePlayheads)
{
    waveform.setMarkers ({ { 0.1f, false, false }, { 0.6f, false, false } });
    waveform.setSavedChopBoxes ({ { 0.2f, 0.3f, 0, 0, 1 }, { 0.7f, 0.9f, 1, 0, 1 } });

    struct Row { const char* name; WaveformComponent::PlayingVoice voice; float start, end; int box; };
    // Markers at 0.1 and 0.6 cut the track into 0..0.1, 0.1..0.6 and the rest. A plain voice over
    // 0.12..0.5 therefore widens to 0.1..0.6, while a gap keeps its own ends. Box -1 means the
    // playhead belongs to no saved chop.
    const Row rows[] = {
        { "saved chop on its box", { 0.7f, 0.9f, 1, false, false, true }, 0.7f, 0.9f, 1 },
        { "reversed: either order", { 0.3f, 0.2f, 0, false, false, true }, 0.2f, 0.3f, 0 },
        { "plain chop: its marker segment", { 0.12f, 0.5f, 1, false, false, true }, 0.1f, 0.6f, -1 },
        { "before the first marker", { 0.0f, 0.05f, 0, false, false, true }, 0.0f, 0.1f, -1 },
        { "gap", { 0.35f, 0.45f, -1, false, true, true }, 0.35f, 0.45f, -1 },
    };

    for (const auto& row : rows)
    {
        waveform.voices = {};
        // Slot 3 is used so that a playhead must land in the slot of its voice, not in the first
        // free one.
        waveform.voices[3] = row.voice;
        waveform.rebuildVoicePlayheads();
        const auto& head = waveform.getVoicePlayheads()[3];
        EXPECT_TRUE (head.active) << row.name;
        EXPECT_FLOAT_EQ (head.start, row.start) << row.name;
        EXPECT_FLOAT_EQ (head.end, row.end) << row.name;
        EXPECT_EQ (head.boxIndex, row.box) << row.name;
    }

    // Nothing playing but a pending start: it shows as the first playhead.
    waveform.voices = {};
    waveform.pendingVoice = { 0.7f, 0.9f, 1, false, false, true };
    waveform.rebuildVoicePlayheads();
    EXPECT_TRUE (waveform.getVoicePlayheads()[0].active);
    EXPECT_EQ (waveform.getVoicePlayheads()[0].boxIndex, 1);
}

// Unchanged lists repaint nothing; the export sweep makes the waveform take no gestures.
TEST_F (WaveformFixture, UnchangedValuesRepaintNothingAndAnExportSweeps)
{
    waveform.setMarkers ({ { 0.1f, false, false } });
    waveform.setFrames ({ { 0.2f, 0.4f, 0, 0, 1, "1 Bar @ 120 BPM" } });
    rig.tick.tick();

    // The spy starts after the tick, so the repaints of the first setup are not counted.
    RepaintSpy spy (waveform);
    // These are new lists with equal contents, so the check for a change has to compare values.
    waveform.setMarkers ({ { 0.1f, false, false } });
    waveform.setFrames ({ { 0.2f, 0.4f, 0, 0, 1, "1 Bar @ 120 BPM" } });
    waveform.rebuildVoicePlayheads();
    rig.tick.tick();
    EXPECT_EQ (spy.count(), 0);

    rig.engineFrame.exportRunning = true;
    rig.publish();
    rig.tick.tick();
    EXPECT_FALSE (waveform.isInteractive());
    EXPECT_GT (spy.count(), 0);

    rig.engineFrame.exportRunning = false;
    rig.publish();
    rig.tick.tick();
    EXPECT_TRUE (waveform.isInteractive());
}
