#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class OpaqueBackdrop;

// A component's picture kept at the window's pixels, as the framework's buffered-to-image cache
// keeps it, but drawn at the component's pixel phase in the window and laid over the screen as
// one tiled fill (copyPictureOnto): a backdrop under a frame of narrow playhead strips is copied
// into the strips pixel for pixel, with no coverage table per strip. A backdrop's picture is not
// laid where the views covering the backdrop paint it themselves.
//
// Threads: the message thread.
class WindowPixelCachedImage : public juce::CachedComponentImage
{
public:
    explicit WindowPixelCachedImage (juce::Component& ownerToCache, const OpaqueBackdrop* backdropOfOwner = nullptr) noexcept
        : owner (ownerToCache), backdrop (backdropOfOwner) {}

    void paint (juce::Graphics& g) override;
    bool invalidateAll() override                                  { validArea.clear(); return true; }
    bool invalidate (const juce::Rectangle<int>& area) override    { validArea.subtract (area); return true; }
    void releaseResources() override                               { image = {}; }

private:
    juce::Component& owner;
    const OpaqueBackdrop* backdrop;
    juce::Image image;
    float imageScale = 0.0f;
    juce::Point<float> imagePhase;
    juce::RectangleList<int> validArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowPixelCachedImage)
};
