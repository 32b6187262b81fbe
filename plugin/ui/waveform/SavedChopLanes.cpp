/*
 * Sweeps the boxes in start order, reusing lanes within a cluster and writing each cluster's lane
 * count once it is complete.
 */
#include "SavedChopLanes.h"

#include <numeric>

void packSavedChopLanes (std::vector<SavedChopBox>& boxes)
{
    constexpr float slack = 0.00001f;
    // Indices are sorted instead of the boxes, so callers can still match results by position.
    std::vector<size_t> order (boxes.size());
    std::iota (order.begin(), order.end(), size_t { 0 });
    std::sort (order.begin(), order.end(), [&boxes] (size_t a, size_t b)
    {
        const auto& x = boxes[a];
        const auto& y = boxes[b];

        if (x.start != y.start)
            return x.start < y.start;
        if (x.end - x.start != y.end - y.start)
            return x.end - x.start > y.end - y.start;
        return x.savedIndex < y.savedIndex;
    });

    std::vector<float> laneEnds;
    std::vector<size_t> cluster;
    float clusterEnd = 0.0f;

    const auto closeCluster = [&]
    {
        // The count is known only now, as a later box may have opened another lane.
        for (auto i : cluster)
            boxes[i].laneCount = std::max ((int) laneEnds.size(), 1);

        cluster.clear();
        laneEnds.clear();
    };

    for (auto i : order)
    {
        auto& box = boxes[i];

        if (! cluster.empty() && box.start >= clusterEnd - slack)
            closeCluster();

        if (cluster.empty())
            clusterEnd = box.end;

        // With boxes 0 to 0.5, 0.2 to 0.4 and 0.4 to 0.6, the third reuses lane 1 and all three
        // get laneCount 2.
        auto lane = std::find_if (laneEnds.begin(), laneEnds.end(), [&box] (float end) { return end - slack <= box.start; });

        if (lane == laneEnds.end())
            lane = laneEnds.insert (laneEnds.end(), box.end);
        else
            *lane = box.end;

        box.lane = (int) std::distance (laneEnds.begin(), lane);
        clusterEnd = std::max (clusterEnd, box.end);
        cluster.push_back (i);
    }

    // No later box closes the last cluster, so it is closed here.
    closeCluster();
}
