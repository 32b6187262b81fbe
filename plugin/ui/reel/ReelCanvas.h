#pragma once

#include "ReelCanvasLayout.h"

#include "core/TrackCount.h"
#include "ui/context/ViewContext.h"
#include "ui/pool/ChopPoolStrip.h"

#include <array>
#include <memory>

// The portrait picture a reel shows: the tiled background, the logo, the reel title, the watermark
// naming the producer and, for every track with saved chops, its name over a strip of its tiles
// (numbered on across the tracks). The recorder card shows it as its preview, and the frame
// capture paints it, scaled, into the reel's frames, so everything here is drawn in the canvas's
// own pixels and holds up under a uniform scale. It owns no model data: ten times a second it
// reads the saved-chop counts and the texts and lays itself out again when they changed. It takes
// no clicks itself.
//
// Threads: the message thread.
class ReelCanvas final : public juce::Component
{
public:
    static constexpr int refreshHz = 10;
    static constexpr float stripReferenceWidth = 1444.0f;

    explicit ReelCanvas (const ViewContext& context);
    ~ReelCanvas() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Paints the canvas, stretched, into a frame of the reel. The backdrop (black and the tiled
    // background) is resampled into a picture of the frame's size once and copied into every
    // frame after it: resampled for each HD frame it was most of the frame's time.
    void paintFrame (juce::Image& frame);

    // The tick's work: true when something changed and the canvas was laid out again.
    bool refresh();

    ChopPoolStrip& getStrip (int track) noexcept          { return *strips[(size_t) track]; }
    const ReelCanvasLayout& getLayout() const noexcept    { return layout; }
    int getTitleLines() const noexcept                    { return titleLines; }

private:
    bool refreshCounts();
    bool refreshTexts();
    void layOutStrips();

    const ViewContext& context;
    std::array<std::unique_ptr<ChopPoolStrip>, numTracks> strips;
    juce::Typeface::Ptr typeface;
    juce::Image background;
    std::unique_ptr<juce::Drawable> logo;

    void paintBackdrop (juce::Graphics& g) const;

    juce::Image frameBackdrop;        // the backdrop at the last frame's size
    bool backdropInFrame = false;     // set while paintFrame paints over its copied backdrop

    ReelCanvasLayout layout;
    juce::GlyphArrangement titleGlyphs;
    int titleLines = 1;

    juce::String title, producerTag;
    std::array<juce::String, numTracks> trackNames;
    std::array<int, numTracks> savedChopCounts;
    ViewTick::Subscription tickSubscription;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReelCanvas)
};
