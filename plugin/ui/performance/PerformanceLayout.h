#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The performance page's arithmetic: where the band of each shown track lies (bands of 110 with
// gaps of 24 that shrink, down to 56 and 6, once they no longer fit below the button row), and the
// button row, centred, with its bank control joined at the end.
namespace PerformanceLayout
{
    // The band of slot (0-based among the k shown tracks) in a section of the given size.
    juce::Rectangle<int> bandBounds (int width, int height, int shownTracks, int slot);

    enum Button { overlap, forceMidiHold, playWithDaw, bypassSpacebar, createReel, bankPrevious, bankLabel, bankNext, numButtons };

    // The widths of the row's parts, in its order.
    constexpr std::array<int, numButtons> buttonWidths { 84, 130, 220, 150, 150, 48, 48, 48 };

    // The bounds of each shown button (empty for hidden ones): y 84, 30 high, 10 apart except
    // within the bank control, the whole row centred in the width.
    std::array<juce::Rectangle<int>, numButtons> buttonRow (int width, const std::array<bool, numButtons>& shown);
}
