#include "ClipRuns.h"

namespace
{
    constexpr int coarseBlock = 32, fineBlock = 4;

    // Exact under any scale: the reduced clip is the true intersection, where the renderer's own
    // intersection test only compares bounds once the window is scaled.
    bool clipMeets (juce::Graphics& g, juce::Rectangle<int> r)
    {
        const juce::Graphics::ScopedSaveState state (g);
        return g.reduceClipRegion (r);
    }

    // Blocks that touch join one run. Runs apart by a whole block cover no screen pixel twice (a
    // block is at least a pixel wide at any scale the screen offers).
    void addRun (juce::Array<juce::Rectangle<int>>& runs, juce::Rectangle<int> r)
    {
        if (! runs.isEmpty() && runs.getReference (runs.size() - 1).getRight() == r.getX())
            runs.getReference (runs.size() - 1).setRight (r.getRight());
        else
            runs.add (r);
    }
}

// Pixel columns at a run's ends that the clip misses are left out (a strip rarely fills its last
// block), so every layer copies and blends a few columns less.
static void trimEnds (juce::Graphics& g, juce::Rectangle<int>& run)
{
    while (run.getWidth() > 1 && ! clipMeets (g, run.withWidth (1)))
        run.setLeft (run.getX() + 1);

    while (run.getWidth() > 1 && ! clipMeets (g, run.withLeft (run.getRight() - 1)))
        run.setRight (run.getRight() - 1);
}

void ClipRuns::find (juce::Graphics& g, juce::Rectangle<int> area)
{
    runs.clearQuick();
    const auto bounds = g.getClipBounds().getIntersection (area);

    for (auto x = bounds.getX(); x < bounds.getRight(); x += coarseBlock)
    {
        const juce::Rectangle<int> coarse (x, bounds.getY(), std::min (coarseBlock, bounds.getRight() - x), bounds.getHeight());

        if (! clipMeets (g, coarse))
            continue;

        for (auto fx = coarse.getX(); fx < coarse.getRight(); fx += fineBlock)
        {
            const juce::Rectangle<int> fine (fx, coarse.getY(), std::min (fineBlock, coarse.getRight() - fx), coarse.getHeight());

            if (clipMeets (g, fine))
                addRun (runs, fine);
        }
    }

    for (auto& run : runs)
        trimEnds (g, run);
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
