// Painting a repaint run by run: every pixel of the repainted area is painted exactly once, at any
// window scale and pixel phase, and a picture laid over at the scale and phase it was drawn at
// gives the pixels drawing directly gives.

#include "support/ViewImages.h"

#include "ui/widgets/ClipRuns.h"
#include "ui/widgets/PictureOverlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
constexpr int width = 400, height = 60;

struct Frame
{
    const char* name;
    float scale;
    juce::Point<float> phase;              // where the area's corner falls inside a window pixel
    juce::RectangleList<int> strips;       // the repainted area, in the area's own units
};

juce::RectangleList<int> stripsAt (std::initializer_list<int> lefts, int stripWidth)
{
    juce::RectangleList<int> strips;

    for (const auto x : lefts)
        strips.add ({ x, 0, stripWidth, height });

    return strips;
}

const Frame frames[] = {
    { "one strip, whole scale", 1.0f, {}, stripsAt ({ 100 }, 7) },
    { "playheads at 90 %, between pixels", 0.9f, { 0.4f, 0.7f }, stripsAt ({ 3, 40, 41 + 7, 130, 250, 393 }, 7) },
    { "strips a block apart at 90 %", 0.9f, { 0.95f, 0.05f }, stripsAt ({ 8, 20, 32, 44 }, 4) },
    { "playheads at 125 %", 1.25f, { 0.5f, 0.25f }, stripsAt ({ 0, 77, 200, 301 }, 9) },
    { "playheads at 150 %", 1.5f, { 0.5f, 0.5f }, stripsAt ({ 10, 11 + 9, 222, 390 }, 9) },
    { "the whole area at 200 %", 2.0f, {}, juce::RectangleList<int> ({ 0, 0, width, height }) },
    { "a strip and a short box", 1.5f, { 0.25f, 0.75f }, [] { auto s = stripsAt ({ 60 }, 5); s.add ({ 200, 20, 30, 10 }); return s; }() },
};

// An image of the window's pixels under the area, painted through `paint` with the frame's
// transform and its strips as the clip.
juce::Image paintFrame (const Frame& frame, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, (int) std::ceil ((float) width * frame.scale + 1.0f),
                       (int) std::ceil ((float) height * frame.scale + 1.0f), true);
    image.clear (image.getBounds(), juce::Colour (0xff1b1a19));
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (frame.scale).translated (frame.phase));

    g.reduceClipRegion (frame.strips);

    paint (g);
    return image;
}

// Shapes with soft edges, gradients and text: every edge falls between pixels somewhere.
void drawShapes (juce::Graphics& g)
{
    juce::ColourGradient gradient (juce::Colour (0xc0ff4020), 0.0f, 3.3f, juce::Colour (0x4020a0ff), 0.0f, 51.7f, false);
    gradient.addColour (0.4, juce::Colour (0xe0f0e0d0));
    g.setGradientFill (gradient);
    g.fillRoundedRectangle (2.3f, 3.3f, 390.6f, 48.4f, 3.0f);
    g.setColour (juce::Colour (0x9000ff80));
    g.fillEllipse (37.2f, 10.1f, 120.5f, 33.3f);
    g.setColour (juce::Colour (0xffe0c080));
    g.drawRoundedRectangle (199.5f, 5.5f, 97.0f, 40.0f, 3.0f, 1.0f);
    g.drawText ("12", juce::Rectangle<float> (300.0f, 20.0f, 40.0f, 20.0f), juce::Justification::centred);
}
}

// A half-transparent fill, painted run by run over the strips, is the fill painted once over them:
// a pixel painted twice would be darker, one left out empty.
TEST (ClipRunsTest, EveryPixelOfTheRepaintIsPaintedOnce)
{
    for (const auto& frame : frames)
    {
        SCOPED_TRACE (frame.name);
        const auto fill = [] (juce::Graphics& g) { g.fillAll (juce::Colour (0x80ff2000)); };
        const auto once = paintFrame (frame, fill);
        const auto inRuns = paintFrame (frame, [&fill] (juce::Graphics& g) { paintInClipRuns (g, { 0, 0, width, height }, fill); });

        const auto difference = compareImages (inRuns, once, 0);
        EXPECT_EQ (difference.differingPixels, 0) << "largest channel step " << difference.largestChannelDifference;
    }
}

// Shapes painted run by run match the shapes painted once, inside the strips, and leave the rest.
// A path's outline is traced within the clip's bounds, which rounds the coverage of a pixel it
// crosses a step or so differently under another clip, so the channels may differ by that much.
TEST (ClipRunsTest, ShapesPaintedRunByRunMatchOnePaint)
{
    for (const auto& frame : frames)
    {
        SCOPED_TRACE (frame.name);
        const auto once = paintFrame (frame, drawShapes);
        const auto inRuns = paintFrame (frame, [] (juce::Graphics& g) { paintInClipRuns (g, { 0, 0, width, height }, drawShapes); });
        const auto difference = compareImages (inRuns, once, 0);
        EXPECT_LE (difference.largestChannelDifference, 3) << difference.differingPixels << " pixels differ";
    }
}

// A picture drawn at the window's scale and the area's pixel phase, see-through or opaque, laid
// over the strips whole or run by run, is copied onto the window's pixels one for one, however the
// strips cut it.
TEST (PictureOverlayTest, APictureDrawnAtTheScreensScaleAndPhaseIsCopiedPixelForPixel)
{
    for (const auto& frame : frames)
    for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
    {
        SCOPED_TRACE (juce::String (frame.name) + (format == juce::Image::RGB ? ", opaque" : ""));
        juce::Image picture (format, (int) std::ceil ((float) width * frame.scale + frame.phase.x),
                             (int) std::ceil ((float) height * frame.scale + frame.phase.y), true);
        {
            juce::Graphics g (picture);
            g.addTransform (juce::AffineTransform::scale (frame.scale).translated (frame.phase));
            drawShapes (g);
        }

        // The picture copied whole onto the window's pixels, through the strips' pixels.
        const auto direct = paintFrame (frame, [&] (juce::Graphics& g)
        {
            g.addTransform (juce::AffineTransform::translation (-frame.phase).scaled (1.0f / frame.scale));
            g.drawImageAt (picture, 0, 0);
        });
        const auto laid = paintFrame (frame, [&] (juce::Graphics& g)
        {
            copyPictureOnto (g, picture, { 0, 0, width, height }, frame.scale, frame.phase);
        });
        const auto laidRunByRun = paintFrame (frame, [&] (juce::Graphics& g)
        {
            paintInClipRuns (g, { 0, 0, width, height }, [&] (juce::Graphics& run)
            {
                copyPictureRunOnto (run, picture, { 0, 0, width, height }, frame.scale, frame.phase);
            });
        });

        for (const auto* copy : { &laid, &laidRunByRun })
        {
            const auto difference = compareImages (*copy, direct, 0);
            EXPECT_EQ (difference.differingPixels, 0) << (copy == &laid ? "whole" : "run by run") << ", largest channel step " << difference.largestChannelDifference;
        }
    }
}

// Off screen a component's corner is on a pixel.
TEST (PictureOverlayTest, AComponentOffScreenHasNoPixelPhase)
{
    juce::Component component;
    component.setBounds (10, 20, 30, 40);
    juce::Image image (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (0.9f));
    EXPECT_FALSE (windowPixelPhase (component, g).has_value());
    EXPECT_EQ (screenPixelPhase (component, g), juce::Point<float>());
}
