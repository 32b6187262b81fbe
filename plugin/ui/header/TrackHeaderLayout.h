#pragma once

#include "core/StemTable.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where everything of the track header goes, in one row from left to right: the name box, the
// source box (source tempo and key), the value box (pitch, speed and tempo adjustment, each a
// label, a value and two arrows, then the auto-round dot), REVERSE, the four stem buttons (with the
// pill over them), MIDI HOLD and OVERLAP. The row ends 20 pixels from the right edge and the name
// box takes the spare width; a header narrower than the row keeps a 200-wide name box.
//
// Threads: any (plain arithmetic).
struct TrackHeaderLayout
{
    static constexpr int minimumNameWidth = 200;
    static constexpr int textGap = 6;
    static constexpr int valueWidth = 40;
    static constexpr int arrowWidth = 12, arrowHeight = 8;
    static constexpr int dotGap = 9, dotSize = 9, dotHitMargin = 8;
    static constexpr int blockGap = 18, sectionGap = 16, buttonGap = 8;
    static constexpr int boxPadding = 10, boxHeight = 30, buttonHeight = 30;
    static constexpr int reverseWidth = 70, stemButtonWidth = 66, midiHoldWidth = 83, overlapWidth = 72;
    static constexpr int rightMargin = 20, nameX = 20;

    // The rows of the value box, in the order they stand: pitch, speed, tempo adjustment.
    enum Block { pitch = 0, speed = 1, tempo = 2, numBlocks = 3 };
    static constexpr std::array<int, numBlocks> labelWidths { 44, 48, 64 };

    struct ValueBlock
    {
        juce::Rectangle<int> label, value, hotspot, upArrow, downArrow;
    };

    juce::Rectangle<int> nameBox, renameInput;
    juce::Rectangle<int> sourceText, sourceBox;
    std::array<ValueBlock, numBlocks> blocks;
    juce::Rectangle<int> dot, dotHotspot, valueBox;
    juce::Rectangle<int> reverse, stemRow, midiHold, overlap;
    std::array<juce::Rectangle<int>, numStems> stemButtons;   // in the stem table's order

    // One pass with a given name width; sourceWidth is the measured width of the source texts.
    static TrackHeaderLayout row (int nameWidth, int height, int sourceWidth);

    // The header's layout: a first pass finds the row's end, the second gives the name box the
    // spare width.
    static TrackHeaderLayout forSize (int width, int height, int sourceWidth);
};
