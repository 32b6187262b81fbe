#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A component's picture kept at the screen's pixel scale, as the framework's buffered-to-image
// cache keeps it, but laid over the screen one run of the repainted area at a time
// (paintInClipRuns): a backdrop under a frame of narrow playhead strips is copied into the strips,
// not over their whole bounding box cut against the strip list.
//
// Threads: the message thread.
class ClipRunCachedImage : public juce::CachedComponentImage
{
public:
    explicit ClipRunCachedImage (juce::Component& ownerToCache) noexcept : owner (ownerToCache) {}

    void paint (juce::Graphics& g) override;
    bool invalidateAll() override                                  { validArea.clear(); return true; }
    bool invalidate (const juce::Rectangle<int>& area) override    { validArea.subtract (area); return true; }
    void releaseResources() override                               { image = {}; }

private:
    juce::Component& owner;
    juce::Image image;
    juce::RectangleList<int> validArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClipRunCachedImage)
};
