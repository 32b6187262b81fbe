#include "ClipRuns.h"

namespace
{
    constexpr int block = 64;

    // Runs closer than this are joined: the screen pixels under runs at least this far apart never
    // touch at any scale the screen offers (down to a quarter), so no pixel is painted twice.
    constexpr int minimumGap = 4;

    void addRun (juce::Array<juce::Rectangle<int>>& runs, juce::Rectangle<int> r)
    {
        if (! runs.isEmpty() && r.getX() - runs.getReference (runs.size() - 1).getRight() < minimumGap)
            runs.getReference (runs.size() - 1).setRight (r.getRight());
        else
            runs.add (r);
    }
}

// Blocks the clip misses are passed over; in a block it meets, the run reaches from the first to
// the last column it meets, so a strip's run is the strip's own columns. The clip reduced to the
// block is the true intersection under any scale (the renderer's own intersection test compares
// bounds only once the window is scaled), and its bounds are the columns it meets.
void ClipRuns::find (juce::Graphics& g, juce::Rectangle<int> area)
{
    runs.clearQuick();
    const auto bounds = g.getClipBounds().getIntersection (area);

    for (auto x = bounds.getX(); x < bounds.getRight(); x += block)
    {
        const juce::Rectangle<int> b (x, bounds.getY(), std::min (block, bounds.getRight() - x), bounds.getHeight());
        const juce::Graphics::ScopedSaveState state (g);

        if (g.reduceClipRegion (b))
            addRun (runs, b.withLeft (std::max (b.getX(), g.getClipBounds().getX())).withRight (std::min (b.getRight(), g.getClipBounds().getRight())));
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
