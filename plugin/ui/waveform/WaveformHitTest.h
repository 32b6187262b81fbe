#pragma once

#include "WaveformRecords.h"

#include <utility>
#include <vector>

// What lies under the pointer on a track page's waveform: marker handles, saved chops and their
// edges, frames with their edges and close buttons, chop segments and the free gaps between saved
// chops and frames. A look at the waveform's lists as they are; it holds references and lives
// only as long as one event's handling. Positions are 0..1 of the track, indices -1 for none.
//
// Threads: the message thread.
class WaveformHitTest
{
public:
    static constexpr int markerStripBottom = 18;   // rows 0..18 are the marker strip
    static constexpr float minimumSplitDistance = 0.0005f;   // 0.05 % of the track

    struct Edge { bool found = false; int box = -1; bool startEdge = true; };
    struct FreeGap { float start = -1.0f, end = -1.0f; int lane = 0, laneCount = 1; bool valid = false; };

    WaveformHitTest (const WaveformGeometry& geometry, const std::vector<ChopMarker>& markers,
                     const std::vector<SavedChopBox>& boxes, const std::vector<size_t>& drawOrder,
                     const std::vector<FrameBox>& frames, int poolHoverFrame) noexcept;

    float px (float position) const noexcept { return geometry.xOf (position); }
    float positionAt (int x) const noexcept;
    float positionAt (float x) const noexcept;
    bool laneContains (int lane, int laneCount, int y) const noexcept;
    static bool isInMarkerStrip (int y) noexcept { return y >= 0 && y <= markerStripBottom; }

    int findMarkerHandleAt (int x, int y) const;
    int findSavedChopAt (int x, int y) const;
    Edge findSavedChopEdgeAt (int x, int y) const;
    int findFrameAt (int x, int y) const;
    int findFrameEdgeAt (int x, int y) const;
    int findFrameCloseButtonAt (int x, int y) const;
    int findSavedChopUnderPointer (int x, int y) const;
    int findSavedChopForDrop (int y, float pos) const;
    bool canSplitSavedChopAt (int box, float pos) const;
    std::pair<float, float> chopSegmentAt (int box, float pos) const;
    FreeGap findFreeGapAt (float pos, int y) const;
    int findBoxWithRange (float start, float end) const;
    bool isInsideAnyBox (float pos) const;
    bool isInsideAnyFrameSpan (int x) const;   // any lane, 3 px either side

    // The nearest marker start or end alignment within 8 px (a start alignment wins a tie).
    float snapToChopMarkers (bool includeMarkersInSavedChops, float start, float length) const;

    // The marker nearest px(p) within 8 px among those in [lo, hi] (the later one on a tie), else p.
    float snapEdgeToMarkers (float p, float lo, float hi) const;

    static bool isInOverlappingSavedChops (const std::vector<SavedChopBox>& boxes, float pos);
    static int findLowestSavedIndexAt (const std::vector<SavedChopBox>& boxes, float pos);
    static int findTopSavedChopSpanning (const std::vector<SavedChopBox>& boxes, float pos);

private:
    bool hasColumns() const noexcept { return geometry.columnCount > 0; }
    bool boxLaneContains (size_t k, int y) const noexcept { return laneContains (boxes[k].lane, boxes[k].laneCount, y); }
    bool frameLaneContains (const FrameBox& frame, int y) const noexcept;
    bool isMarkerInsideItem (float position) const;

    WaveformGeometry geometry;
    const std::vector<ChopMarker>& markers;
    const std::vector<SavedChopBox>& boxes;
    const std::vector<size_t>& drawOrder;
    const std::vector<FrameBox>& frames;
    int poolHoverFrame;
};
