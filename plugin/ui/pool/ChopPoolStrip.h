#pragma once

#include "ChopPoolTile.h"
#include "PoolStripLayout.h"

#include "ui/context/ViewContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// One track's saved chops as a centred row of tiles, each as wide as its chop is long (within
// limits), with a thumbnail and a live playhead. A press on a tile plays the chop and makes it the
// held chop (the one the chop edit panel shows); a right-click offers Duplicate and Delete from
// pool, and on the performance page the chop's playback toggles. On a track page a last tile, the
// save tile, arms the pool save mode.
//
// Three owners build it: the main screen (one per track page, performanceMode false), the
// performance page and the reel canvas (performanceMode true). It refreshes on the editor's tick at
// 30 Hz while it shows: it rebuilds its tiles only when the track's saved chops, its audio, the
// strip's geometry or an edge-drag preview changed, and every tick moves the tiles' playheads from
// the engine's status frame.
//
// Threads: the message thread. Triggers and releases go to the engine as requests; a press plays
// nothing while the host holds the performance page's playback.
class ChopPoolStrip : public juce::Component
{
public:
    static constexpr int refreshHz = 30;

    ChopPoolStrip (const ViewContext& context, int track, bool performanceMode);
    ~ChopPoolStrip() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void resized() override;

    // The tick's work; public so that tests and benchmarks can drive it.
    void refresh();

    // The held chop: the one last pressed here or played from the waveform; -1 for none.
    void setHeldChop (int index);
    void clearHeldHighlight();
    int getHeldChop() const noexcept { return heldChop; }

    // A chop pointed at elsewhere (waveform, minimap, keyboard) and a chop marked by a hovered key.
    void setHoveredChop (int index);
    void setMarkedChop (int index);

    void setSaveModeArmed (bool armed);
    void setBlocked (bool shouldBeBlocked);
    void setReelMode (bool shouldBeReel);
    void setLengthScale (float pixelsPerTrack);
    void setNumberOffset (int offset);

    // While one edge of a saved chop is dragged on the waveform, every tile with an edge at
    // fromPercent shows it at toPercent; the caller limits updates to one per 100 ms.
    void setEdgeDragPreview (float fromPercent, float toPercent);
    void clearEdgeDragPreview();

    void applyTileCursor (ChopPoolTile& tile);

    // A red cross with a dark halo: clicks here play nothing.
    static juce::MouseCursor createBlockedCursor();

    // What the hint line says while the pointer is on a chop tile.
    static juce::String tileHoverText (const SessionModel& session, int track, int index, bool blocked);

    int getNumTiles() const noexcept                  { return (int) tiles.size(); }
    ChopPoolTile* getTile (int index) const noexcept  { return juce::isPositiveAndBelow (index, (int) tiles.size()) ? tiles[(size_t) index].get() : nullptr; }
    ChopPoolTile* getSaveTile() const noexcept        { return saveTile.get(); }
    const TileMetrics& getMetrics() const noexcept    { return metrics; }
    int getTrack() const noexcept                     { return trackIndex; }

    std::function<void (int track, int savedChopIndex)> onHeldChopChanged;
    std::function<void (int track, int savedChopIndex, bool entered)> onTileHoverChanged;
    std::function<void (int track)> onSaveTileClicked;
    std::function<void (int track, int savedChopIndex)> onGoToSavedChop;

    // Ids of the performance page's menu items; the tile's own items follow them.
    enum PerformanceMenuItem { goToSavedChopItem = 11, reverseItem, holdItem, loopItem, selfOverlapItem };

    // Ids of the items that open the value windows of the chop's speed, pitch and tempo offsets.
    enum ValueMenuItem { exactSpeedItem = 21, exactPitchItem, exactTempoItem };

    struct EdgeDragPreview
    {
        bool active = false;
        float fromPercent = 0.0f, toPercent = 0.0f;
    };

    const EdgeDragPreview& getEdgeDragPreview() const noexcept { return edgeDragPreview; }

private:

    bool needsRebuild();
    void rebuildTiles();
    Model::SavedChops previewedPool() const;
    std::unique_ptr<ChopPoolTile> makeChopTile (int index, const SavedChop& chop, const PoolStripLayout::Tile& place, int count);
    std::unique_ptr<ChopPoolTile> makeSaveTile (int x);
    void installTileCallbacks (ChopPoolTile& tile);
    void restoreHighlights();
    void refreshPlayheads();

    void pressTile (int index);
    void releaseTile (int index);
    void post (EngineRequest::Kind kind, int index);
    void tileHoverChanged (int index, bool entered);
    void saveTileHoverChanged (bool entered);
    void addPerformanceChopMenuItems (juce::PopupMenu& menu, int track, int index);
    void addValueWindowItems (juce::PopupMenu& menu, int track, int index);

    // Sets one flag on every chop tile (true for the tile at index) and repaints the changed ones.
    void markTiles (bool ChopPoolTile::* flag, int index);

    ViewContext context;
    const int trackIndex;
    const bool performanceMode;
    bool reelMode = false;
    float lengthScale = 0.0f;
    int numberOffset = 0;

    std::vector<std::unique_ptr<ChopPoolTile>> tiles;
    std::unique_ptr<ChopPoolTile> saveTile;

    bool saveModeArmed = false;
    bool blocked = false;
    std::optional<juce::MouseCursor> blockedCursor;
    TileMetrics metrics = roomyTileMetrics;
    int shownSavedChopsRevision = -1;
    int shownAudioGeneration = -1;
    EdgeDragPreview edgeDragPreview;
    bool refreshPending = false;
    int heldChop = -1, markedChop = -1, hoveredChop = -1;
    std::vector<std::pair<float, float>> tileRanges;   // per tile, after the edge-drag preview

    ViewTick::Subscription ticks;   // last: it ends before the tiles go

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopPoolStrip)
};
