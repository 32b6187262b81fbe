#pragma once

#include "TileMetrics.h"

#include "core/WaveformPeak.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// One card of a saved-chop pool strip: the chop's number, a thumbnail of its audio (columns lit in
// the track's colours while hovered or as far as the chop has played) and its name in a gap of the
// outline. A press plays the chop and its release stops it; a right-click opens its menu. With
// isSaveTile set it is the strip's save tile: a plus sign under "Save a chop".
//
// The tile is passive: the strip fills its texts, peaks and flags, sets its highlights and playhead
// and gives it the callbacks that do the work. A tile destroyed while pressed (the strip rebuilds
// its tiles on undo, on an import and on a pool edit) still sends its release, so no chop is left
// sounding without a button held.
//
// Threads: the message thread.
class ChopPoolTile : public juce::Component
{
public:
    // Menu item ids of the tile's own items (the strip's items use others).
    enum MenuItem { deleteItem = 5, duplicateItem = 6 };

    ChopPoolTile (int track, int savedChopIndex);
    ~ChopPoolTile() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    // Lights the columns played so far (fraction of the chop, track-forward); a move repaints only
    // the columns around the old and new playhead.
    void setPlayhead (bool visible, float fraction);
    void hidePlayhead();

    // Columns c - 1 to c + 1 over the body; empty without columns.
    juce::Rectangle<int> getColumnRepaintArea (int column) const;

    // Dims the tile and lets clicks pass through it while the pool save mode is armed.
    void setDisabled (bool disabled);

    // The context menu as the tile shows it: the strip's items, then Duplicate and Delete from pool.
    juce::PopupMenu buildMenu();

    std::function<void()> onPress, onSelect, onRelease, onDelete, onDuplicate;
    std::function<void (juce::PopupMenu&)> onAddMenuItems;
    std::function<void (bool entered)> onHoverChanged;
    std::function<void()> onSaveTileClick;

    const int trackIndex;
    const int savedChopIndex;   // -1 for the save tile

    juce::String numberText, chopName;
    bool canDuplicate = true;
    std::vector<WaveformPeak> peaks;
    bool isReversed = false;

    float playheadFraction = 0.0f;
    bool playheadVisible = false;
    int playheadColumn = -1;

    bool pointerInPlayArea = false;
    bool isHovered = false;
    bool isHeld = false;
    bool isMarked = false;
    bool isHoveredExternally = false;
    bool isReelTile = false;
    TileMetrics metrics = roomyTileMetrics;
    bool isPerformanceTile = false;
    bool showsMenu = true;
    bool isPressed = false;
    bool isSaveTile = false;
    bool isSaveArmed = false;
    bool isDisabled = false;

    // Where the tile's parts sit for its size and metrics.
    struct Geometry
    {
        int bodyTop, numberRowHeight, innerWidth, bodyHeight, nameRowHeight;
        juce::Rectangle<int> playArea;
        float columnsLeft, columnsWidth, columnWidth;
        float nameCentreY;
    };

    Geometry geometry() const noexcept;

private:
    bool inPlayArea (juce::Point<int> p) const noexcept { return geometry().playArea.contains (p); }
    int columnOf (float fraction) const noexcept;
    void paintFrame (juce::Graphics& g, const Geometry& geo);
    void paintPlus (juce::Graphics& g, const Geometry& geo);
    void paintColumns (juce::Graphics& g, const Geometry& geo);
    bool isColumnLit (int column) const noexcept;
    void showMenu();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopPoolTile)
};
