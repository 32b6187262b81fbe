#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where every section of the main screen sits: one table of named rectangles for a screen of any
// size (the design is 1484 x 819). A rectangle's edges hold to the screen's edges as the table
// says: a negative x or y counts from the right or bottom edge, a width or height of 0 or less is
// the screen's width or height less that much. The screen places its children from it and nothing
// else writes a child's bounds, except the cards, which are placed when they open. A track page
// spans the screen, as the performance page does, and places its own views from their rows.
namespace ScreenLayout
{
    enum class Place
    {
        background,
        topBar,
        trackHeader,
        trackPage,
        waveform,
        minimap,
        poolStrip,
        performancePage,
        chopSkipPlay,
        chopMode,
        chopFrame,
        clearChops,
        chopCount,
        chopKeyboard,
        chopEditPanel,
        effectsRack,
        dialogHost,
        dropLayer,
        fullCard,
        externalRecordCard,
        numPlaces
    };

    struct Row
    {
        Place place;
        const char* name;
        int x, y, width, height;
    };

    constexpr int designWidth = 1484, designHeight = 819;
    constexpr int topBarCover = 68;   // the drop layer and External Record leave the top bar uncovered

    constexpr std::array<Row, (size_t) Place::numPlaces> table { {
        { Place::background,         "background",         0,    0,          0,    0 },
        { Place::topBar,             "topBar",             0,    0,          0,    64 },
        { Place::trackHeader,        "trackHeader",        0,    79,         0,    40 },
        { Place::trackPage,          "trackPage",          0,    0,          0,    0 },
        { Place::waveform,           "waveform",           15,   127,        -76,  137 },
        { Place::minimap,            "minimap",            15,   272,        -76,  40 },
        { Place::poolStrip,          "poolStrip",          20,   336,        -40,  113 },
        { Place::performancePage,    "performancePage",    0,    0,          0,    0 },
        { Place::chopSkipPlay,       "chopSkipPlay",       -42,  127,        21,   21 },
        { Place::chopMode,           "chopMode",           -42,  154,        22,   22 },
        { Place::chopFrame,          "chopFrame",          -42,  182,        22,   22 },
        { Place::clearChops,         "clearChops",         -42,  210,        22,   22 },
        { Place::chopCount,          "chopCount",          -40,  238,        18,   72 },
        { Place::chopKeyboard,       "chopKeyboard",       0,    -96,        0,    96 },
        { Place::chopEditPanel,      "chopEditPanel",      20,   -346,       400,  238 },
        { Place::effectsRack,        "effectsRack",        432,  -346,       -452, 238 },
        { Place::dialogHost,         "dialogHost",         0,    0,          1,    1 },
        { Place::dropLayer,          "dropLayer",          0,    topBarCover, 0,   -topBarCover },
        { Place::fullCard,           "fullCard",           0,    0,          0,    0 },
        { Place::externalRecordCard, "externalRecordCard", 0,    topBarCover, 0,   -topBarCover },
    } };

    // The place's rectangle on a screen of that size.
    juce::Rectangle<int> bounds (Place place, int screenWidth, int screenHeight);
}
