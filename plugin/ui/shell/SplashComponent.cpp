/*
 * Draws the start-up card and moves a slanted band of light across it. The root view's ticks reach
 * advance, which turns the time into a sweep progress and repaints only the strip the band leaves
 * and enters; a progress of -1 means no band. paint then lays up to three bitmaps over each other:
 * the card, the band, and a white cover with holes where the artwork has colour. The card bitmap
 * is made first, since the other two take their scale from it, and all are rebuilt on demand after
 * being dropped.
 */
#include "SplashComponent.h"

#include "BinaryData.h"

#include <cmath>

juce::ColourGradient makeShineGradient (juce::Point<float> from, juce::Point<float> to, float opacity)
{
    juce::ColourGradient gradient;
    gradient.point1 = from;
    gradient.point2 = to;
    gradient.isRadial = false;

    const std::pair<double, juce::uint32> stops[] = { { 0.0,  0x0000aaff }, { 0.26, 0xff00aaff }, { 0.40, 0xffe1e1fe },
                                                      { 0.54, 0xffffcb5c }, { 0.68, 0xffff4400 }, { 0.82, 0xfff384ff },
                                                      { 1.0,  0x00f384ff } };

    for (const auto& [proportion, argb] : stops)
    {
        const juce::Colour colour (argb);
        const auto alpha = std::min (255, juce::roundToInt (colour.getAlpha() * opacity));
        gradient.addColour (proportion, colour.withAlpha ((juce::uint8) alpha));
    }

    return gradient;
}

namespace
{
    struct ShineAxes
    {
        juce::Point<float> along, across;   // F: bottom-left to top-right; G: across the band
        float diagonal, length;
    };

    ShineAxes shineAxes (float w, float h)
    {
        // For a 300 x 400 card the diagonal is 500, along is (0.6, -0.8) and across is (0.8, 0.6).
        // The length 2wh/d, here 480, is the distance from the top-left to the bottom-right corner
        // measured along across, so a band that long just covers the card.
        const auto d = std::hypot (w, h);

        // An empty card has no diagonal to divide by; it gets unit axes and zero lengths.
        if (d <= 0.0f)
            return { { 1.0f, 0.0f }, { 0.0f, 1.0f }, 0.0f, 0.0f };

        return { { w / d, -h / d }, { h / d, w / d }, d, 2.0f * w * h / d };
    }

    // Offset of the band's near edge along F: outside the bottom-left corner at 0, past the
    // top-right corner at 1.
    float bandOffset (float w, float h, float progress)
    {
        const auto axes = shineAxes (w, h);

        if (axes.diagonal <= 0.0f)
            return 0.0f;

        // Measured along F from the top-left corner, the bottom-left corner lies at -h²/d and the
        // top-right at w²/d. For 300 x 400 the near edge therefore runs from -320 - 320 = -640,
        // where the far edge only touches the bottom-left corner, to 820 - 640 = 180, which is the
        // top-right corner.
        return progress * (axes.diagonal + SplashComponent::bandWidth) + (-h * h / axes.diagonal - SplashComponent::bandWidth);
    }

    juce::Rectangle<float> boundsOf (const std::array<juce::Point<float>, 4>& corners)
    {
        return juce::Rectangle<float>::findAreaContainingPoints (corners.data(), (int) corners.size());
    }
}

SplashComponent::SplashComponent (UiClock& uiClock)
    : clock (uiClock),
      artwork (juce::Drawable::createFromImageData (BinaryData::splash_tavik_bg_svg, (size_t) BinaryData::splash_tavik_bg_svgSize))
{
    // The artwork is laid over a white fill, so nothing behind the card needs painting.
    setOpaque (true);
    setBounds (0, 0, 1484, 848);
}

SplashComponent::~SplashComponent() = default;

std::array<juce::Point<float>, 4> SplashComponent::bandCorners (float width, float height, float progress)
{
    const auto axes = shineAxes (width, height);
    const auto nearEdge = axes.along * bandOffset (width, height, progress);
    const auto farEdge = nearEdge + axes.along * bandWidth;
    const auto span = axes.across * axes.length;
    return { nearEdge, farEdge, farEdge + span, nearEdge + span };
}

juce::Rectangle<int> SplashComponent::bandArea (float width, float height, float progress)
{
    // Rounds outwards to whole pixels, so the slanted band's partly covered edge pixels are
    // repainted too.
    const auto area = boundsOf (bandCorners (width, height, progress));
    const auto left = (int) std::floor (area.getX()), top = (int) std::floor (area.getY());
    return juce::Rectangle<int>::leftTopRightBottom (left, top, (int) std::ceil (area.getRight()), (int) std::ceil (area.getBottom()));
}

void SplashComponent::startShine()
{
    // A second call does not restart a running sweep. The start time is taken later, by the first
    // tick that finds the card showing.
    if (sweepActive)
        return;

    sweepActive = true;
}

void SplashComponent::stopShine()
{
    sweepActive = false;
    // The inactive step comes before the bitmaps are dropped: it sets the progress to -1 and
    // repaints the last strip, so the coming paint draws the bare card and does not build the
    // band's bitmaps again.
    advance (clock.nowMilliseconds(), false);
    dropShineImages();
}

void SplashComponent::tick()
{
    // While the card is not showing, the step is inactive and ends the sweep; once it shows again,
    // a new sweep begins at the bottom-left.
    if (sweepActive)
        advance (clock.nowMilliseconds(), isShowing());
}

void SplashComponent::advance (double nowMs, bool active)
{
    juce::Rectangle<int> area;

    if (active)
    {
        if (! sweepRunning)
            sweepStartMs = nowMs;

        sweepRunning = true;
        // Time within the current period. 7000 ms after the start gives 1000, so the progress is
        // 0.5; 3000 ms falls in the pause and gives -1.
        const auto elapsed = std::fmod (nowMs - sweepStartMs, periodMs);

        if (elapsed < bandVisibleMs)
        {
            sweepProgress = (float) (elapsed / bandVisibleMs);
            area = bandArea ((float) getWidth(), (float) getHeight(), sweepProgress);
        }
        else
        {
            sweepProgress = -1.0f;
        }
    }
    else
    {
        sweepRunning = false;
        sweepProgress = -1.0f;
    }

    // During the pause nothing was drawn and nothing will be, so there is no repaint.
    if (area.isEmpty() && lastBandArea.isEmpty())
        return;

    // The old strip must be repainted along with the new one, or the band would leave a trail.
    // When only one of them exists it is used alone, and the part outside the card is cut off.
    const auto dirty = (area.isEmpty() ? lastBandArea : lastBandArea.isEmpty() ? area : area.getUnion (lastBandArea))
                           .getIntersection (getLocalBounds());

    if (! dirty.isEmpty())
        repaint (dirty);

    lastBandArea = area;
}

void SplashComponent::renderArtwork (int pixelWidth, int pixelHeight, float scale)
{
    cachedScale = scale;
    // The band's bitmaps were made for the previous scale and size, so they go whenever the card
    // is rendered again.
    dropShineImages();
    cardImage = juce::Image (juce::Image::ARGB, pixelWidth, pixelHeight, false);
    ++artworkRenders;

    juce::Graphics g (cardImage);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.fillAll (juce::Colour (0xffffffff));

    if (artwork != nullptr)
        artwork->draw (g, 1.0f);
}

void SplashComponent::buildShineImages (int pixelWidth, int pixelHeight)
{
    // Where the artwork has colour the band shows; white and empty parts stay white.
    juce::Image mask (juce::Image::SingleChannel, pixelWidth, pixelHeight, true);
    {
        // Works on a copy, because replacing white with transparent in the artwork itself would
        // change the card. The caller has checked that the artwork exists.
        auto colouredParts = artwork->createCopy();
        colouredParts->replaceColour (juce::Colour (0xffffffff), juce::Colour (0x00ffffff));
        juce::Graphics g (mask);
        g.addTransform (juce::AffineTransform::scale (cachedScale));
        colouredParts->draw (g, 1.0f);
    }

    whiteCoverImage = juce::Image (juce::Image::ARGB, pixelWidth, pixelHeight, false);
    {
        const juce::Image::BitmapData source (mask, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData target (whiteCoverImage, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < pixelHeight; ++y)
        {
            const auto* in = source.getLinePointer (y);
            auto* out = reinterpret_cast<juce::uint32*> (target.getLinePointer (y));

            for (int x = 0; x < pixelWidth; ++x)
            {
                // The cover is the mask turned round: 255 in the mask gives 0 and lets the band
                // through, 0 gives 0xffffffff, solid white. Multiplying copies the value into all
                // four bytes, so 128 gives 0x7f7f7f7f, and the channel order does not matter.
                const auto cover = (juce::uint32) (255 - in[x * source.pixelStride]);
                out[x] = cover * 0x01010101u;   // premultiplied white at that opacity
            }
        }
    }

    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto axes = shineAxes (w, h);
    // The band at offset 0, of the same shape that bandCorners gives. Because along points
    // upwards, its box reaches above y = 0, and shineBandOrigin keeps that shift so paint can add
    // it back.
    const std::array<juce::Point<float>, 4> atZero { juce::Point<float>(), axes.along * bandWidth,
                                                     axes.along * bandWidth + axes.across * axes.length, axes.across * axes.length };
    const auto box = boundsOf (atZero).getSmallestIntegerContainer();
    shineBandOrigin = box.getPosition().toFloat();

    shineBandImage = juce::Image (juce::Image::ARGB, std::max (1, (int) std::ceil ((float) box.getWidth() * cachedScale)),
                                  std::max (1, (int) std::ceil ((float) box.getHeight() * cachedScale)), true);
    juce::Graphics g (shineBandImage);
    g.addTransform (juce::AffineTransform::translation (-shineBandOrigin).scaled (cachedScale));
    g.setGradientFill (makeShineGradient ({}, axes.along * bandWidth, bandOpacity));
    juce::Path band;
    band.addQuadrilateral (atZero[0].x, atZero[0].y, atZero[1].x, atZero[1].y, atZero[2].x, atZero[2].y, atZero[3].x, atZero[3].y);
    g.fillPath (band);
}

void SplashComponent::dropShineImages()
{
    whiteCoverImage = {};
    shineBandImage = {};
}

void SplashComponent::paint (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto pixelWidth = juce::roundToInt ((float) getWidth() * scale);
    const auto pixelHeight = juce::roundToInt ((float) getHeight() * scale);

    // Renders again only when the pixel scale or size has changed or the bitmap was dropped;
    // ordinary sweep repaints reuse it.
    if (pixelWidth >= 1 && pixelHeight >= 1
        && (std::abs (scale - cachedScale) >= 0.001f || ! cardImage.isValid()
            || cardImage.getWidth() != pixelWidth || cardImage.getHeight() != pixelHeight))
        renderArtwork (pixelWidth, pixelHeight, scale);

    if (! cardImage.isValid())
    {
        g.fillAll (juce::Colour (0xffffffff));
        return;
    }

    // The bitmaps hold physical pixels, so they are drawn shrunk by the scale and land one to one
    // on the screen.
    const auto toLogical = juce::AffineTransform::scale (1.0f / cachedScale);
    g.drawImageTransformed (cardImage, toLogical);

    if (sweepProgress < 0.0f)
        return;

    // Built at the first paint that has a band to show, so a card whose shine never runs does not
    // pay for them.
    if ((! whiteCoverImage.isValid() || ! shineBandImage.isValid()) && artwork != nullptr)
        buildShineImages (cardImage.getWidth(), cardImage.getHeight());

    if (! whiteCoverImage.isValid() || ! shineBandImage.isValid())
        return;

    const auto axes = shineAxes ((float) getWidth(), (float) getHeight());
    // Moved by whole physical pixels, the band is copied rather than resampled.
    const auto exact = (shineBandOrigin + axes.along * bandOffset ((float) getWidth(), (float) getHeight(), sweepProgress)) * cachedScale;
    // At scale 1.5 a position of 10.3 is 15.45 pixels, rounds to 15 and is placed at 10.
    const auto place = juce::Point<float> (std::round (exact.x), std::round (exact.y)) / cachedScale;
    g.drawImageTransformed (shineBandImage, toLogical.translated (place));
    // Drawn last: it hides the band wherever the artwork is white or empty.
    g.drawImageTransformed (whiteCoverImage, toLogical);
}

void SplashComponent::visibilityChanged()
{
    if (isVisible())
        return;

    // With the card bitmap gone, the next paint after showing renders the artwork afresh.
    cardImage = {};
    dropShineImages();
    cachedScale = 0.0f;
}
