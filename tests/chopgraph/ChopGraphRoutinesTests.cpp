/*
 * Checks the routines and layers that the chop graphs are built on, without a graph around them.
 * The gain function is run over a table of envelopes. Playheads and peaks are read through the
 * rig's context, so a test changes the engine frame, publishes it with a tick and then calls the
 * routine. The two layers are watched through a repaint spy, which shows how much of them is drawn
 * again. Several checks are about what must not happen: a fetch with an unchanged key, or a
 * repaint for a line that has hardly moved.
 */
#include "ChopGraphRig.h"

#include "support/RepaintSpy.h"

#include "ui/chopgraph/ChopEnvelopeGain.h"
#include "ui/chopgraph/ChopGraphHoverLayer.h"
#include "ui/chopgraph/ChopGraphPlayheadLayer.h"
#include "ui/chopgraph/ChopPeaksCache.h"

#include <gtest/gtest.h>

namespace
{
// The fade in is fixed at -1 because no case here sets one. A fade out left at -1 takes the
// default passed to the gain function, while 0 turns the fade off.
ChopEnvelopeParameters adsr (float a, float d, float s, float r, float fadeOut = -1.0f)
{
    return { a, d, s, r, -1.0f, fadeOut };
}

TEST (ChopEnvelopeGain, StagesOnTheMillisecondGridAndTheFadeOutInSeconds)
{
    struct Case { const char* name; ChopEnvelopeParameters envelope; float chopSeconds, defaultFade, t, expected; };
    // The scaled cases have 1.8 s of stages on a 1 s chop, cut down to 333 whole milliseconds
    // each. At 0.5 s the decay is 500 - 333 = 167 ms in, and at 0.9 s the release has 100 of its
    // 333 ms left. Fades end with the chop: the default 5 ms starts at 0.995, so 0.9975 is
    // halfway, and 0.8 s is capped at 0.5 and is halfway at 0.75.
    const Case cases[] {
        { "no envelope, no fade",                 adsr (0, 0, 1, 0),        1.0f, 0.0f,   0.5f,    1.0f },
        { "no envelope is 1 up to the fade",      adsr (0, 0, 1, 0),        1.0f, 0.005f, 0.99f,   1.0f },
        { "no audio",                             adsr (0.5f, 0, 0, 0),     0.0f, 0.005f, 0.1f,    1.0f },
        { "attack starts from silence",           adsr (0.1f, 0, 1, 0),     1.0f, 0.0f,   0.0f,    0.0f },
        { "halfway up the attack",                adsr (0.1f, 0, 1, 0),     1.0f, 0.0f,   0.05f,   0.5f },
        { "halfway down the decay",               adsr (0.1f, 0.2f, 0.5f, 0), 1.0f, 0.0f, 0.2f,    0.75f },
        { "sustain",                              adsr (0.1f, 0.2f, 0.5f, 0), 1.0f, 0.0f, 0.5f,    0.5f },
        { "halfway through the release",          adsr (0, 0, 1, 0.2f),     1.0f, 0.0f,   0.9f,    0.5f },
        { "release ends silent",                  adsr (0, 0, 1, 0.2f),     1.0f, 0.0f,   1.0f,    0.0f },
        { "sustain below 1 alone shapes",         adsr (0, 0, 0.25f, 0),    1.0f, 0.0f,   0.5f,    0.25f },
        // 1.8 s of stages on a 1 s chop: 333 ms each.
        { "stages scaled: end of attack",         adsr (0.6f, 0.6f, 0.5f, 0.6f), 1.0f, 0.0f, 0.333f, 1.0f },
        { "stages scaled: inside the decay",      adsr (0.6f, 0.6f, 0.5f, 0.6f), 1.0f, 0.0f, 0.5f,   1.0f - 0.5f * 167.0f / 333.0f },
        { "stages scaled: inside the release",    adsr (0.6f, 0.6f, 0.5f, 0.6f), 1.0f, 0.0f, 0.9f,   0.5f * 100.0f / 333.0f },
        { "default fade out halfway",             adsr (0, 0, 1, 0),        1.0f, 0.005f, 0.9975f, 0.5f },
        { "own fade out beats the default",       adsr (0, 0, 1, 0, 0.1f),  1.0f, 0.005f, 0.95f,   0.5f },
        { "own fade out of 0 removes it",         adsr (0, 0, 1, 0, 0.0f),  1.0f, 0.005f, 0.999f,  1.0f },
        { "fade out capped at half the chop",     adsr (0, 0, 1, 0, 0.8f),  1.0f, 0.005f, 0.75f,   0.5f },
        { "fade multiplies the sustain",          adsr (0, 0, 0.5f, 0, 0.1f), 1.0f, 0.0f, 0.95f,   0.25f },
    };

    // The tolerance is tight enough to tell the millisecond grid from exact thirds: 0.333 s into
    // an attack of 0.33333 s would give 0.999 instead of 1.
    for (const auto& c : cases)
        EXPECT_NEAR (chopEnvelopeGainAt (c.envelope, c.chopSeconds, c.defaultFade, c.t), c.expected, 1.0e-4f) << c.name;
}

// Public: the table's set-up functions reach its helpers.
class ChopGraphRoutinesTest : public ::testing::Test
{
public:
    ChopGraphRig r;
    ViewContextRig& rig = r.rig;

    // A changed frame has to be published and then passed on by a tick before the routines are
    // called; writing to engineFrame alone is not enough.
    void publish()
    {
        rig.publish();
        rig.tick.tick();
    }

    void voice (size_t slot, int track, int savedIndex, float percent)
    {
        auto& v = rig.engineFrame.voices[slot];
        v.track = (std::int8_t) track;
        v.isSaved = true;
        v.savedIndex = (std::int16_t) savedIndex;
        v.positionPercent = percent;
    }

    // Makes the track's own voice the last one triggered, on a saved chop of track 0. It leaves
    // the stopped and finished flags alone, so a case sets those itself.
    void trackVoice (int savedIndex, float percent)
    {
        rig.engineFrame.activeTrack = 0;
        rig.engineFrame.lastTriggered.track = 0;
        rig.engineFrame.lastTriggered.isSaved = true;
        rig.engineFrame.lastTriggered.savedIndex = (std::int16_t) savedIndex;
        rig.engineFrame.activeTrackPlayheadPercent = percent;
    }
};

TEST_F (ChopGraphRoutinesTest, PlayheadsMapVoicesIntoTheChopMirroredWhenReversed)
{
    struct Case
    {
        const char* name;
        std::function<void (ChopGraphRoutinesTest&)> setUp;
        bool reversed;
        ChopGraphPlayheads expected;
    };
    const auto none = noChopGraphPlayheads();
    // Starts from no lines and fills in the given entries. Entry 0 is the track voice and entry n
    // + 1 the polyphonic voice in slot n, so slot 2 shows up at 3.
    const auto with = [none] (std::initializer_list<std::pair<int, float>> entries)
    {
        auto out = none;
        for (auto [i, v] : entries)
            out[(size_t) i] = v;
        return out;
    };

    // Positions are percent of the track and the chop runs from 10 to 30, so 20 becomes (20 - 10)
    // / 20 = 0.5, and 15 reversed becomes 1 - 0.25 = 0.75. Outside the chop the two kinds differ:
    // a polyphonic voice is held at the edge, the track voice shows no line. A finished track
    // voice rests at 1 in both directions, whatever its position says.
    const Case cases[] {
        { "nothing plays", [] (auto&) {}, false, none },
        { "a voice in the middle", [] (auto& t) { t.voice (2, 0, 0, 20.0f); }, false, with ({ { 3, 0.5f } }) },
        { "a voice reversed", [] (auto& t) { t.voice (0, 0, 0, 15.0f); }, true, with ({ { 1, 0.75f } }) },
        { "before the chop clamps", [] (auto& t) { t.voice (7, 0, 0, 5.0f); }, false, with ({ { 8, 0.0f } }) },
        { "another chop", [] (auto& t) { t.voice (0, 0, 1, 20.0f); }, false, none },
        { "another track", [] (auto& t) { t.voice (0, 1, 0, 20.0f); }, false, none },
        { "no position yet", [] (auto& t) { t.voice (0, 0, 0, -1.0f); }, false, none },
        { "the track voice", [] (auto& t) { t.trackVoice (0, 25.0f); }, false, with ({ { 0, 0.75f } }) },
        { "the track voice reversed", [] (auto& t) { t.trackVoice (0, 25.0f); }, true, with ({ { 0, 0.25f } }) },
        { "the track voice outside the chop", [] (auto& t) { t.trackVoice (0, 40.0f); }, false, none },
        { "the track voice stopped", [] (auto& t) { t.trackVoice (0, 25.0f); t.rig.engineFrame.playbackStopped = true; }, false, none },
        { "the track voice finished rests at the end", [] (auto& t) { t.trackVoice (0, 0.0f); t.rig.engineFrame.playbackStopped = true; t.rig.engineFrame.trackVoiceFinished = true; },
          false, with ({ { 0, 1.0f } }) },
        { "finished reversed: still the right edge", [] (auto& t) { t.trackVoice (0, 0.0f); t.rig.engineFrame.playbackStopped = true; t.rig.engineFrame.trackVoiceFinished = true; },
          true, with ({ { 0, 1.0f } }) },
        { "another chop finished", [] (auto& t) { t.trackVoice (1, 0.0f); t.rig.engineFrame.trackVoiceFinished = true; }, false, none },
        { "a polyphonic voice hides the track voice", [] (auto& t) { t.trackVoice (0, 25.0f); t.voice (4, 0, 0, 12.0f); },
          false, with ({ { 5, 0.1f } }) },
    };

    for (const auto& c : cases)
    {
        // A fresh frame for each case, or voices and flags set by an earlier one would still
        // count.
        rig.engineFrame = {};
        c.setUp (*this);
        publish();
        const auto out = collectChopPlayheads (rig.context, 0, 0, 10.0f, 30.0f, c.reversed);

        // Every entry is compared, so a line too many fails as well as a missing one.
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_NEAR (out[i], c.expected[i], 1.0e-5f) << c.name << ", entry " << i;
    }

    // The frame of the last case is still published, with a voice on chop 0. That no line comes
    // back is therefore due to the arguments: no chop here, and a range without length below.
    EXPECT_EQ (collectChopPlayheads (rig.context, 0, -1, 10.0f, 30.0f, false), none) << "no chop";
    EXPECT_EQ (collectChopPlayheads (rig.context, 0, 0, 30.0f, 30.0f, false), none) << "an empty chop";
}

TEST_F (ChopGraphRoutinesTest, PeaksAreFetchedOnlyWhenTheirKeyChanges)
{
    ChopPeaksCache cache;
    // Passes the same range on each call, whatever the stored chop says, so a test changes one
    // part of the key at a time.
    const auto update = [&] (int columns = 100, bool dragging = false, bool reversed = false)
    {
        return updateChopPeaksCache (cache, rig.context, 0, 0, reversed, columns, 10.0f, 30.0f, dragging);
    };

    EXPECT_TRUE (update());
    EXPECT_EQ (cache.peaks.size(), 100u);
    EXPECT_FALSE (update()) << "same key";
    EXPECT_FALSE (update (80, true)) << "never during a drag";
    // The call refused during the drag had the same width. That this one fetches shows that a
    // refusal does not store the new key, so the change is caught up later.
    EXPECT_TRUE (update (80)) << "new width";

    // The range handed to the cache stays 10 to 30, so the later fetch comes from the changed pool
    // and not from new bounds. While either track job runs the old peaks are kept.
    r.edit ([] (SavedChop& c) { c.endPercent = 40.0; });
    rig.status->jobs.trackDuplicateRunning = true;
    EXPECT_FALSE (update (80)) << "held while a track is duplicated";
    rig.status->jobs.trackDuplicateRunning = false;
    rig.status->jobs.trackClearRunning = true;
    EXPECT_FALSE (update (80)) << "held while a track is cleared";
    rig.status->jobs.trackClearRunning = false;
    EXPECT_TRUE (update (80)) << "the pool changed";

    rig.engineFrame.audioGeneration[0] = 3;
    publish();
    // A copy, because the next update overwrites the cache. Reversed peaks must be the same
    // columns in the opposite order, so the first and last are compared crosswise.
    const auto forwards = cache.peaks;
    EXPECT_TRUE (update (80, false, true)) << "new audio";
    EXPECT_EQ (cache.peaks.front().max, forwards.back().max) << "reversed: right to left";
    EXPECT_EQ (cache.peaks.back().min, forwards.front().min);

    EXPECT_FALSE (update (0)) << "no columns";
    EXPECT_FALSE (updateChopPeaksCache (cache, rig.context, 0, -1, false, 80, 10.0f, 30.0f, false)) << "no chop";
    // The first call, the new width, the changed pool and the new audio make four. The source was
    // asked as many times, so a refused update does not reach it.
    EXPECT_EQ (cache.fetches, 4);
    EXPECT_EQ (rig.peaks.rangeCalls, 4);
}

TEST (ChopGraphPlayheadLayer, RepaintsOnlyTheStripsOfLinesThatMoved)
{
    ChopGraphPlayheadLayer layer;
    layer.setBounds (0, 0, 200, 100);
    layer.setVisible (true);
    RepaintSpy spy (layer);
    auto positions = noChopGraphPlayheads();

    layer.setPlayheads (positions, { 7.0f, 7.0f }, { 186.0f, 86.0f });
    EXPECT_EQ (spy.count(), 1) << "a new plot repaints the whole layer, though nothing moved";
    EXPECT_EQ (spy.area(), layer.getLocalBounds());

    spy.reset();
    // 7 + 0.5 * 186 puts the line at x = 100. Only the strip of 3 px on either side is repainted,
    // over the height of the plot.
    positions[3] = 0.5f;
    layer.setPlayheads (positions, { 7.0f, 7.0f }, { 186.0f, 86.0f });
    EXPECT_EQ (spy.area(), juce::Rectangle<int> (97, 7, 6, 86)) << "x = 100 +- 3";

    spy.reset();
    positions[3] = 0.5004f;
    layer.setPlayheads (positions, { 7.0f, 7.0f }, { 186.0f, 86.0f });
    EXPECT_EQ (spy.count(), 0) << "a move of 0.0005 or less is not taken";
    // The old position is kept, not the ignored one. Later moves are measured from 0.5, so a slow
    // line still moves once its small steps add up.
    EXPECT_EQ (layer.getPositions()[3], 0.5f);

    positions[3] = -1.0f;
    layer.setPlayheads (positions, { 7.0f, 7.0f }, { 186.0f, 86.0f });
    EXPECT_EQ (spy.area(), juce::Rectangle<int> (97, 7, 6, 86)) << "only the old line's strip";
}

TEST (ChopGraphHoverLayer, LabelsStayInsideTheLayer)
{
    ChopGraphHoverLayer layer;
    layer.setBounds (0, 0, 200, 100);
    layer.setVisible (true);
    const auto label = [&] (bool active, float x, float y, const char* text)
    {
        return layer.getLabelBounds ({ true, active, x, y, juce::Colours::white, text });
    };

    // The label sits above the marker: 60 less 7 for the marker and 4 for the gap puts its bottom
    // at 49.
    const auto above = label (true, 100.0f, 60.0f, "+3.0 st @ 42%");
    EXPECT_FLOAT_EQ (above.getBottom(), 60.0f - 7.0f - 4.0f);
    EXPECT_FLOAT_EQ (above.getCentreX(), 100.0f);
    EXPECT_FLOAT_EQ (above.getHeight(), 15.0f);

    // Above the marker the label would end at 10 - 11 = -1, outside the layer, so it goes below
    // and starts at 21. A preview's marker takes 4 instead of 7, which gives 18.
    EXPECT_FLOAT_EQ (label (true, 100.0f, 10.0f, "+3.0 st").getY(), 10.0f + 7.0f + 4.0f) << "below near the top";
    EXPECT_FLOAT_EQ (label (false, 100.0f, 10.0f, "+3.0 st").getY(), 10.0f + 4.0f + 4.0f) << "a preview's smaller marker";
    EXPECT_FLOAT_EQ (label (true, 198.0f, 60.0f, "+3.0 st").getRight(), 200.0f) << "held inside the right edge";
    // Wider than the 200 px layer, so it cannot fit on both sides; the left edge wins and the
    // start of the text stays readable.
    EXPECT_FLOAT_EQ (label (true, 100.0f, 60.0f, "a label far wider than the little layer it is shown on").getX(), 0.0f);

    RepaintSpy spy (layer);
    // An empty text has no label to repaint, which leaves the area around the marker.
    layer.setReadout ({ true, true, 100.0f, 60.0f, juce::Colours::white, "" });
    EXPECT_EQ (spy.area(), juce::Rectangle<int> (90, 50, 20, 20)) << "the marker alone, grown by 2 px";
    spy.reset();
    layer.setReadout ({ true, true, 100.0f, 60.0f, juce::Colours::white, "" });
    EXPECT_EQ (spy.count(), 0) << "an equal readout repaints nothing";
}
}
