#include "ClipRuns.h"

namespace
{
    constexpr int block = 64;

    // Runs closer than this are joined: the screen pixels under runs at least this far apart never
    // touch at any scale the screen offers (down to a quarter), so no pixel is painted twice.
    constexpr int minimumGap = 4;

    // Exact under any scale: the reduced clip is the true intersection, where the renderer's own
    // intersection test only compares bounds once the window is scaled.
    bool clipMeets (juce::Graphics& g, juce::Rectangle<int> r)
    {
        const juce::Graphics::ScopedSaveState state (g);
        return g.reduceClipRegion (r);
    }

    void addRun (juce::Array<juce::Rectangle<int>>& runs, juce::Rectangle<int> r)
    {
        if (! runs.isEmpty() && r.getX() - runs.getReference (runs.size() - 1).getRight() < minimumGap)
            runs.getReference (runs.size() - 1).setRight (r.getRight());
        else
            runs.add (r);
    }

    // The first and the last pixel column of a block that the clip meets (it meets the block).
    juce::Range<int> metColumns (juce::Graphics& g, juce::Rectangle<int> b)
    {
        auto lo = b.getX(), hi = b.getRight() - 1;

        while (lo < hi)
        {
            const auto mid = (lo + hi) / 2;

            if (clipMeets (g, b.withRight (mid + 1)))
                hi = mid;
            else
                lo = mid + 1;
        }

        const auto first = lo;
        hi = b.getRight() - 1;

        while (lo < hi)
        {
            const auto mid = (lo + hi + 1) / 2;

            if (clipMeets (g, b.withLeft (mid)))
                lo = mid;
            else
                hi = mid - 1;
        }

        return { first, lo + 1 };
    }
}

// Blocks the clip misses are passed over; in a block it meets, the run reaches from the first to
// the last column it meets (found by halving), so a strip's run is the strip's own columns.
void ClipRuns::find (juce::Graphics& g, juce::Rectangle<int> area)
{
    runs.clearQuick();
    const auto bounds = g.getClipBounds().getIntersection (area);

    for (auto x = bounds.getX(); x < bounds.getRight(); x += block)
    {
        const juce::Rectangle<int> b (x, bounds.getY(), std::min (block, bounds.getRight() - x), bounds.getHeight());

        if (! clipMeets (g, b))
            continue;

        const auto columns = metColumns (g, b);
        addRun (runs, b.withLeft (columns.getStart()).withRight (columns.getEnd()));
    }
}

void ClipRuns::paint (juce::Graphics& g, const std::function<void (juce::Graphics&)>& paintRun) const
{
    for (const auto& run : runs)
    {
        const juce::Graphics::ScopedSaveState state (g);

        if (g.reduceClipRegion (run))
            paintRun (g);
    }
}

void paintInClipRuns (juce::Graphics& g, juce::Rectangle<int> area, const std::function<void (juce::Graphics&)>& paintRun)
{
    ClipRuns runs;
    runs.find (g, area);
    runs.paint (g, paintRun);
}

void SharedClipRuns::paint (juce::Graphics& g, juce::Rectangle<int> area, const std::function<void (juce::Graphics&)>& paintRun) const
{
    if (valid)
        runs.paint (g, paintRun);
    else
        paintInClipRuns (g, area, paintRun);
}
