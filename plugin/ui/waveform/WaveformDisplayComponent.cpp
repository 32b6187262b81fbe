#include "WaveformDisplayComponent.h"

WaveformDisplayComponent::WaveformDisplayComponent (std::deque<WaveformPeak>&& initialPeaks, int initialColumnCount)
    : peaks (std::move (initialPeaks)), columnCount (initialColumnCount)
{
    setOpaque (false);
    setBufferedToImage (true);
    setInterceptsMouseClicks (false, false);
}

void WaveformDisplayComponent::setPeaks (std::deque<WaveformPeak> newPeaks, int newColumnCount)
{
    peaks = std::move (newPeaks);
    columnCount = newColumnCount;
    repaint();
}

const VoiceSpan* WaveformDisplayComponent::spanCovering (int column) const noexcept
{
    for (const auto& span : voiceSpans)
        if (span.first >= 0 && span.last >= 0 && span.first <= column && column <= span.last)
            return &span;

    return nullptr;
}

void WaveformDisplayComponent::paint (juce::Graphics& g)
{
    using Geometry = WaveformGeometry;
    const auto width = (float) getWidth(), height = (float) getHeight();
    const auto clip = g.getClipBounds();
    const auto count = std::min (columnCount, (int) std::trunc ((width - Geometry::leftInset) / Geometry::columnStep));

    if (columnCount == 0 || count <= 0 || clip.isEmpty() || height <= 0.0f)
        return;

    for (int i = 0; i < count && i < (int) peaks.size(); ++i)
    {
        const auto x = Geometry::columnX (i);

        if (std::ceil (x + Geometry::columnWidth) + 2.0f < (float) clip.getX() || std::floor (x) - 2.0f > (float) clip.getRight())
            continue;

        const auto [top, bottom] = peakBarRows (peaks[(size_t) i], height);
        const auto* voice = spanCovering (i);
        const auto selected = voice == nullptr && selectedColumns.isValid() && selectedColumns.first <= i && i <= selectedColumns.last;

        if (voice == nullptr && ! selected)
        {
            paintBar (g, x, top, bottom, dimAlpha);
            continue;
        }

        const auto band = voice != nullptr ? voice->band : selectedBand;

        if (! band.isValid())
        {
            paintBar (g, x, top, bottom, 1.0f);
            continue;
        }

        // Full strength inside the lane, dimmed above and below it.
        const juce::Rectangle<int> lane (0, (int) std::floor (band.yTop), getWidth(),
                                         (int) std::ceil (band.yBottom) - (int) std::floor (band.yTop));
        {
            const juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (lane);
            paintBar (g, x, top, bottom, 1.0f);
        }
        {
            const juce::Graphics::ScopedSaveState state (g);
            g.excludeClipRegion (lane);
            paintBar (g, x, top, bottom, dimAlpha);
        }
    }
}

void WaveformDisplayComponent::paintBar (juce::Graphics& g, float x, float top, float bottom, float alpha) const
{
    juce::ColourGradient gradient (withAlphaFactor (edgeColour, alpha), 0.0f, top, withAlphaFactor (edgeColour, alpha), 0.0f, bottom, false);
    gradient.addColour (0.085, withAlphaFactor (outerColour, alpha));
    gradient.addColour (0.265, withAlphaFactor (innerColour, alpha));
    gradient.addColour (0.5, withAlphaFactor (centreColour, alpha));
    gradient.addColour (0.755, withAlphaFactor (innerColour, alpha));
    gradient.addColour (0.905, withAlphaFactor (outerColour, alpha));
    g.setGradientFill (gradient);
    g.fillRect (x, top, WaveformGeometry::columnWidth, bottom - top);
}
