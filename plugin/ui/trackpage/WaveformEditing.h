#pragma once

#include "ui/waveform/WaveformComponent.h"
#include "ui/waveform/WaveformHints.h"

#include "core/TrackCount.h"
#include "ui/widgets/UiClock.h"

#include <array>

class ChopPoolStrip;
class TrackWaveformFeed;

// The editing done on the nine track pages' waveforms: it fills each waveform's gesture callbacks
// with the editing commands (saving and deleting chops, splitting, merging, moving and resizing
// saved chops, sliding, removing and saving frames, locking and placing markers), the engine
// requests that play or stop what a gesture touches, the hint line's help, the page's pool strip
// (its held, hovered and edge-dragged chop) and the saved chop's context menu. It edits nothing
// itself: every change of the model is a command.
//
// Threads: the message thread.
class WaveformEditing
{
public:
    // The pool strip's edge preview follows a resize at most this often.
    static constexpr double edgePreviewIntervalMs = 100.0;

    WaveformEditing (const ViewContext& context, const std::array<WaveformComponent*, numTracks>& waveforms,
                     const std::array<ChopPoolStrip*, numTracks>& strips, TrackWaveformFeed& feed, UiClock& clock = UiClock::system());

    // A saved chop's menu: duplicate, split where it was clicked and delete; items that cannot act
    // are dimmed, and say why.
    juce::PopupMenu buildSavedChopMenu (int track, bool canSplit);
    enum MenuItem { duplicateItem = 1, splitItem, deleteItem };
    void runSavedChopMenuItem (int track, int savedIndex, float pos, int item);

    // The chop keyboard's hovered saved chop, (-1, -1) for none; the key of the chop under the
    // pointer (-1 for none); and the pool save mode that the save tile armed was used up. All
    // filled by the screen.
    std::function<void (int track, int savedChop)> setKeyboardHoveredChop;
    std::function<void (int track, int chop)> setKeyboardPointerChop;
    std::function<void()> onPoolSaveModeUsed;

private:
    void connectPool (WaveformComponent& waveform);
    void connectSavedChops (WaveformComponent& waveform);
    void connectFrames (WaveformComponent& waveform);
    void connectMarkers (WaveformComponent& waveform);
    void connectHelp (WaveformComponent& waveform);

    void saveGap (float gapStart, float gapEnd);
    void deleteSavedChop (int track, int savedIndex);
    void poolSaveClick (float gapStart, float gapEnd, int savedIndex);
    void useArmedSaveMode();
    void holdInStrip (int track, int savedIndex);
    void previewResize (int track, float previousPos, float newPos);
    void stopChopsLeftOutside (int track, double from, double to);
    void finishDrag (int track);
    void showHover (int track, const WaveformHints::Hover& hover);
    void pointerLeft (int track);
    void showSavedChopMenu (int track, int savedIndex, float pos, bool canSplit);
    void post (EngineRequest::Kind kind, int track, int index, bool immediate = false);
    float lengthOf (int track) const;

    ViewContext context;
    std::array<WaveformComponent*, numTracks> waveforms;
    std::array<ChopPoolStrip*, numTracks> strips;
    TrackWaveformFeed& feed;
    UiClock& clock;
    double lastEdgePreviewMs = -1.0e9;
    struct { bool active = false; float from = 0.0f, to = 0.0f; } appliedEdgePreview;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (WaveformEditing)
};
