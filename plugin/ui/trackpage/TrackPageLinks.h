#pragma once

#include "ui/waveform/WaveformComponent.h"
#include "ui/waveform/WaveformMinimap.h"

#include "core/TrackCount.h"

#include <array>

// What ties the nine track pages' waveforms and minimaps to each other and to the screen: the
// minimap's window follows its waveform's visible range and asks it for new ones, its peaks and
// saved chops follow the waveform's; the modifier keys set the waveform's modes (Shift to split and
// place, Alt to move, Ctrl to save to the pool while held); the pool save mode, armed by the save
// tile or Ctrl, reaches the shown waveform with its hint; and one chop at a time shows highlighted
// on the shown minimap and waveform, chosen from what the pointer hovers in the pool strip, on the
// minimap and on the chop keyboard.
//
// Threads: the message thread.
class TrackPageLinks
{
public:
    // The hint while the pool save mode is on.
    static const juce::String poolSaveHint;

    TrackPageLinks (const ViewContext& context, const std::array<WaveformComponent*, numTracks>& waveforms,
                    const std::array<WaveformMinimap*, numTracks>& minimaps);

    // The screen's tick: the modifier keys held now, whether a card covers the screen and whether
    // a text field of the track header takes the keys (Ctrl then edits the text, saving nothing).
    void refresh (juce::ModifierKeys mods, bool cardOpen, bool typing = false);

    void refreshPoolSaveMode();
    void refreshChopHighlight();

    // The chop keyboard's hovered saved chop, (-1, -1) for none; filled by the screen.
    std::function<void (int track, int savedChop)> setKeyboardHoveredChop;

private:
    void connect (int track);
    void refreshModifierModes (juce::ModifierKeys mods, bool cardOpen, bool typing);
    void refreshMinimaps();
    void showMinimapHover (int track, float pos, int savedIndex);
    void endMinimapHover();
    void clearMinimapHover();

    ViewContext context;
    std::array<WaveformComponent*, numTracks> waveforms;
    std::array<WaveformMinimap*, numTracks> minimaps;
    struct { bool mode = false; int page = -1; } appliedSaveMode;
    ChopHighlight appliedWaveformHighlight;
    int highlightPageSeen = -1;
};
