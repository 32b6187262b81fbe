#include "BenchSupport.h"

#include "ui/shell/SplashComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// One paint of the splash into a window-sized image at a pixel scale: the first renders the
// artwork, the others draw the cached bitmap (and, with the band, the band and its white cover).
void splashPaint (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 100.0f;
    const bool withBand = state.range (1) != 0;
    SplashComponent splash;
    splash.setVisible (true);

    if (withBand)
    {
        splash.advance (0.0, true);
        splash.advance (1000.0, true);
    }

    juce::Image target (juce::Image::ARGB, juce::roundToInt (1484 * scale), juce::roundToInt (848 * scale), false);
    const auto paint = [&]
    {
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        splash.paintEntireComponent (g, false);
    };
    paint();   // renders the artwork and builds the band's bitmaps

    for (auto _ : state)
    {
        paint();
        benchmark::DoNotOptimize (target.getPixelAt (0, 0));
    }

    state.counters["artwork_renders"] = splash.getArtworkRenderCount();
}

// The artwork rendered afresh each time, as after a change of pixel scale.
void splashArtworkRender (benchmark::State& state)
{
    SplashComponent splash;
    splash.setVisible (true);
    juce::Image target (juce::Image::ARGB, 1484, 848, false);

    for (auto _ : state)
    {
        splash.setVisible (false);   // drops the cached bitmaps
        splash.setVisible (true);
        juce::Graphics g (target);
        splash.paintEntireComponent (g, false);
    }
}
}

BENCHMARK (splashPaint)->Args ({ 100, 0 })->Args ({ 100, 1 })->Args ({ 200, 1 })->Unit (benchmark::kMillisecond);
BENCHMARK (splashArtworkRender)->Unit (benchmark::kMillisecond);
