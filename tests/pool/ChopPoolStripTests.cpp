/*
 * Drives the pool strip with the test in the engine's place: tests write a saved-chop pool into
 * the session or a voice into the engine frame, advance the editor's ticks, then read the tiles,
 * the hint and the requests that come out. A pool change makes the strip build new tiles, so a
 * tile reference lasts only until the next rebuild and has to be fetched again. Held, hovered,
 * marked and armed states are set on the strip, which passes them to its tiles. A second fixture
 * puts a performance page strip over the same pool; the choice of playhead voice is also tested
 * alone.
 */
#include "ui/pool/ChopPoolStrip.h"
#include "ui/pool/PoolTilePlayhead.h"

#include "ui/widgets/UiPalette.h"

#include "support/RepaintSpy.h"
#include "support/ReviewSheet.h"
#include "support/ViewContextRig.h"
#include "support/ViewEvents.h"
#include "support/ViewImages.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// Counts from zero. The track's own page is track + 1, because page 0 is the performance page.
constexpr int track = 1;

struct StripFixture : ::testing::Test
{
    StripFixture()
    {
        std::vector<WaveformPeak> peaks;

        // Ten bursts of 140 peaks, each falling from 0.95 to about 0.1, so the tiles have a shape
        // to draw. The upper side is a tenth smaller than the lower.
        for (int i = 0; i < 1400; ++i)
        {
            const auto level = 0.1f + 0.85f * std::exp (-(float) (i % 140) / 20.0f);
            peaks.push_back ({ -level, level * 0.9f });
        }

        rig.peaks.set (track, peaks, 48000 * 8);
        rig.session->activePage = track + 1;
        // The strip notices new audio by a change in this number; the rebuild test raises it by
        // one to stand for a new recording.
        rig.engineFrame.audioGeneration[track] = 1;
        window.setBounds (0, 0, 1444, 113);
        window.addAndMakeVisible (strip);
        strip.setBounds (0, 0, 1444, 113);
        window.setVisible (true);
        // Keeps each change in order, so tests can check how often the strip reported as well as
        // what it reported last.
        strip.onHeldChopChanged = [this] (int t, int index) { held.emplace_back (t, index); };
    }

    // Gives the track a pool of chops named Chop 1, Chop 2, ... over the given spans (percent).
    void setPool (const std::vector<std::pair<double, double>>& spans)
    {
        Model::SavedChops pool;
        pool.count = (int) spans.size();

        // Names count from 1 while indices count from 0: the tile at index 2 shows "Chop 3". The
        // tests go up to 20 spans, the count at which the pool is full.
        for (size_t i = 0; i < spans.size(); ++i)
        {
            pool.chops[i].startPercent = spans[i].first;
            pool.chops[i].endPercent = spans[i].second;
            pool.chops[i].setName (("Chop " + juce::String ((int) i + 1)).toRawUTF8());
        }

        // Storing counts as a pool edit even when the spans are the same as before, and the
        // rebuild test relies on that.
        rig.session->getTrack (track).savedChops.store (pool);
    }

    void evenPool (int count)
    {
        std::vector<std::pair<double, double>> spans;

        // Each chop covers 3 % with a gap of 1 %, so even 20 of them end at 79 %, within the
        // sample.
        for (int i = 0; i < count; ++i)
            spans.emplace_back (i * 4.0, i * 4.0 + 3.0);

        setPool (spans);
    }

    // Two ticks of the editor: the strip, at 30 Hz, refreshes once.
    void advance()
    {
        // Published before the ticks, so that the refresh they bring sees what the test has just
        // written.
        rig.publish();
        rig.tick.tick();
        rig.tick.tick();
    }

    std::vector<EngineRequest> takeRequests()
    {
        // Serving also empties the queue: a second call returns only what was sent since the
        // first. Tests use this to separate a press from the release that follows.
        std::vector<EngineRequest> out;
        rig.requests->serve ([&] (const EngineRequest& r) { out.push_back (r); });
        return out;
    }

    // The order matters: the strip is built from the rig's context, so the rig comes first and
    // outlives it. The window is declared before the strip as well, so the child goes before its
    // parent.
    ViewContextRig rig;
    juce::Component window;
    ChopPoolStrip strip { rig.context, track, false };
    std::vector<std::pair<int, int>> held;
};

// Flattens a menu into one line to compare: items are joined by "|", a separator is "-", and a
// disabled, ticked item reads like "Hold (force held) [off] [x]".
juce::String menuItems (const juce::PopupMenu& menu)
{
    juce::StringArray items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.add (item.isSeparator ? juce::String ("-")
                                    : item.text + (item.isEnabled ? "" : " [off]") + (item.isTicked ? " [x]" : ""));
    }

    return items.joinIntoString ("|");
}
}

TEST_F (StripFixture, OneTilePerSavedChopThenTheSaveTileAllNamedAndPlaced)
{
    setPool ({ { 0.0, 10.0 }, { 10.0, 12.0 }, { 50.0, 80.0 } });
    advance();

    ASSERT_EQ (strip.getNumTiles(), 3);
    ASSERT_NE (strip.getSaveTile(), nullptr);
    EXPECT_EQ (strip.getSaveTile()->getComponentID(), "saveChopTile1");
    EXPECT_EQ (strip.getSaveTile()->numberText, "Save a chop");

    // The expected places come from the layout function, given the same spans and width and room
    // for a save tile. The test therefore checks that the strip follows the layout, not the
    // layout's own numbers.
    const auto layout = PoolStripLayout::compute ({ { 0.0, 10.0 }, { 10.0, 12.0 }, { 50.0, 80.0 } }, 1444, 0.0f, true);

    for (int i = 0; i < 3; ++i)
    {
        const auto& tile = *strip.getTile (i);
        EXPECT_EQ (tile.getComponentID(), "chopPoolTile1_" + juce::String (i));
        EXPECT_EQ (tile.numberText, juce::String (i + 1));
        EXPECT_EQ (tile.chopName, "Chop " + juce::String (i + 1));
        EXPECT_EQ (tile.getBounds(), juce::Rectangle<int> (layout.tiles[(size_t) i].x, 0, layout.tiles[(size_t) i].width, 113));
        EXPECT_EQ ((int) tile.peaks.size(), layout.tiles[(size_t) i].columns);
    }

    EXPECT_EQ (strip.getSaveTile()->getX(), layout.saveTileX);
}

// 19 chops still leave room for the save tile; the 20th takes it away and turns Duplicate off.
TEST_F (StripFixture, AFullPoolHasNoSaveTileAndCannotDuplicate)
{
    struct Row { int count; bool saveTile; bool canDuplicate; };

    // The rows run on one strip, so going from 19 to 20 also checks that a save tile already shown
    // is taken away.
    for (const auto& row : { Row { 0, true, true }, Row { 19, true, true }, Row { 20, false, false } })
    {
        evenPool (row.count);
        advance();
        EXPECT_EQ (strip.getNumTiles(), row.count);
        EXPECT_EQ (strip.getSaveTile() != nullptr, row.saveTile) << row.count;

        // An empty pool has no tile to ask.
        if (row.count > 0)
        {
            EXPECT_EQ (strip.getTile (0)->canDuplicate, row.canDuplicate) << row.count;
        }
    }

    evenPool (0);
    advance();
    EXPECT_EQ (strip.getSaveTile()->getX(), (1444 - 92) / 2) << "an empty pool shows the save tile alone, centred";
}

// Tiles are rebuilt for a pool edit, new audio or a new size, never for a tick that changes nothing.
TEST_F (StripFixture, RebuildsOnlyWhenThePoolTheAudioOrTheSizeChanged)
{
    setPool ({ { 0.0, 10.0 }, { 20.0, 30.0 } });
    advance();

    struct Row { const char* name; std::function<void()> change; bool rebuilds; };
    // The rows build on each other: each change stays in place for the next. The pool edit stores
    // the very spans already there, so the store itself is what must cause the rebuild. A playing
    // voice moves the playhead only and must not read the peaks again.
    const Row rows[] = {
        { "nothing", [] {}, false },
        { "a voice plays", [this] { rig.engineFrame.voices[0] = { (std::int8_t) track, true, 0, -1, 5.0f, 0.0f, 10.0f }; }, false },
        { "pool edit", [this] { setPool ({ { 0.0, 10.0 }, { 20.0, 30.0 } }); }, true },
        { "new audio", [this] { ++rig.engineFrame.audioGeneration[track]; }, true },
        { "resized", [this] { strip.setSize (1000, 113); }, true },
        { "length scale", [this] { strip.setLengthScale (2000.0f); }, true },
        { "number offset", [this] { strip.setNumberOffset (4); }, true },
        { "edge-drag preview", [this] { strip.setEdgeDragPreview (10.0f, 12.0f); }, true },
    };

    for (const auto& row : rows)
    {
        // A rebuild has to read the peaks for its tiles, so the count of range reads shows whether
        // one took place.
        const auto calls = rig.peaks.rangeCalls;
        row.change();
        advance();
        EXPECT_EQ (rig.peaks.rangeCalls > calls, row.rebuilds) << row.name;
    }
}

TEST_F (StripFixture, RebuildsWaitWhileATrackIsDuplicatedOrCleared)
{
    setPool ({ { 0.0, 10.0 } });
    advance();
    rig.status->jobs.trackClearRunning = true;
    // Stored while the clear is running: the strip keeps its one old tile, and the edit must not
    // be lost, since the second tile appears on the first refresh after the job ends.
    setPool ({ { 0.0, 10.0 }, { 20.0, 30.0 } });
    advance();
    EXPECT_EQ (strip.getNumTiles(), 1);
    rig.status->jobs.trackClearRunning = false;
    advance();
    EXPECT_EQ (strip.getNumTiles(), 2);
}

// A chop and the neighbour that ends where it starts both follow the dragged edge.
TEST_F (StripFixture, AnEdgeDragPreviewMovesEveryChopOnThatEdge)
{
    setPool ({ { 0.0, 10.0 }, { 10.0, 20.0 }, { 40.0, 50.0 } });
    advance();
    const auto before = strip.getTile (2)->getWidth();

    // The edge at 10 % is shown at 5 %: the first chop becomes 0..5 % and the second 5..20 %. The
    // pool itself is not edited, which is why clearing the preview brings the old widths back.
    strip.setEdgeDragPreview (10.0f, 5.0f);
    advance();
    EXPECT_EQ (strip.getTile (0)->getWidth(), 80) << "0..5 % is 72 px: the minimum";
    // At 1444 px, 15 % would be 217 px and 10 % would be 144 px, yet both are expected as 140.
    // This width therefore stays the same after the preview, while the first tile goes from 80
    // back to 140.
    EXPECT_EQ (strip.getTile (1)->getWidth(), 140) << "5..20 %";
    EXPECT_EQ (strip.getTile (2)->getWidth(), before);

    strip.clearEdgeDragPreview();
    advance();
    EXPECT_EQ (strip.getTile (1)->getWidth(), 140);
    EXPECT_EQ (strip.getTile (0)->getWidth(), 140);
}

// The eight voice slots: the voice that has played least of the tile's chop wins; the track voice
// counts only when no slot plays it.
TEST (PoolTilePlayheadTest, TheVoiceThatHasPlayedLeastWins)
{
    using Voice = EngineStatusFrame::Voice;
    const Voice free {};
    // The saved chop runs from 20 to 40 %, so the expected fraction is (position - 20) / 20: a
    // voice at 25 % gives 0.25.
    const auto saved = [] (int t, int index, float position) { return Voice { (std::int8_t) t, true, (std::int16_t) index, -1, position, 20.0f, 40.0f }; };

    struct Row
    {
        const char* name;
        std::array<Voice, 8> voices;
        bool trackVoice;
        bool reversed;
        bool visible;
        float fraction;
    };

    // Reversal changes which voice wins, not how the fraction is measured. Of voices at 35 and 22
    // %, the one at 35 has played least when running backwards from 40, and it is still drawn at
    // 0.75. A position of -1 shows no playhead, while 60 % gives 2.0 and is clamped to 1.0.
    const Row rows[] = {
        { "nothing plays", { free, free, free, free, free, free, free, free }, false, false, false, 0.0f },
        { "one voice in slot 5", { free, free, free, free, free, saved (1, 3, 25.0f), free, free }, false, false, true, 0.25f },
        { "two voices: the later start wins", { saved (1, 3, 35.0f), free, free, free, free, free, free, saved (1, 3, 22.0f) }, false, false, true, 0.1f },
        { "reversed: the one nearest the end wins", { saved (1, 3, 35.0f), saved (1, 3, 22.0f), free, free, free, free, free, free }, false, true, true, 0.75f },
        { "a tie: the earlier slot", { free, saved (1, 3, 30.0f), saved (1, 3, 30.0f), free, free, free, free, free }, false, false, true, 0.5f },
        { "another track", { saved (2, 3, 30.0f), free, free, free, free, free, free, free }, false, false, false, 0.0f },
        { "another saved chop", { saved (1, 4, 30.0f), free, free, free, free, free, free, free }, false, false, false, 0.0f },
        { "a plain chop", { Voice { 1, false, 3, 3, 30.0f, 20.0f, 40.0f }, free, free, free, free, free, free, free }, false, false, false, 0.0f },
        { "no position yet", { saved (1, 3, -1.0f), free, free, free, free, free, free, free }, false, false, false, 0.0f },
        { "past the end clamps", { saved (1, 3, 60.0f), free, free, free, free, free, free, free }, false, false, true, 1.0f },
        { "the track voice", { free, free, free, free, free, free, free, free }, true, false, true, 0.75f },
        { "a slot before the track voice", { saved (1, 3, 25.0f), free, free, free, free, free, free, free }, true, false, true, 0.25f },
    };

    for (const auto& row : rows)
    {
        EngineStatusFrame frame;
        frame.voices = row.voices;
        // The track voice is on this very chop at 35 % in every row, so the row's flag alone
        // decides whether it may count. Where it does, the fraction is 0.75; a slot at 25 % takes
        // its place with 0.25.
        frame.lastTriggered = { 1, true, 3, -1, 20.0f, 40.0f };
        frame.activeTrackPlayheadPercent = 35.0f;

        const auto playhead = PoolTilePlayhead::choose (frame, row.trackVoice, 1, 3, 20.0f, 40.0f, row.reversed);
        EXPECT_EQ (playhead.visible, row.visible) << row.name;

        // The fraction in the hidden rows is only a filler, so it is compared just where a
        // playhead shows.
        if (row.visible)
        {
            EXPECT_NEAR (playhead.fraction, row.fraction, 1.0e-5f) << row.name;
        }
    }
}

// Through the strip: a playing voice moves one tile's playhead and repaints only its columns; the
// other tiles repaint nothing; the voice's end repaints the tile whole.
TEST_F (StripFixture, APlayingVoiceRepaintsOnlyItsTilesColumns)
{
    setPool ({ { 0.0, 20.0 }, { 40.0, 60.0 } });
    advance();
    // These references stay good through the whole test because a moving voice does not rebuild
    // the tiles.
    auto& tile = *strip.getTile (1);
    auto& other = *strip.getTile (0);

    // The playhead is already showing before the spies start, so its first appearance is not
    // counted in the steps below.
    rig.engineFrame.voices[6] = { (std::int8_t) track, true, 1, -1, 40.0f, 40.0f, 60.0f };
    advance();
    ASSERT_TRUE (tile.playheadVisible);

    RepaintSpy tileSpy (tile), otherSpy (other);

    // Each step is 1 % of the sample, a twentieth of this chop. The dirty area must hold the old
    // and the new playhead column, and 20 px is the limit for both together.
    for (float position = 41.0f; position < 59.0f; position += 1.0f)
    {
        rig.engineFrame.voices[6].positionPercent = position;
        advance();
        EXPECT_NEAR (tile.playheadFraction, (position - 40.0f) / 20.0f, 1.0e-5f);
        EXPECT_TRUE (tile.geometry().playArea.contains (tileSpy.area())) << position;
        EXPECT_LE (tileSpy.area().getWidth(), 20) << position;
        // Without the reset the areas of all steps would add up, and the width check would fail.
        // It also leaves the spy empty for the check on the voice's end.
        tileSpy.reset();
    }

    EXPECT_EQ (otherSpy.count(), 0);

    rig.engineFrame.voices[6] = {};
    advance();
    EXPECT_FALSE (tile.playheadVisible);
    EXPECT_EQ (tileSpy.area(), tile.getLocalBounds());
}

// A press plays the chop and holds it; the release follows the button; shrinking the pool below
// the held chop lets it go.
TEST_F (StripFixture, APressPlaysAndHoldsTheChopAndItsReleaseFollows)
{
    setPool ({ { 0.0, 10.0 }, { 20.0, 30.0 }, { 40.0, 50.0 } });
    advance();

    auto& tile = *strip.getTile (2);
    ViewEvents::click (tile, tile.geometry().playArea.getCentre().toFloat());

    const auto requests = takeRequests();
    // One click is a press and a release: a trigger and then its release, both for index 2. The
    // hold is a separate state that outlasts the button, so the chop is still held afterwards.
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[0].kind, EngineRequest::Kind::triggerSavedChop);
    EXPECT_EQ (requests[1].kind, EngineRequest::Kind::releaseSavedChop);

    for (const auto& request : requests)
    {
        EXPECT_EQ (request.track, track);
        EXPECT_EQ (request.index, 2);
    }

    EXPECT_EQ (strip.getHeldChop(), 2);
    EXPECT_TRUE (tile.isHeld);
    ASSERT_EQ (held.size(), 1u);
    EXPECT_EQ (held.back(), std::make_pair (track, 2));

    // Index 2 no longer exists in a pool of one, so the hold drops to -1 and the owner is told.
    setPool ({ { 0.0, 10.0 } });
    advance();
    EXPECT_EQ (strip.getHeldChop(), -1);
    EXPECT_EQ (held.back(), std::make_pair (track, -1));

    // A click on the strip's background lets the held chop go too.
    strip.setHeldChop (0);
    ViewEvents::click (strip, { 2.0f, 50.0f });
    EXPECT_EQ (strip.getHeldChop(), -1);
}

// A rebuild (an undo, an import, a delete) takes the pressed tile away: its chop is released then.
TEST_F (StripFixture, ARebuildReleasesThePressedTile)
{
    setPool ({ { 0.0, 10.0 }, { 20.0, 30.0 } });
    advance();

    auto& tile = *strip.getTile (1);
    // The button goes down and never comes up, so the release further on can come only from the
    // rebuild. Taking the trigger out of the queue here leaves that release alone in it.
    tile.mouseDown (ViewEvents::mouse (tile, tile.geometry().playArea.getCentre().toFloat()));
    ASSERT_EQ (takeRequests().size(), 1u) << "the trigger";

    rig.commands.pool.deleteSavedChop (track, 0);
    advance();

    const auto requests = takeRequests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].kind, EngineRequest::Kind::releaseSavedChop);
    // Deleting chop 0 moves the pressed chop to index 0, but the release must carry the index its
    // trigger was sent with.
    EXPECT_EQ (requests[0].index, 1);
}

TEST_F (StripFixture, HeldHoveredAndMarkedChopsSurviveARebuild)
{
    setPool ({ { 0.0, 10.0 }, { 20.0, 30.0 }, { 40.0, 50.0 } });
    advance();
    strip.setHeldChop (1);
    strip.setHoveredChop (2);
    strip.setMarkedChop (0);

    // Only the last chop's end changes, so each index still means the same chop. The new tiles
    // must get their states from the strip, since the old tiles that showed them are gone.
    setPool ({ { 0.0, 10.0 }, { 20.0, 30.0 }, { 40.0, 55.0 } });
    advance();
    EXPECT_TRUE (strip.getTile (1)->isHeld);
    EXPECT_TRUE (strip.getTile (2)->isHoveredExternally);
    EXPECT_TRUE (strip.getTile (0)->isMarked);
    EXPECT_FALSE (strip.getTile (0)->isHeld);
}

// The save tile explains itself, arms through its owner and, armed, dims the chop tiles.
TEST_F (StripFixture, TheSaveTileArmsThePoolSaveMode)
{
    setPool ({ { 0.0, 10.0 }, { 20.0, 30.0 } });
    advance();
    int clicks = 0;
    // The click only tells the owner. The strip does not arm itself, so the test calls
    // setSaveModeArmed() in the owner's place.
    strip.onSaveTileClicked = [&clicks] (int t) { EXPECT_EQ (t, track); ++clicks; };

    auto& saveTile = *strip.getSaveTile();
    ViewEvents::enter (saveTile, { 40.0f, 50.0f });
    EXPECT_EQ (rig.hint.get(), "Save a chop: click here, then click a chop on the waveform to save it");
    ViewEvents::click (saveTile, { 40.0f, 50.0f });
    EXPECT_EQ (clicks, 1);

    strip.setSaveModeArmed (true);
    EXPECT_TRUE (saveTile.isSaveArmed);
    ViewEvents::exit (saveTile);
    EXPECT_TRUE (rig.hint.get().isNotEmpty()) << "the armed mode keeps its hint";

    for (int i = 0; i < 2; ++i)
    {
        EXPECT_TRUE (strip.getTile (i)->isDisabled);
        // A JUCE component keeps its alpha in 8 bits: 0.35 is stored as 89 of 255 and reads back
        // as 0.349, hence the tolerance. Full alpha comes back exactly.
        EXPECT_NEAR (strip.getTile (i)->getAlpha(), 0.35f, 0.005f);
    }

    // Rebuilt tiles come dimmed too.
    setPool ({ { 0.0, 10.0 } });
    advance();
    EXPECT_TRUE (strip.getTile (0)->isDisabled);

    strip.setSaveModeArmed (false);
    EXPECT_FALSE (strip.getTile (0)->isDisabled);
    EXPECT_FLOAT_EQ (strip.getTile (0)->getAlpha(), 1.0f);
    // The pool edit above rebuilt the strip, so the save tile is fetched again rather than used
    // through the earlier reference. With the mode off, leaving the tile clears the hint.
    ViewEvents::exit (*strip.getSaveTile());
    EXPECT_TRUE (rig.hint.get().isEmpty());
}

TEST_F (StripFixture, HoverTextsSumTheTracksAndTheChopsOffsets)
{
    setPool ({ { 0.0, 10.0 } });
    auto& record = rig.session->getTrack (track);
    // Edits a copy and stores it back whole, because the strip follows what is stored.
    auto pool = record.savedChops.get();
    pool.chops[0].setName ("Kick");
    record.savedChops.store (pool);

    struct Row { const char* name; float trackSpeed, trackPitch, trackTempo, speed, pitch, tempo; int mode; bool reversed; bool blocked; int index; const char* text; };
    // Speed also shifts the pitch. In the ADVANCE row the speed is 1 + 5 = 6, the pitch total is 6
    // - 3 + 0 = 3 and the tempo is 2.5 - 4 = -1.5. In SIMPLE the chop's speed of 5 is left out, so
    // the track's 1 gives both the speed and the pitch total. Index 3 lies outside a pool of one
    // and gets the general text.
    const Row rows[] = {
        { "plain", 0, 0, 0, 0, 2, 0, 0, false, false, 0, "Kick: pitch +2.0 st total, speed +0.0 st, tempo adj +0.0 BPM. Click to preview, right-click for options" },
        { "SIMPLE ignores its speed", 1, 0, 0, 5, 0, 0, 0, false, false, 0, "Kick: pitch +1.0 st total, speed +1.0 st, tempo adj +0.0 BPM. Click to preview, right-click for options" },
        { "ADVANCE adds its speed", 1, -3, 2.5f, 5, 0, -4, 1, true, false, 0, "Kick: pitch +3.0 st total, speed +6.0 st, tempo adj -1.5 BPM, plays reversed. Click to preview, right-click for options" },
        { "blocked", 0, 0, 0, 0, 0, 0, 0, false, true, 0, "Kick. Playback Synced To DAW is on, so only your DAW plays this page: clicks and computer keys play nothing. Turn Playback Synced To DAW off to play samples freely." },
        { "outside the pool", 0, 0, 0, 0, 0, 0, 0, false, false, 3, "Click to preview this saved chop; right-click for options" },
    };

    for (const auto& row : rows)
    {
        record.speed.speedSemitone = row.trackSpeed;
        record.pitch.pitchSemitone = row.trackPitch;
        record.tempo.bpmPlusMinus = row.trackTempo;
        auto edited = record.savedChops.get();
        edited.chops[0].speedSemitoneOffset = row.speed;
        edited.chops[0].pitchSemitoneOffset = row.pitch;
        edited.chops[0].bpmPlusMinusOffset = row.tempo;
        edited.chops[0].playbackMode = row.mode;
        edited.chops[0].isReversed = row.reversed;
        record.savedChops.store (edited);

        // The text is worked out from the session directly, so the rows need no tick and no tile.
        EXPECT_EQ (ChopPoolStrip::tileHoverText (*rig.session, track, row.index, row.blocked), row.text) << row.name;
    }

    // Through the tile: the hint, then the owner hears of it; leaving clears the hint.
    advance();
    std::vector<std::tuple<int, int, bool>> hovers;
    strip.onTileHoverChanged = [&hovers] (int t, int index, bool entered) { hovers.emplace_back (t, index, entered); };
    ViewEvents::enter (*strip.getTile (0), { 40.0f, 50.0f });
    EXPECT_TRUE (rig.hint.get().startsWith ("Kick"));
    ViewEvents::exit (*strip.getTile (0));
    EXPECT_TRUE (rig.hint.get().isEmpty());
    ASSERT_EQ (hovers.size(), 2u);
    EXPECT_EQ (hovers[0], std::make_tuple (track, 0, true));
    EXPECT_EQ (hovers[1], std::make_tuple (track, 0, false));
}

namespace
{
// A performance page strip over the same pool.
struct PerformanceStripFixture : StripFixture
{
    PerformanceStripFixture()
    {
        // The base fixture has already put its track page strip in the window. It is taken out so
        // that the performance strip has the place to itself.
        window.removeChildComponent (&strip);
        window.addAndMakeVisible (performance);
        performance.setBounds (0, 0, 1444, 113);
        setPool ({ { 0.0, 10.0 }, { 20.0, 30.0 } });
        advance();
    }

    ChopPoolStrip performance { rig.context, track, true };
};
}

// On the performance page inside a host that drives playback, a click plays nothing but still
// holds the chop, and its release is still sent; elsewhere it plays.
TEST_F (PerformanceStripFixture, APlaybackSyncedHostBlocksTheTilesClicks)
{
    struct Row { const char* name; int page; bool standalone, syncedToDaw; bool plays; };
    // The click is silent only when all three hold: page 0, a host and sync on. Each of the other
    // rows changes one of them or more, and the chop plays.
    const Row rows[] = {
        { "performance page, host, synced", 0, false, true, false },
        { "performance page, host, free", 0, false, false, true },
        { "performance page, standalone, synced", 0, true, true, true },
        { "track page, host, synced", 2, false, true, true },
    };

    for (const auto& row : rows)
    {
        rig.session->activePage = row.page;
        rig.commandHost.standalone = row.standalone;
        rig.status->isStandalone = row.standalone;
        rig.session->performancePlayWithDaw.isEnabled = row.syncedToDaw;
        // Lets go of the chop held by the row before, so that a held index of 1 comes from this
        // row's click.
        performance.setHeldChop (-1);

        ViewEvents::click (*performance.getTile (1), { 40.0f, 108.0f });
        const auto requests = takeRequests();
        const auto triggers = std::count_if (requests.begin(), requests.end(), [] (const auto& r) { return r.kind == EngineRequest::Kind::triggerSavedChop; });
        EXPECT_EQ (triggers, row.plays ? 1 : 0) << row.name;
        EXPECT_EQ (performance.getHeldChop(), 1) << row.name;
        // back() on an empty vector is undefined, so the test stops here if the click sent
        // nothing.
        ASSERT_FALSE (requests.empty()) << row.name;
        EXPECT_EQ (requests.back().kind, EngineRequest::Kind::releaseSavedChop) << row.name << ": the release is still sent";
    }

    const auto pointing = juce::MouseCursor (juce::MouseCursor::PointingHandCursor);
    EXPECT_EQ (performance.getTile (0)->getMouseCursor(), pointing);
    // Blocking takes effect at once, with no tick: the cursor changes and the hint gives the
    // reason. Unblocking must bring the pointing hand back.
    performance.setBlocked (true);
    EXPECT_NE (performance.getTile (0)->getMouseCursor(), pointing);
    ViewEvents::enter (*performance.getTile (0), { 40.0f, 50.0f });
    EXPECT_TRUE (rig.hint.get().contains ("Playback Synced To DAW is on")) << rig.hint.get();
    performance.setBlocked (false);
    EXPECT_EQ (performance.getTile (0)->getMouseCursor(), pointing);
}

TEST_F (PerformanceStripFixture, TilesAreNamedForTheirPageAndHaveNoSaveTile)
{
    EXPECT_EQ (performance.getSaveTile(), nullptr);
    EXPECT_EQ (performance.getTile (1)->getComponentID(), "performanceTile1_1");

    performance.setNumberOffset (3);
    performance.setReelMode (true);
    advance();
    EXPECT_EQ (performance.getTile (1)->getComponentID(), "reelTile1_1");
    // The number is the index plus one plus the offset: 1 + 1 + 3 = 5. The component's name keeps
    // the plain index, so the offset does not change it.
    EXPECT_EQ (performance.getTile (1)->numberText, "5");
    EXPECT_FALSE (performance.getTile (1)->showsMenu);
    EXPECT_TRUE (performance.getTile (1)->isReelTile);
}

// The performance items: their texts, enabled and ticked states for each trigger mode, force hold
// and track overlap; their ids never collide with the tile's own.
TEST_F (PerformanceStripFixture, PerformanceMenuItemsFollowTheTracksModes)
{
    struct Row { const char* name; int mode; bool forceHold, overlap, chopHold, chopLoop; const char* items; };
    // A tick shows what is in force, not the chop's own setting: under GATE or force hold the
    // chop's hold flag is false, yet Hold is ticked and disabled. The label gives the reason an
    // item is off, so the texts belong to the rule. "Go to saved chop" stays off until an owner
    // sets its callback.
    const Row rows[] = {
        { "SHOT", Model::TrackTriggerMode::shot, false, true, false, false,
          "Go to saved chop [off]|-|Reverse|Hold (needs HYBRID mode) [off]|Loop (needs GATE or HYBRID mode) [off]|Self Overlap|-|Type Speed Offset...|Type Pitch Offset...|Type Tempo Adjustment...|-|Duplicate|Delete from pool" },
        { "HYBRID, chop held and looped", Model::TrackTriggerMode::hybrid, false, true, true, true,
          "Go to saved chop [off]|-|Reverse|Hold [x]|Loop [x]|Self Overlap|-|Type Speed Offset...|Type Pitch Offset...|Type Tempo Adjustment...|-|Duplicate|Delete from pool" },
        { "HYBRID, track overlap off", Model::TrackTriggerMode::hybrid, false, false, false, false,
          "Go to saved chop [off]|-|Reverse|Hold|Loop|Self Overlap (track's overlap is disabled) [off]|-|Type Speed Offset...|Type Pitch Offset...|Type Tempo Adjustment...|-|Duplicate|Delete from pool" },
        { "GATE", Model::TrackTriggerMode::gate, false, true, false, false,
          "Go to saved chop [off]|-|Reverse|Hold (track's MIDI HOLD is on) [off] [x]|Loop|Self Overlap (track's MIDI HOLD is on) [off]|-|Type Speed Offset...|Type Pitch Offset...|Type Tempo Adjustment...|-|Duplicate|Delete from pool" },
        { "force hold", Model::TrackTriggerMode::hybrid, true, true, false, false,
          "Go to saved chop [off]|-|Reverse|Hold (force held) [off] [x]|Loop|Self Overlap (force hold ignores) [off]|-|Type Speed Offset...|Type Pitch Offset...|Type Tempo Adjustment...|-|Duplicate|Delete from pool" },
    };

    auto& record = rig.session->getTrack (track);

    for (const auto& row : rows)
    {
        record.triggerMode.mode = row.mode;
        record.polyphony.isPolyphonic = row.overlap;
        rig.session->performanceForceMidiHold.isEnabled = row.forceHold;
        auto pool = record.savedChops.get();
        pool.chops[1].holdToSustain = row.chopHold;
        pool.chops[1].shouldLoop = row.chopLoop;
        record.savedChops.store (pool);

        // The menu is built from the session as it is at this moment, so the edits above need no
        // tick first.
        const auto menu = performance.getTile (1)->buildMenu();
        EXPECT_EQ (menuItems (menu), row.items) << row.name;

        std::set<int> ids;

        // Separators are left out because they have no id of their own and would count as
        // duplicates.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSeparator)
            {
                EXPECT_TRUE (ids.insert (it.getItem().itemID).second) << row.name << ": id " << it.getItem().itemID;
            }
    }

    performance.onGoToSavedChop = [] (int, int) {};
    EXPECT_TRUE (menuItems (performance.getTile (1)->buildMenu()).startsWith ("Go to saved chop|"));

    // An item's action edits through the commands: Reverse is one undo step.
    rig.session->performanceForceMidiHold.isEnabled = false;
    const auto menu = performance.getTile (1)->buildMenu();

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().itemID == ChopPoolStrip::reverseItem)
            it.getItem().action();

    EXPECT_TRUE (record.savedChops.get().chops[1].isReversed);
    EXPECT_TRUE (rig.undo.canUndo());
}

// The strips as a producer sees them, at 100 % and 200 %: build/review/pool-strips.png.
TEST_F (StripFixture, ReviewSheet)
{
    ReviewSheet sheet ("pool-strips");

    setPool ({ { 2.0, 9.0 }, { 9.0, 10.0 }, { 20.0, 35.0 }, { 40.0, 41.5 }, { 60.0, 90.0 } });
    auto& record = rig.session->getTrack (track);
    auto pool = record.savedChops.get();
    pool.chops[2].setName ("A name far too long for its tile");
    pool.chops[3].isReversed = true;
    record.savedChops.store (pool);
    // Resized before the tick, so that the first picture already shows the tiles laid out for 720
    // px.
    strip.setSize (720, 113);
    advance();
    sheet.add ("five chops, nothing held", strip);

    // Indices count from 0 and the sheet's captions from 1: index 2 is "held 3". Chop 1 is hovered
    // through the strip, while chop 5 gets the flags of a pointer over its play area set by hand.
    strip.setHeldChop (2);
    strip.setHoveredChop (0);
    strip.getTile (4)->isHovered = true;
    strip.getTile (4)->pointerInPlayArea = true;
    // Voices alone cause no rebuild, so the flags just set on the fifth tile survive the tick. The
    // voice on index 3 plays the reversed chop.
    rig.engineFrame.voices[0] = { (std::int8_t) track, true, 3, -1, 40.7f, 40.0f, 41.5f };
    rig.engineFrame.voices[1] = { (std::int8_t) track, true, 2, -1, 27.0f, 20.0f, 35.0f };
    advance();
    sheet.add ("held 3, hovered 1 and 5, playing 3 and 4 (reversed)", strip);

    // Arming dims the tiles at once, so this picture needs no tick.
    strip.setSaveModeArmed (true);
    sheet.add ("save mode armed", strip);
    strip.setSaveModeArmed (false);

    evenPool (20);
    strip.setSize (1444, 113);
    advance();
    sheet.add ("twenty chops, tight", strip);

    evenPool (0);
    strip.setSize (720, 113);
    advance();
    sheet.add ("empty pool", strip);

    // The only check is that the sheet was written; how the strips look is left to a person's eye.
    EXPECT_TRUE (sheet.write().existsAsFile());
}

// A track-page tile's menu asks for the windows that take an exact speed, pitch or tempo offset of
// its chop: each item names the chop, then raises its window's request.
TEST_F (StripFixture, TheTileMenuAsksForTheChopsValueWindows)
{
    setPool ({ { 0.0, 10.0 }, { 10.0, 20.0 } });
    advance();
    EXPECT_EQ (menuItems (strip.getTile (1)->buildMenu()),
               "Type Speed Offset...|Type Pitch Offset...|Type Tempo Adjustment...|-|Duplicate|Delete from pool");

    auto& dialogs = rig.status->dialogs;
    // The flag is held by reference because an atomic cannot be copied, and so that the row reads
    // the value after the action has run.
    struct Row { int item; std::atomic<bool>& flag; const char* name; };
    const Row rows[] = {
        { ChopPoolStrip::exactSpeedItem, dialogs.chopSpeed, "speed" },
        { ChopPoolStrip::exactPitchItem, dialogs.chopPitch, "pitch" },
        { ChopPoolStrip::exactTempoItem, dialogs.chopTempoAdjust, "tempo" },
    };

    for (const auto& row : rows)
    {
        // Clears the request of the row before, so that the sum below counts this row's window
        // alone.
        dialogs.reset();
        const auto menu = strip.getTile (1)->buildMenu();

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == row.item)
                it.getItem().action();

        EXPECT_TRUE (row.flag.load()) << row.name;
        EXPECT_EQ (dialogs.chopTrack.load(), track) << row.name;
        EXPECT_EQ (dialogs.chopIndex.load(), 1) << row.name;
        // Each flag adds 0 or 1, so a sum of 1 together with the row's own flag means that no
        // other window was asked for.
        EXPECT_EQ (dialogs.chopSpeed.load() + dialogs.chopPitch.load() + dialogs.chopTempoAdjust.load(), 1) << row.name << ": one window";
    }
}
