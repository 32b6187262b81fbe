#include "WaveformDisplayComponent.h"

#include "ui/widgets/PictureOverlay.h"


WaveformDisplayComponent::WaveformDisplayComponent (std::deque<WaveformPeak>&& initialPeaks, int initialColumnCount)
    : peaks (std::move (initialPeaks)), columnCount (initialColumnCount)
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
}

void WaveformDisplayComponent::setPeaks (std::deque<WaveformPeak> newPeaks, int newColumnCount)
{
    peaks = std::move (newPeaks);
    columnCount = newColumnCount;
    looksChanged = true;
    validArea.clear();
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
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (getWidth() <= 0 || getHeight() <= 0 || scale <= 0.0f)
        return;

    const auto windowPhase = windowPixelPhase (*this, g);
    redrawPicture (scale, windowPhase.value_or (juce::Point<float>()));

    // In its window the picture lies on the window's pixels: each run of the repaint copies its own
    // columns. Elsewhere (a snapshot from anywhere) it is laid whole, resampled where it falls
    // between pixels.
    if (windowPhase.has_value())
        paintInRuns (g, [this] (juce::Graphics& run) { copyPictureRunOnto (run, picture, getLocalBounds(), pictureScale, picturePhase, getAlpha()); });
    else
        copyPictureOnto (g, picture, getLocalBounds(), pictureScale, picturePhase, getAlpha());
}

void WaveformDisplayComponent::setUnderlay (const std::vector<BoxBackground::Part>& parts)
{
    if (parts == underlay)
        return;

    // Drawn again whole: the parts' gradients round a step differently where a clip cuts them, and
    // they change only with the chops, the hover, the voices and the drags, not with the playheads.
    validArea.clear();
    underlay = parts;
}

void WaveformDisplayComponent::setBackdrop (OpaqueBackdrop* newBackdrop)
{
    if (newBackdrop == backdrop.get())
        return;

    backdrop = newBackdrop;
    picture = {};
    repaint();
}

// The backdrop's look of this area changes with the backdrop and with where the area lies on it.
void WaveformDisplayComponent::invalidateForBackdrop()
{
    if (backdrop == nullptr)
        return;

    const auto corner = backdrop->cornerOf (*this);

    if (backdrop->getRevision() != backdropShown.revision || corner != backdropShown.corner)
        validArea.clear();

    backdropShown = { backdrop->getRevision(), corner };
}

WaveformDisplayComponent::ColumnLook WaveformDisplayComponent::lookOf (int column) const noexcept
{
    const auto* voice = spanCovering (column);
    const auto selected = voice == nullptr && selectedColumns.isValid() && selectedColumns.first <= column && column <= selectedColumns.last;

    if (voice == nullptr && ! selected)
        return { dimAlpha, {} };

    const auto band = voice != nullptr ? voice->band : selectedBand;
    return band.isValid() ? ColumnLook { dimAlpha, band } : ColumnLook { 1.0f, {} };
}

// Each run of columns whose look changed is drawn again with its neighbours' edges, as a repaint of
// its strip would.
void WaveformDisplayComponent::invalidateChangedColumns()
{
    const auto count = (int) peaks.size();
    looks.resize ((size_t) count);

    for (int i = 0; i < count; ++i)
        looks[(size_t) i] = lookOf (i);

    if (shownLooks.size() != looks.size())
    {
        validArea.clear();
        return;
    }

    const auto geo = WaveformGeometry::of (*this, 0.0f, 1.0f, columnCount);

    for (int first = 0; first < count; ++first)
    {
        if (looks[(size_t) first] == shownLooks[(size_t) first])
            continue;

        auto last = first;

        while (last + 1 < count && looks[(size_t) last + 1] != shownLooks[(size_t) last + 1])
            ++last;

        validArea.subtract (geo.columnStrip (first, last, 2));
        first = last;
    }
}

void WaveformDisplayComponent::redrawPicture (float scale, juce::Point<float> phase)
{
    const auto width = std::max (1, (int) std::ceil ((float) getWidth() * scale + phase.x));
    const auto height = std::max (1, (int) std::ceil ((float) getHeight() * scale + phase.y));

    const auto opaque = backdrop != nullptr;

    if (! picture.isValid() || picture.getWidth() != width || picture.getHeight() != height || pictureScale != scale || picturePhase != phase)
    {
        picture = juce::Image (opaque ? juce::Image::RGB : juce::Image::ARGB, width, height, true);
        pictureScale = scale;
        picturePhase = phase;
        validArea.clear();
    }

    invalidateForBackdrop();

    if (looksChanged)
    {
        invalidateChangedColumns();
        std::swap (shownLooks, looks);
        looksChanged = false;
    }

    if (validArea.containsRectangle (getLocalBounds()))
        return;

    // A gradient cut by a clip rounds a step differently from a whole one: columns redrawn over a
    // saved chop's background take the whole picture with them (a hover or a voice starting, not a
    // playhead's step), and so does any change over a backdrop, whose resampled fills round the same
    // way.
    juce::RectangleList<int> invalid (getLocalBounds());
    invalid.subtract (validArea);

    if (opaque || std::any_of (underlay.begin(), underlay.end(), [&invalid] (const BoxBackground::Part& part) { return invalid.intersectsRectangle (part.area.getSmallestIntegerContainer()); }))
        validArea.clear();

    juce::Graphics pictureGraphics (picture);
    pictureGraphics.addTransform (juce::AffineTransform::scale (scale).translated (phase));

    for (const auto& valid : validArea)
        pictureGraphics.excludeClipRegion (valid);

    if (opaque)
    {
        backdrop->paintBehind (pictureGraphics, *this);
    }
    else
    {
        pictureGraphics.getInternalContext().setFill (juce::Colours::transparentBlack);
        pictureGraphics.getInternalContext().fillRect (getLocalBounds(), true);
    }

    BoxBackground::paint (pictureGraphics, underlay);
    pictureGraphics.setColour (juce::Colours::black);
    paintBars (pictureGraphics);
    validArea = getLocalBounds();
}

void WaveformDisplayComponent::paintBars (juce::Graphics& g)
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
        const auto& look = shownLooks[(size_t) i];

        if (! look.band.isValid())
        {
            paintBar (g, x, top, bottom, look.alpha);
            continue;
        }

        const auto band = look.band;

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
            paintBar (g, x, top, bottom, look.alpha);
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
