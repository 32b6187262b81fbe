#pragma once

#include "ui/context/ViewContext.h"

#include <vector>

// The right-click menu of a track tab: delete the track, or duplicate it onto any other track.
// The items are worked out from the processor when the menu opens; the choice is checked again
// when the menu closes, since an import may have landed meanwhile. Destructive choices raise the
// dialog host's requests (track first, flag last) and the host asks before anything changes.
//
// Threads: the message thread.
namespace TrackTabMenu
{
    constexpr int deleteItemId = 100;

    struct Item
    {
        int id = 0;             // 0 for a separator
        juce::String text;
        bool enabled = false;
    };

    // The items for the track's menu, in their order: delete, a separator, then "Duplicate to
    // Track" for every other track from A to I.
    std::vector<Item> itemsFor (const ViewContext& context, int track);

    // What the chosen id does for the track the menu opened on: nothing for 0 (dismissed) or an
    // id outside the items. A duplicate onto a track that holds nothing runs at once; onto one
    // that holds audio or anything of its own (saved chops, frames, effects, a name) it asks first.
    void choose (const ViewContext& context, int track, int id);

    // Opens the menu asynchronously beside the tab, drawn with `look` (held weakly by the menu);
    // `onChosen` receives the id when it closes.
    void show (juce::Component& tab, juce::LookAndFeel& look, const std::vector<Item>& items, std::function<void (int)> onChosen);
}
