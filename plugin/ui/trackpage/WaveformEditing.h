#pragma once

#include "ui/waveform/WaveformComponent.h"
#include "ui/waveform/WaveformHints.h"
#include "ui/widgets/UiClock.h"

class ChopPoolStrip;
class TrackWaveformFeed;

// The editing done on a track page's waveform: it fills the waveform's gesture callbacks with the
// editing commands (saving and deleting chops, splitting, merging, moving and resizing saved
// chops, sliding, removing and saving frames, locking and placing markers), the click-play and the
// engine requests that play or stop what a gesture touches, the hint line's help, the page's pool
// strip (its held, hovered and edge-dragged chop) and the saved chop's context menu. It edits
// nothing itself: every change of the model is a command. The page owns it with the views it
// edits through.
//
// Threads: the message thread.
class WaveformEditing
{
public:
    // The pool strip's edge preview follows a resize at most this often.
    static constexpr double edgePreviewIntervalMs = 100.0;

    WaveformEditing (const ViewContext& context, WaveformComponent& waveform, ChopPoolStrip& strip, TrackWaveformFeed& feed,
                     UiClock& clock = UiClock::system());

    // A saved chop's menu: duplicate, split where it was clicked and delete; items that cannot act
    // are dimmed, and say why.
    juce::PopupMenu buildSavedChopMenu (bool canSplit);
    enum MenuItem { duplicateItem = 1, splitItem, deleteItem };
    void runSavedChopMenuItem (int savedIndex, float pos, int item);

    // The chop keyboard's hovered saved chop, (-1, -1) for none; the key of the chop under the
    // pointer (-1 for none); and the pool save mode that the save tile armed was used up. All
    // filled by the page.
    std::function<void (int track, int savedChop)> setKeyboardHoveredChop;
    std::function<void (int track, int chop)> setKeyboardPointerChop;
    std::function<void()> onPoolSaveModeUsed;

private:
    void connectPool();
    void connectSavedChops();
    void connectFrames();
    void connectMarkers();
    void connectHelp();

    void saveGap (float gapStart, float gapEnd);
    void deleteSavedChop (int savedTrack, int savedIndex);
    void poolSaveClick (float gapStart, float gapEnd, int savedIndex);
    void useArmedSaveMode();
    void holdInStrip (int heldTrack, int savedIndex);
    void previewResize (float previousPos, float newPos);
    void stopChopsLeftOutside (double from, double to);
    void finishDrag();
    void showHover (const WaveformHints::Hover& hover);
    void pointerLeft();
    void showSavedChopMenu (int savedIndex, float pos, bool canSplit);
    void post (EngineRequest::Kind kind, int postedTrack, int index, bool immediate = false);
    float lengthOf() const;

    ViewContext context;
    WaveformComponent& waveform;
    ChopPoolStrip& strip;
    const int track;
    TrackWaveformFeed& feed;
    UiClock& clock;
    double lastEdgePreviewMs = -1.0e9;
    struct { bool active = false; float from = 0.0f, to = 0.0f; } appliedEdgePreview;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (WaveformEditing)
};
