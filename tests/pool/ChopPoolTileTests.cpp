#include "ui/pool/ChopPoolTile.h"

#include "ui/widgets/UiPalette.h"

#include "support/RepaintSpy.h"
#include "support/ViewEvents.h"
#include "support/ViewImages.h"

#include <gtest/gtest.h>

namespace
{
struct TileFixture : ::testing::Test
{
    TileFixture()
    {
        tile.peaks.assign (70, WaveformPeak { -0.6f, 0.6f });
        tile.numberText = "3";
        tile.chopName = "Kick";
        window.setBounds (0, 0, 200, 113);
        window.addAndMakeVisible (tile);
        tile.setBounds (0, 0, 80, 113);
        window.setVisible (true);
        tile.onPress = [this] { calls.push_back ("press"); };
        tile.onSelect = [this] { calls.push_back ("select"); };
        tile.onRelease = [this] { calls.push_back ("release"); };
        tile.onSaveTileClick = [this] { calls.push_back ("save tile"); };
    }

    juce::Component window;
    ChopPoolTile tile { 2, 0 };
    std::vector<juce::String> calls;
};

juce::String itemsOf (const juce::PopupMenu& menu)
{
    juce::StringArray items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSeparator)
            items.add ("-");
        else
            items.add (juce::String (item.itemID) + " " + item.text + (item.isEnabled ? "" : " [off]") + (item.isTicked ? " [x]" : ""));
    }

    return items.joinIntoString ("|");
}
}

// 80 x 113 at roomy metrics: number row 3..19, body 19..99, name row 99..113, play area 5..75.
TEST_F (TileFixture, GeometryFollowsTheMetrics)
{
    const auto geo = tile.geometry();
    EXPECT_EQ (geo.bodyTop, 19);
    EXPECT_EQ (geo.numberRowHeight, 16);
    EXPECT_EQ (geo.innerWidth, 70);
    EXPECT_EQ (geo.bodyHeight, 80);
    EXPECT_EQ (geo.playArea, juce::Rectangle<int> (5, 19, 70, 80));
    EXPECT_FLOAT_EQ (geo.nameCentreY, 106.0f);

    // Fewer columns than pixels are centred.
    tile.peaks.resize (20);
    EXPECT_FLOAT_EQ (tile.geometry().columnsLeft, 5.0f + 25.0f);
    EXPECT_FLOAT_EQ (tile.geometry().columnWidth, 1.0f);
}

// A track-page tile plays from its play area and only picks the chop from its number and name
// rows; a performance tile plays from anywhere; the release follows a press that played.
TEST_F (TileFixture, PressesPlayFromThePlayAreaAndSelectElsewhere)
{
    struct Row { const char* name; bool performance; juce::Point<float> at; const char* calls; };
    const Row rows[] = {
        { "play area", false, { 40.0f, 50.0f }, "press|release" },
        { "empty side of the play area still plays", false, { 6.0f, 50.0f }, "press|release" },
        { "number row selects", false, { 40.0f, 8.0f }, "select" },
        { "name row selects", false, { 40.0f, 108.0f }, "select" },
        { "side inset selects", false, { 2.0f, 50.0f }, "select" },
        { "performance tile: anywhere plays", true, { 40.0f, 108.0f }, "press|release" },
    };

    for (const auto& row : rows)
    {
        calls.clear();
        tile.isPerformanceTile = row.performance;
        ViewEvents::click (tile, row.at);
        EXPECT_EQ (juce::StringArray (calls.data(), (int) calls.size()).joinIntoString ("|"), row.calls) << row.name;
    }
}

TEST_F (TileFixture, TheSaveTileTakesLeftClicksOnlyAndOpensNoMenu)
{
    tile.isSaveTile = true;
    ViewEvents::click (tile, { 40.0f, 50.0f }, ViewEvents::rightButton);
    EXPECT_TRUE (calls.empty());
    ViewEvents::click (tile, { 40.0f, 8.0f });
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0], "save tile");
}

// A tile the strip takes away while its button is down still stops its chop; one not pressed, or
// already released, sends nothing more.
TEST_F (TileFixture, ATileDestroyedWhilePressedSendsItsRelease)
{
    struct Row { const char* name; bool press, release; int releases; };
    const Row rows[] = { { "pressed", true, false, 1 }, { "released", true, true, 1 }, { "never pressed", false, false, 0 } };

    for (const auto& row : rows)
    {
        int releases = 0;
        auto doomed = std::make_unique<ChopPoolTile> (0, 1);
        doomed->setBounds (0, 0, 80, 113);
        doomed->onRelease = [&releases] { ++releases; };

        if (row.press)
            doomed->mouseDown (ViewEvents::mouse (*doomed, { 40.0f, 50.0f }));

        if (row.release)
            doomed->mouseUp (ViewEvents::mouse (*doomed, { 40.0f, 50.0f }));

        doomed.reset();
        EXPECT_EQ (releases, row.releases) << row.name;
    }
}

// Dimming the tile for the pool save mode also stops a chop it was playing: the tile hears no
// mouse-up while it takes no clicks.
TEST_F (TileFixture, DisablingDimsTheTileAndReleasesItsPress)
{
    tile.mouseDown (ViewEvents::mouse (tile, { 40.0f, 50.0f }));
    tile.setDisabled (true);
    EXPECT_NEAR (tile.getAlpha(), 0.35f, 0.005f);
    EXPECT_FALSE (tile.isPressed);

    bool self = true, children = true;
    tile.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_EQ (juce::StringArray (calls.data(), (int) calls.size()).joinIntoString ("|"), "press|release");

    tile.setDisabled (false);
    EXPECT_FLOAT_EQ (tile.getAlpha(), 1.0f);
}

TEST_F (TileFixture, MenuOffersDuplicateUnlessThePoolIsFull)
{
    struct Row { bool canDuplicate; const char* items; };
    const Row rows[] = {
        { true, "6 Duplicate|5 Delete from pool" },
        { false, "6 Duplicate (pool full) [off]|5 Delete from pool" },
    };

    for (const auto& row : rows)
    {
        tile.canDuplicate = row.canDuplicate;
        EXPECT_EQ (itemsOf (tile.buildMenu()), row.items);
    }

    tile.onAddMenuItems = [] (juce::PopupMenu& menu) { menu.addItem (11, "First"); menu.addSeparator(); };
    EXPECT_EQ (itemsOf (tile.buildMenu()), "11 First|-|6 Duplicate (pool full) [off]|5 Delete from pool");
}

// Playhead moves repaint only the columns around the old and the new playhead; a move within a
// column repaints nothing; showing or hiding the playhead repaints the tile.
TEST_F (TileFixture, PlayheadMovesRepaintOnlyTheirColumns)
{
    RepaintSpy spy (tile);
    const auto body = tile.geometry().playArea;

    tile.setPlayhead (true, 0.0f);
    EXPECT_EQ (spy.area(), tile.getLocalBounds()) << "shown";

    struct Row { const char* name; float fraction; int column; bool repaints; };
    const Row rows[] = {
        { "same column", 0.005f, 0, false },
        { "next column", 0.03f, 2, true },
        { "far ahead", 0.5f, 34, true },
        { "past the end clamps", 1.5f, 69, true },
    };

    for (const auto& row : rows)
    {
        spy.reset();
        const auto before = tile.playheadColumn;
        tile.setPlayhead (true, row.fraction);
        EXPECT_EQ (tile.playheadColumn, row.column) << row.name;
        EXPECT_EQ (spy.count() > 0, row.repaints) << row.name;

        if (row.repaints)
        {
            const auto expected = tile.getColumnRepaintArea (before).getUnion (tile.getColumnRepaintArea (row.column));
            EXPECT_EQ (spy.area(), expected) << row.name;
            EXPECT_TRUE (body.contains (spy.area())) << row.name;
            EXPECT_LE (tile.getColumnRepaintArea (row.column).getWidth(), 4) << row.name;
        }
    }

    spy.reset();
    tile.hidePlayhead();
    EXPECT_EQ (spy.area(), tile.getLocalBounds()) << "hidden";
}

// Columns light as far as the chop has played: from the left, or from the right when reversed. A
// silent column is a 2-px bar on the centre line.
TEST_F (TileFixture, PlayedColumnsLightFromTheirPlayingEnd)
{
    tile.peaks.assign (70, WaveformPeak { -0.6f, 0.6f });
    tile.peaks[60] = {};
    const auto scheme = UiPalette::trackScheme (2);
    const auto mid = 19 + 40;

    struct Row { const char* name; bool reversed; int litX, unlitX; };
    const Row rows[] = { { "forward", false, 10, 60 }, { "reversed", true, 60, 10 } };

    for (const auto& row : rows)
    {
        tile.isReversed = row.reversed;
        tile.setPlayhead (false, 0.0f);
        tile.setPlayhead (true, row.reversed ? 0.6f : 0.4f);
        const auto image = paintView (tile);
        EXPECT_TRUE (coloursNear (pixelAt (image, row.litX, mid), scheme.light, 40)) << row.name << ": lit";
        EXPECT_TRUE (coloursNear (pixelAt (image, row.unlitX, mid), UiPalette::cream, 40)) << row.name << ": unlit";
    }

    const auto image = paintView (tile);
    EXPECT_NE (pixelAt (image, 65, mid).getAlpha(), 0) << "silence shows on the centre line";
    EXPECT_EQ (pixelAt (image, 65, mid - 4).getAlpha(), 0) << "and no more";
}
