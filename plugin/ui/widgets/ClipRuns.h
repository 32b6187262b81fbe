#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A frame of playheads repaints a handful of narrow strips spread across the screen. The renderer
// then draws each layer over the strips' whole bounding box, cut against the strip list at every
// image copy and fill, and under a scaled window it cannot tell which shapes miss every strip (its
// intersection test answers for the bounding box). Painting once per run of columns the clip
// really meets, with the clip reduced to that run, draws every pixel once, by the same operations,
// while each copy, fill and cull works on one narrow run.
//
// Threads: the message thread.
class ClipRuns
{
public:
    // The runs of columns of `area` (in g's coordinates) that g's clip meets, left to right, each
    // the clip's bounds tall and at least a few pixels from the next.
    void find (juce::Graphics& g, juce::Rectangle<int> area);

    // Paints once per run found, the clip reduced to it.
    void paint (juce::Graphics& g, const std::function<void (juce::Graphics&)>& paintRun) const;

    const juce::Array<juce::Rectangle<int>>& getRuns() const noexcept { return runs; }

private:
    juce::Array<juce::Rectangle<int>> runs;
};

// Finds the runs of `area` and paints in them.
void paintInClipRuns (juce::Graphics& g, juce::Rectangle<int> area, const std::function<void (juce::Graphics&)>& paintRun);

// The runs a parent found for the layers painted over it in the same pass, which share its size
// and its clip: the parent finds them in paint() and drops them in paintOverChildren(), so a layer
// painted on its own (outside its parent's pass) finds its own.
//
// Threads: the message thread.
class SharedClipRuns
{
public:
    void findFor (juce::Graphics& g, juce::Rectangle<int> area) { runs.find (g, area); valid = true; }
    void drop() noexcept                                          { valid = false; }

    // Paints `area` in the parent's runs while its pass lasts, else in runs of its own.
    void paint (juce::Graphics& g, juce::Rectangle<int> area, const std::function<void (juce::Graphics&)>& paintRun) const;

private:
    ClipRuns runs;
    bool valid = false;
};
