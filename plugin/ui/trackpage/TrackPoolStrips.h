#pragma once

#include "ui/pool/ChopPoolStrip.h"

#include "core/TrackCount.h"

#include <array>
#include <cstdint>
#include <functional>

class ChopKeyboardSection;

// What the main screen does with its nine track pages' pool strips: picking a tile opens that
// saved chop for editing (ending an exploration or a knob preview of another chop), hovering a
// tile highlights its chop on the keyboard and for the waveform, and the save tile arms or
// disarms the pool save mode, which dims the shown strip's tiles and says so in the hint line.
// On each screen tick it clears the save mode when the page changes or the shown pool is full, and
// lets every strip's held chop go on a page change; when the engine starts a chop on the shown
// track (from a key, MIDI or a click), the strip holds its saved chop, so that the chop edit panel
// shows what was just played.
//
// Threads: the message thread.
class TrackPoolStrips
{
public:
    TrackPoolStrips (const ViewContext& context, const std::array<ChopPoolStrip*, numTracks>& strips);

    // Fills the strips' callbacks; the keyboard, when there is one, shows the hovered chop's key.
    void connect (ChopKeyboardSection* keyboard);

    // The screen's tick, after it mirrored the page.
    void refresh();

    void openSavedChop (int track, int savedChop);
    void toggleSaveMode();
    void showHoveredChop (int track, int savedChop, bool hovered);

    // Applies the save mode (the save tile's, or the one held with Ctrl) to the shown strip when it
    // or the page changed since it was last applied; the rest of the page (the waveform, the hint
    // line) follows through onSaveModeApplied.
    void refreshPoolSaveMode();

    // The saved chop the engine's last started chop of the shown track plays: the saved chop itself,
    // or the first one over a plain chop's span; -1 for none.
    static int savedChopOfTrigger (const SessionModel& session, const EngineStatusFrame::Trigger& trigger);

    std::function<void()> onSaveModeApplied;

    // Shows the held chop (-1: none) in the chop edit panel.
    std::function<void (int track, int savedChop)> onSavedChopOpened;

private:
    void followSoundingChop();

    ViewContext context;
    std::array<ChopPoolStrip*, numTracks> strips;
    ChopKeyboardSection* keyboard = nullptr;
    int pageSeen = -1;
    bool appliedMode = false;
    int appliedPage = -1;
    std::int64_t triggerSeen = -1;
};
