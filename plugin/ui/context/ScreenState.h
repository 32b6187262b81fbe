#pragma once

#include "ChopHighlight.h"

#include "core/TrackCount.h"

#include <algorithm>
#include <array>

// What the editor keeps about the screen itself, apart from the model: the page the screen last
// applied, the modifier-key modes it pushed to the track page, the chops held and hovered, and the
// scratch copies a drag on the waveform takes. The screen's tick and the views write it; nothing
// of it is saved. One per editor.
//
// Threads: the message thread.
struct ScreenState
{
    static constexpr int numNotes = 128;

    int shownPage = -1;   // 0 the performance page, 1..9 the track pages; -1 before the first tick

    // Whether the track's page is the one shown (a page above 9 shows track 8).
    bool showsTrackPage (int track) const noexcept { return shownPage >= 1 && std::min (shownPage, numTracks) - 1 == track; }

    // Modifier modes as last pushed to the track page, and the pool save modes (the save tile's
    // and the one held with Ctrl).
    bool shiftMode = false, controlMode = false, optionMode = false;
    bool poolSaveMode = false, commandSaveMode = false;
    bool isPoolSaveModeOn() const noexcept { return poolSaveMode || commandSaveMode; }

    // Chops under the pointer, highlighted on the waveform and minimap.
    ChopHighlight keyboardHover, poolHover, minimapHover;

    // Notes held on the computer keyboard, which the on-screen keyboard lights.
    std::array<bool, numNotes> computerKeyNotes {};

    // What a press on the waveform plays while it is held.
    int heldPlaybackTrack = -1, heldPlaybackSavedChop = -1;
    bool heldPlaybackGapSpan = false;

    // The shown part of the current waveform (0..1).
    float visibleRangeStart = 0.0f, visibleRangeEnd = 1.0f;
};
