#pragma once

#include "ui/widgets/UiClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The rainbow gradient of the splash's shine, along from -> to, every stop's alpha times opacity.
juce::ColourGradient makeShineGradient (juce::Point<float> from, juce::Point<float> to, float opacity);

// The start-up card: the splash artwork on white over the whole canvas, with a shine band that
// sweeps from the bottom-left to the top-right corner during the first 2 s of every 6 s while the
// shine runs. The artwork is large, so it is rendered once per pixel scale into a bitmap; the band
// uses two more bitmaps and repaints only the strip it moves through. Hidden, it keeps no bitmaps.
// Message thread only.
class SplashComponent : public juce::Component
{
public:
    static constexpr double periodMs = 6000.0;
    static constexpr double bandVisibleMs = 2000.0;
    static constexpr float bandWidth = 320.0f;
    static constexpr float bandOpacity = 0.4f;

    explicit SplashComponent (UiClock& clock = UiClock::system());
    ~SplashComponent() override;

    // The root view runs the shine while the card shows, ticking it from its own refresh; stopping
    // erases the band with one last tick and frees the band's bitmaps.
    void startShine();
    void stopShine();
    bool isShineRunning() const noexcept   { return sweepActive; }

    // One step of the shine at the clock's time; nothing while it does not run.
    void tick();

    // One step of the shine at a given time (tick passes the clock's time and whether the card shows).
    void advance (double nowMs, bool active);

    // The band's corners at a progress, for a card of that size: near edge first, along the sweep.
    static std::array<juce::Point<float>, 4> bandCorners (float width, float height, float progress);
    static juce::Rectangle<int> bandArea (float width, float height, float progress);

    float getSweepProgress() const noexcept          { return sweepProgress; }
    juce::Rectangle<int> getLastBandArea() const     { return lastBandArea; }
    bool hasCachedArtwork() const noexcept           { return cardImage.isValid(); }
    bool hasShineImages() const noexcept             { return whiteCoverImage.isValid() || shineBandImage.isValid(); }
    int getArtworkRenderCount() const noexcept       { return artworkRenders; }

    void paint (juce::Graphics& g) override;
    void resized() override {}
    void visibilityChanged() override;

private:
    void renderArtwork (int pixelWidth, int pixelHeight, float scale);
    void buildShineImages (int pixelWidth, int pixelHeight);
    void dropShineImages();

    UiClock& clock;
    std::unique_ptr<juce::Drawable> artwork;
    juce::Image cardImage;
    juce::Image whiteCoverImage;
    juce::Image shineBandImage;
    juce::Point<float> shineBandOrigin;   // the band bitmap's top-left at offset 0, in logical pixels
    float cachedScale = 0.0f;
    bool sweepRunning = false;
    double sweepStartMs = 0.0;
    float sweepProgress = -1.0f;
    bool sweepActive = false;
    juce::Rectangle<int> lastBandArea;
    int artworkRenders = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SplashComponent)
};
