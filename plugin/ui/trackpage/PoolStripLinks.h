#pragma once

#include "ui/pool/ChopPoolStrip.h"

#include <cstdint>
#include <functional>

// What a track page does with its pool strip: picking a tile opens that saved chop for editing
// (ending an exploration or a knob preview of another chop), hovering a tile highlights its chop
// on the keyboard and for the waveform, and the save tile arms or disarms the pool save mode. On
// each screen tick while the page shows, it clears the save mode when the pool is full, and when
// the engine starts a chop on the track (from a key, MIDI or a click) the strip holds its saved
// chop, so that the chop edit panel shows what was just played. The page owns it with the strip.
//
// Threads: the message thread.
class PoolStripLinks
{
public:
    PoolStripLinks (const ViewContext& context, ChopPoolStrip& strip);

    // The screen's tick, after it mirrored the page.
    void refresh();

    void openSavedChop (int savedChop);
    void toggleSaveMode();
    void showHoveredChop (int savedChop, bool hovered);

    // The saved chop the engine's last started chop of the shown track plays: the saved chop itself,
    // or the first one over a plain chop's span; -1 for none.
    static int savedChopOfTrigger (const SessionModel& session, const EngineStatusFrame::Trigger& trigger);

    // Filled by the page: the held chop (-1: none) to show in the chop edit panel; the hovered
    // chop's key to light ((-1, -1): none); the save tile armed the save mode, which lets go of
    // every page's held and hovered chop; the save mode changed, which the page applies.
    std::function<void (int track, int savedChop)> onSavedChopOpened;
    std::function<void (int track, int savedChop)> setKeyboardHoveredChop;
    std::function<void()> onSaveModeArmed;
    std::function<void()> onSaveModeChanged;

private:
    void followSoundingChop();

    ViewContext context;
    ChopPoolStrip& strip;
    const int track;
    std::int64_t triggerSeen = -1;
};
