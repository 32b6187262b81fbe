#pragma once

#include "ui/waveform/WaveformComponent.h"
#include "ui/waveform/WaveformMinimap.h"

class ChopPoolStrip;

// What ties one track page's views to each other and to the screen state: the minimap's window
// follows the waveform's visible range and asks it for new ones, its peaks and saved chops follow
// the waveform's; while the page shows, the modifier keys' modes reach the waveform (Shift to split
// and place, Alt to move), the pool save mode (armed by the save tile, or held with Ctrl) reaches
// the waveform and the pool strip with its hint, and one chop at a time shows highlighted on the
// minimap and waveform, chosen from what the pointer hovers in the pool strip, on the minimap and
// on the chop keyboard. The page owns it with the views it links.
//
// Threads: the message thread.
class TrackPageLinks
{
public:
    // The hint while the pool save mode is on.
    static const juce::String poolSaveHint;

    TrackPageLinks (const ViewContext& context, WaveformComponent& waveform, WaveformMinimap& minimap, ChopPoolStrip& strip);

    // The modes of the modifier keys held now, mirrored into the screen state once a tick for every
    // page: they count on a track page while no card covers the screen, and Ctrl saves nothing while
    // a text field of the track header takes the keys.
    static void mirrorModifierKeys (ScreenState& screen, juce::ModifierKeys mods, bool cardOpen, bool typing);

    // The screen's tick, after it mirrored the page and the modifier keys.
    void refresh();

    void refreshPoolSaveMode();
    void refreshChopHighlight();

    // The page shown changed: the highlight last applied to the waveform no longer counts.
    void forgetAppliedHighlight() noexcept { appliedWaveformHighlight = {}; }

    // The chop keyboard's hovered saved chop, (-1, -1) for none; filled by the page.
    std::function<void (int track, int savedChop)> setKeyboardHoveredChop;

private:
    void connect();
    void refreshModifierModes();
    void refreshMinimap();
    void showMinimapHover (float pos, int savedIndex);
    void endMinimapHover();
    void clearMinimapHover();

    ViewContext context;
    WaveformComponent& waveform;
    WaveformMinimap& minimap;
    ChopPoolStrip& strip;
    const int track;
    int appliedSaveMode = -1;   // as a bool; -1 before the first refresh
    ChopHighlight appliedWaveformHighlight;
};
