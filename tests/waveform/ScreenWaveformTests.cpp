#include "ScreenWaveformTest.h"

#include "support/ViewEvents.h"
#include "support/ViewImages.h"

#include "ui/header/TrackHeaderSection.h"
#include "ui/keyboard/ChopKeyboardSection.h"
#include "ui/pool/ChopPoolStrip.h"
#include "ui/pool/ChopPoolTile.h"
#include "ui/screen/RealtimeScreen.h"
#include "ui/shell/PluginInterface.h"
#include "ui/topbar/TopBarSection.h"
#include "ui/trackpage/TrackPage.h"
#include "ui/trackpage/TrackPageLinks.h"
#include "ui/waveform/TrackWaveformFeed.h"
#include "ui/waveform/WaveformMinimap.h"
#include "ui/waveform/WaveformComponent.h"

#include <gtest/gtest.h>

#include <cmath>

TEST_F (ScreenWaveformTest, NineWaveformsOnePerTrackAndOnlyTheShownOneVisible)
{
    for (int t = 0; t < 9; ++t)
    {
        auto& waveform = screen->getWaveform (t);
        EXPECT_EQ (waveform.getComponentID(), "waveform" + juce::String (t));
        EXPECT_EQ (waveform.getParentComponent(), &screen->getTrackPage (t));
        EXPECT_EQ (screen->getTrackPage (t).getParentComponent(), screen.get());
        EXPECT_EQ (ViewTick::isShown (waveform), t == 2) << t;
    }

    EXPECT_EQ (screen->getTrackPage (2).getBounds(), screen->getLocalBounds()) << "a page spans the screen";
    EXPECT_EQ (screen->getWaveform (2).getBounds(), juce::Rectangle<int> (15, 127, screen->getWidth() - 76, 137));
}

// A track page owns its track's views and the magnifier; spanning the screen, it takes a
// click only where one of its views lies, so the sections under it keep theirs.
TEST_F (ScreenWaveformTest, APageHoldsItsViewsAndLetsClicksThroughWhereNoneLies)
{
    auto& page = screen->getTrackPage (2);

    for (auto* view : { static_cast<juce::Component*> (&screen->getWaveform (2)), static_cast<juce::Component*> (&screen->getMinimap (2)),
                        static_cast<juce::Component*> (&screen->getPoolStrip (2)) })
        EXPECT_EQ (view->getParentComponent(), &page) << view->getComponentID();

    ASSERT_EQ (page.getNumChildComponents(), 4);
    const auto* magnifier = page.getChildComponent (3);
    EXPECT_EQ (magnifier->getName(), "anchorMagnifier2");
    EXPECT_FALSE (magnifier->isVisible()) << "the magnifier waits hidden";

    // What takes a click at each point: the view named, or (none named) anything but the page.
    struct Row { const char* name; juce::Point<int> at; juce::Component* owner; };
    const Row rows[] = {
        { "the top bar", { 700, 30 }, &screen->getTopBar() },
        { "the track header", { 700, 95 }, &screen->getTrackHeader() },
        { "the waveform", { 700, 200 }, &screen->getWaveform (2) },
        { "the minimap", { 700, 290 }, &screen->getMinimap (2) },
        { "the pool strip", { 700, 400 }, &screen->getPoolStrip (2) },
        { "the chop column beside the waveform", { 1452, 137 }, nullptr },
        { "the backdrop between minimap and strip", { 700, 324 }, nullptr },
    };

    for (const auto& row : rows)
    {
        auto* hit = screen->getComponentAt (row.at);
        ASSERT_NE (hit, nullptr) << row.name;

        if (row.owner != nullptr)
            EXPECT_TRUE (hit == row.owner || row.owner->isParentOf (hit)) << row.name << ": " << hit->getName();
        else
            EXPECT_FALSE (hit == &page || page.isParentOf (hit)) << row.name << ": " << hit->getName();
    }
}

// The shown track's markers, saved chops in their lanes and the frame with its label reach its
// waveform on the tick.
TEST_F (ScreenWaveformTest, TheShownTrackFeedsMarkersBoxesInLanesAndFrames)
{
    const auto& waveform = screen->getWaveform (2);

    // Markers inside saved chops are hidden; the rest stay, the locked one locked.
    std::vector<float> positions;
    for (const auto& m : waveform.getMarkers())
        positions.push_back (m.position);

    EXPECT_EQ (positions, (std::vector<float> { 0.5f, 0.625f, 0.75f, 0.875f }));
    EXPECT_TRUE (waveform.getMarkers()[0].locked);

    struct Row { int lane, laneCount; };
    const Row lanes[] = { { 0, 2 }, { 1, 2 }, { 0, 1 } };
    ASSERT_EQ (waveform.getBoxes().size(), 3u);

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (waveform.getBoxes()[i].lane, lanes[i].lane) << i;
        EXPECT_EQ (waveform.getBoxes()[i].laneCount, lanes[i].laneCount) << i;
    }

    ASSERT_EQ (waveform.getFrames().size(), 1u);
    EXPECT_EQ (waveform.getFrames()[0].label, "1 Bar @ 120 BPM");
    EXPECT_FLOAT_EQ (waveform.getFrames()[0].end, 0.875f);
}

TEST_F (ScreenWaveformTest, FrameLabelsNameLengthAndTempo)
{
    struct Row { int lengthId; float bpm; const char* text; };
    const Row rows[] = {
        { 5, 119.96f, "1 Bar @ 120 BPM" }, { 3, 119.9f, "1 Beat @ 119.9 BPM" }, { 0, 92.5f, "1/16 Note @ 92.5 BPM" },
        { 8, 60.0f, "8 Bars @ 60 BPM" }, { 42, 100.0f, "1 Bar @ 100 BPM" }, { -1, 120.0f, "" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (TrackWaveformFeed::frameLabelText (row.lengthId, row.bpm), juce::String (row.text));
}

// A voice playing saved chop 2 on the track shows its playhead on that box and its progress.
TEST_F (ScreenWaveformTest, APlayingVoiceShowsOnItsBox)
{
    auto& voice = rig.engineFrame.voices[1];
    voice = { 2, true, 1, -1, 28.0f, 20.0f, 40.0f };
    rig.publish();
    rig.tick.tick();

    const auto& heads = screen->getWaveform (2).getVoicePlayheads();
    EXPECT_TRUE (heads[0].active);
    EXPECT_EQ (heads[0].boxIndex, 1);

    voice.track = -1;
    rig.publish();
    rig.tick.tick();
    EXPECT_FALSE (screen->getWaveform (2).getVoicePlayheads()[0].active);
}

// The track page as a producer sees it, at 100 % and 200 %: a PNG of the screen's waveform strip.
TEST_F (ScreenWaveformTest, TrackPagePictures)
{
    rig.engineFrame.voices[0] = { 2, true, 0, -1, 22.0f, 10.0f, 30.0f };
    rig.engineFrame.voices[1] = { 2, false, -1, 5, 58.0f, 50.0f, 62.5f };
    rig.publish();
    rig.tick.tick();

    for (auto scale : { 1.0f, 2.0f })
    {
        const auto image = paintView (*screen, scale);
        const auto file = getReviewFolder().getChildFile ("track-page-" + juce::String ((int) (scale * 100)) + ".png");
        ASSERT_TRUE (writePng (image, file));

        // The waveform's peaks show in its place.
        const auto area = screen->getWaveform (2).getBounds();
        EXPECT_TRUE (imageContainsColour (image, (area.toFloat() * scale).toNearestInt(), juce::Colour (0xffeadfd2), 60));
    }
}

TEST_F (ScreenWaveformTest, NineMinimapsUnderTheirWaveforms)
{
    for (int t = 0; t < 9; ++t)
    {
        auto& minimap = screen->getMinimap (t);
        EXPECT_EQ (minimap.getComponentID(), "waveformMinimap" + juce::String (t));
        EXPECT_EQ (minimap.getParentComponent(), &screen->getTrackPage (t));
        EXPECT_EQ (ViewTick::isShown (minimap), t == 2) << t;
        EXPECT_EQ (minimap.hasAudio(), t == 2) << t;
    }

    EXPECT_EQ (screen->getMinimap (2).getBounds(), juce::Rectangle<int> (15, 272, screen->getWidth() - 76, 40));
    EXPECT_EQ (screen->getMinimap (2).getBoxes().size(), 3u) << "the shown minimap has its waveform's saved chops";
}

// Dragging the minimap's window of track 2 changes only waveform 2, and its range comes back as
// the minimap's window; a change on the waveform (a wheel) reaches the minimap the same way.
TEST_F (ScreenWaveformTest, TheMinimapAndItsWaveformShareOneRange)
{
    auto& minimap = screen->getMinimap (2);
    auto& waveform = screen->getWaveform (2);
    const auto px = [&minimap] (float p) { return 5.0f + p * ((float) minimap.getWidth() - 5.0f); };

    ViewEvents::drag (minimap, { px (1.0f), 20.0f }, { px (0.5f), 20.0f });
    EXPECT_NEAR (waveform.getVisibleEnd(), 0.5f, 1.0e-3f);
    EXPECT_NEAR (minimap.getWindowEnd(), 0.5f, 1.0e-3f);
    EXPECT_FLOAT_EQ (screen->getWaveform (3).getVisibleEnd(), 1.0f);
    EXPECT_FLOAT_EQ (screen->getMinimap (3).getWindowEnd(), 1.0f);

    waveform.mouseWheelMove (ViewEvents::mouse (waveform, { 300.0f, 60.0f }, ViewEvents::noButtons), { 0.0f, 0.1f, false, false, false });
    EXPECT_FLOAT_EQ (minimap.getWindowStart(), waveform.getVisibleStart());
    EXPECT_FLOAT_EQ (minimap.getWindowEnd(), waveform.getVisibleEnd());
    EXPECT_NEAR (waveform.getVisibleEnd() - waveform.getVisibleStart(), 0.4f, 1.0e-3f);
}

// A click on the waveform plays what it hits while the button is held, through engine requests.
TEST_F (ScreenWaveformTest, ClickPlayPostsTriggersAndReleases)
{
    using Kind = EngineRequest::Kind;
    const auto k = [] (Kind kind) { return juce::String ((int) kind) + " "; };
    struct Row { const char* name; float x; const char* hint; juce::StringArray want; };
    const Row rows[] = {
        { "a chop", 777.0f, "", { k (Kind::triggerChop) + "2 1 0.0 0.0", k (Kind::releaseChop) + "0 1 0.0 0.0" } },
        { "a saved chop", 636.0f, "", { k (Kind::triggerSavedChop) + "2 2 0.0 0.0", k (Kind::releaseSavedChop) + "2 2 0.0 0.0" } },
        { "a free gap", 75.0f, "Playing the free gap: 10.00% of the track",
          { k (Kind::triggerGapSpan) + "2 0 0.0 10.0", k (Kind::releaseGapSpan) + "0 0 0.0 0.0" } },
    };

    auto& waveform = screen->getWaveform (2);

    for (const auto& row : rows)
    {
        rig.hint.set ({});
        takeRequests();
        ViewEvents::click (waveform, { row.x, 60.0f });
        EXPECT_EQ (takeRequests(), row.want) << row.name;
        EXPECT_EQ (rig.hint.get(), juce::String (row.hint)) << row.name;
        EXPECT_EQ (rig.screen.heldPlaybackSavedChop, -1) << row.name;
        EXPECT_FALSE (rig.screen.heldPlaybackGapSpan) << row.name;
    }
}

// Ctrl held on a track page arms the pool save mode on the shown waveform with its hint; letting
// go clears that hint but not one another part wrote meanwhile. Alt is the move key.
TEST_F (ScreenWaveformTest, CtrlArmsPoolSaveAndAltMoves)
{
    const auto refresh = [this] (juce::ModifierKeys mods, bool cardOpen) { screen->refreshTrackPageLinks (mods, cardOpen); };
    auto& waveform = screen->getWaveform (2);
    const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier), alt (juce::ModifierKeys::altModifier);

    refresh (ctrl, false);
    EXPECT_TRUE (waveform.isPoolSaveMode());
    EXPECT_FALSE (screen->getWaveform (3).isPoolSaveMode());
    EXPECT_EQ (rig.hint.get(), TrackPageLinks::poolSaveHint);
    EXPECT_FALSE (TrackPageLinks::poolSaveHint.contains ("Cmd"));

    refresh ({}, false);
    EXPECT_FALSE (waveform.isPoolSaveMode());
    EXPECT_EQ (rig.hint.get(), juce::String());

    refresh (ctrl, false);
    rig.hint.set ("Saved Chop 4 to this page's pool");
    refresh ({}, false);
    EXPECT_EQ (rig.hint.get(), "Saved Chop 4 to this page's pool");

    refresh (ctrl, true);
    EXPECT_FALSE (waveform.isPoolSaveMode()) << "not while a card covers the screen";

    // Alt over a saved chop grabs it.
    refresh (alt, false);
    waveform.mouseMove (ViewEvents::mouse (waveform, { 636.0f, 60.0f }, ViewEvents::noButtons));
    EXPECT_EQ (waveform.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    refresh ({}, false);
    EXPECT_EQ (waveform.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

// Hovering a chop on the minimap shows it on the waveform (not on the minimap itself) and names
// it; a key of the chop keyboard shows on both; the pool save mode drops the key's highlight.
TEST_F (ScreenWaveformTest, ChopHighlightsReachTheWaveformAndMinimap)
{
    auto& minimap = screen->getMinimap (2);
    auto& waveform = screen->getWaveform (2);
    const auto px = [&minimap] (float p) { return 5.0f + p * ((float) minimap.getWidth() - 5.0f); };

    minimap.mouseMove (ViewEvents::mouse (minimap, { px (0.45f), 20.0f }, ViewEvents::noButtons));
    EXPECT_EQ (rig.hint.get(), "Chop 3 (Snare). Click to zoom to it.");
    EXPECT_EQ (waveform.getRenderStack().getOverlay().getHoveredBox(), 2);
    EXPECT_EQ (minimap.getHighlightedSavedChop(), -1);

    minimap.mouseExit (ViewEvents::mouse (minimap, { px (0.45f), 20.0f }, ViewEvents::noButtons));
    EXPECT_EQ (rig.hint.get(), juce::String());
    EXPECT_EQ (waveform.getRenderStack().getOverlay().getHoveredBox(), -1);

    rig.screen.keyboardHover = ChopHighlight::ofKeyTarget (*rig.session, 2, 1, -1);
    rig.tick.tick();
    EXPECT_EQ (minimap.getHighlightedSavedChop(), 1);
    EXPECT_EQ (waveform.getRenderStack().getOverlay().getHoveredBox(), 1);

    screen->refreshTrackPageLinks (juce::ModifierKeys (juce::ModifierKeys::ctrlModifier), false);
    EXPECT_EQ (minimap.getHighlightedSavedChop(), -1);
    EXPECT_EQ (waveform.getRenderStack().getOverlay().getHoveredBox(), -1);
}

// The pointer's states on the track page as a producer sees them, at 100 % and 200 %: the waveform
// and minimap strip of the screen for each, and the drag-to-host card over the whole screen.
TEST_F (ScreenWaveformTest, PointerStatePictures)
{
    auto& waveform = screen->getWaveform (2);
    auto& minimap = screen->getMinimap (2);
    const auto refresh = [this] (juce::ModifierKeys mods) { screen->refreshTrackPageLinks (mods, false); };
    const juce::ModifierKeys altLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    const auto move = [&waveform] (float x, float y) { waveform.mouseMove (ViewEvents::mouse (waveform, { x, y }, ViewEvents::noButtons)); };
    // The release, and the boxes handed over again as the screen does after an edit, which ends
    // the drag's preview.
    const auto release = [&waveform]
    {
        waveform.mouseUp (ViewEvents::mouse (waveform, { 0.0f, 60.0f }, { 0.0f, 60.0f }));
        waveform.setSavedChopBoxes (std::vector<SavedChopBox> (waveform.getBoxes()));
    };
    const auto pressAndDrag = [&waveform] (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods)
    {
        waveform.mouseDown (ViewEvents::mouse (waveform, from, mods));
        waveform.mouseDrag (ViewEvents::mouse (waveform, to, from, mods));
    };

    struct Row { const char* name; std::function<void()> enter, leave; bool wholeScreen; };
    const Row rows[] = {
        { "hover-saved-chop", [&] { move (636.0f, 60.0f); }, [] {}, false },
        { "hover-chop-in-marker-strip", [&] { move (780.0f, 10.0f); }, [] {}, false },
        { "drag-move-saved-chop", [&] { refresh (juce::ModifierKeys (juce::ModifierKeys::altModifier));
                                        pressAndDrag ({ 636.0f, 60.0f }, { 700.0f, 60.0f }, altLeft); },
          [&] { release(); refresh ({}); }, false },
        { "drag-resize-saved-chop", [&] { pressAndDrag ({ 706.0f, 60.0f }, { 760.0f, 60.0f }, ViewEvents::leftButton); }, release, false },
        { "drag-frame", [&] { pressAndDrag ({ 1232.0f, 100.0f }, { 1180.0f, 100.0f }, ViewEvents::leftButton); }, release, false },
        { "minimap-zoomed-hover", [&] { waveform.setVisibleRange (0.3f, 0.6f);
                                        minimap.mouseEnter (ViewEvents::mouse (minimap, { 200.0f, 10.0f }, ViewEvents::noButtons));
                                        minimap.mouseMove (ViewEvents::mouse (minimap, { 200.0f, 10.0f }, ViewEvents::noButtons)); },
          [&] { minimap.mouseExit (ViewEvents::mouse (minimap, { 200.0f, 20.0f }, ViewEvents::noButtons)); waveform.setVisibleRange (0.0f, 1.0f); }, false },
        { "pool-save-mode", [&] { refresh (juce::ModifierKeys (juce::ModifierKeys::ctrlModifier)); move (75.0f, 60.0f); },
          [&] { refresh ({}); }, false },
        { "keyboard-highlight", [&] { rig.screen.keyboardHover = ChopHighlight::ofKeyTarget (*rig.session, 2, 1, -1); rig.tick.tick(); },
          [&] { rig.screen.keyboardHover = {}; rig.tick.tick(); }, false },
        { "drag-to-daw", [&] { rig.status->dialogs.exportedFiles.record (juce::File ("/tmp/Tavik Export.wav"));
                               rig.status->dialogs.showDragToDaw = true; rig.tick.tick(); },
          [&] { rig.status->dialogs.showDragToDaw = false; rig.tick.tick(); }, true },
    };

    const auto strip = juce::Rectangle<int> (0, 115, screen->getWidth(), 205);

    for (const auto& row : rows)
    {
        move (-50.0f, -50.0f);
        waveform.mouseExit (ViewEvents::mouse (waveform, { -50.0f, -50.0f }, ViewEvents::noButtons));
        row.enter();

        for (auto scale : { 1.0f, 2.0f })
        {
            auto image = paintView (*screen, scale, juce::Colours::black);

            if (! row.wholeScreen)
                image = image.getClippedImage ((strip.toFloat() * scale).toNearestInt());

            const auto file = getReviewFolder().getChildFile ("waveform-" + juce::String (row.name) + "-" + juce::String ((int) (scale * 100)) + ".png");
            EXPECT_TRUE (writePng (image, file)) << row.name;
        }

        row.leave();
    }
}

// Which chop shows where: the pool strip's hover wins on both, the minimap's shows on the waveform
// alone, the chop keyboard's on both; on the performance page no minimap shows one.
TEST_F (ScreenWaveformTest, OneChopHighlightChosenFromThreeHovers)
{
    const auto span = [this] (int savedChop) { return ChopHighlight::ofKeyTarget (*rig.session, 2, savedChop, -1); };
    struct Row { const char* name; int pool, minimap, keyboard; int page; int wantMinimap, wantWaveformBox; };
    const Row rows[] = {
        { "pool strip alone", 0, -1, -1, 3, 0, 0 },
        { "pool strip over the keyboard", 0, -1, 1, 3, 0, 0 },
        { "minimap alone: the waveform only", -1, 2, -1, 3, -1, 2 },
        { "keyboard alone", -1, -1, 1, 3, 1, 1 },
        { "minimap over the keyboard", -1, 2, 1, 3, 1, 2 },
        { "nothing", -1, -1, -1, 3, -1, -1 },
    };

    for (const auto& row : rows)
    {
        rig.screen.poolHover = row.pool >= 0 ? span (row.pool) : ChopHighlight {};
        rig.screen.minimapHover = row.minimap >= 0 ? span (row.minimap) : ChopHighlight {};
        rig.screen.keyboardHover = row.keyboard >= 0 ? span (row.keyboard) : ChopHighlight {};
        screen->getTrackPage (2).refreshChopHighlight();
        EXPECT_EQ (screen->getMinimap (2).getHighlightedSavedChop(), row.wantMinimap) << row.name;
        EXPECT_EQ (screen->getWaveform (2).getRenderStack().getOverlay().getHoveredBox(), row.wantWaveformBox) << row.name;
    }

    rig.screen.keyboardHover = span (1);
    rig.session->activePage = 0;
    rig.tick.tick();

    for (int t = 0; t < 9; ++t)
        EXPECT_EQ (screen->getMinimap (t).getHighlightedSavedChop(), -1) << t;
}

// The keyboard and the track page point at each other: a hovered key marks its saved chop's tile
// (never in the pool save mode), and the chop under the pointer on the waveform lights its key.
TEST_F (ScreenWaveformTest, AHoveredKeyMarksItsTileAndTheChopUnderThePointerLightsItsKey)
{
    auto& keyboard = screen->getChopKeyboard();
    auto hoveredTiles = [this] (int track)
    {
        juce::String marked;
        auto& strip = screen->getPoolStrip (track);

        for (int i = 0; i < strip.getNumTiles(); ++i)
            if (strip.getTile (i)->isHoveredExternally)
                marked << i;

        return marked;
    };

    keyboard.onHoveredKeyChanged (2, 1, -1);
    EXPECT_EQ (hoveredTiles (2), "1");
    EXPECT_TRUE (rig.context.screen.keyboardHover.active);

    keyboard.onHoveredKeyChanged (2, -1, 3);
    EXPECT_EQ (hoveredTiles (2), "") << "a chop's key marks no tile";
    EXPECT_TRUE (rig.context.screen.keyboardHover.active) << "it lights the chop's span";

    rig.context.screen.poolSaveMode = true;
    keyboard.onHoveredKeyChanged (2, 2, -1);
    EXPECT_EQ (hoveredTiles (2), "") << "the pool save mode keeps the marks off";
    EXPECT_FALSE (rig.context.screen.keyboardHover.active);
    rig.context.screen.poolSaveMode = false;

    // The four markers in use lie at 50, 62.5, 75 and 87.5 %, after three saved chops: the chop
    // over 50..62.5 % is chop 1, key 3 + 1.
    auto& waveform = screen->getWaveform (2);
    auto& roll = keyboard.getPianoRoll();
    waveform.onHoverChanged (0.55f, 0, -1, -1, -1.0f, -1.0f);
    EXPECT_EQ (roll.hoveredNote, 64) << "the segment's key wins over the hovered saved chop";

    waveform.onHoverChanged (0.7f, -1, 0, -1, -1.0f, -1.0f);
    EXPECT_EQ (roll.hoveredNote, -1) << "a frame lights no key";

    waveform.onHoverChanged (0.55f, 0, -1, -1, -1.0f, -1.0f);
    waveform.onPointerLeft();
    EXPECT_EQ (roll.hoveredNote, -1) << "leaving the waveform clears it";
}
