/*
 * Paints the main screen's backdrop in layers, each drawn over the last, and lends the same
 * painting to views lying on top of it. The constructor loads both pictures before it installs the
 * cached image. Afterwards a new size or picture is announced through lookChanged(), and
 * paintBehind() runs paint() again, shifted and clipped to the asking view.
 */
#include "BackgroundSection.h"

#include "BinaryData.h"

#include "ui/widgets/WindowPixelCachedImage.h"

BackgroundSection::BackgroundSection()
    : OpaqueBackdrop (static_cast<juce::Component&> (*this))
{
    // Black first, so every pixel is covered: what lies behind it is not painted under it, and its
    // picture is copied, not blended.
    setOpaque (true);
    fadedRectangle = juce::Drawable::createFromImageData (BinaryData::faded_rectangle_svg, (size_t) BinaryData::faded_rectangle_svgSize);
    backgroundImage = juce::ImageFileFormat::loadFrom (BinaryData::static_background_png, (size_t) BinaryData::static_background_pngSize);
    resized();
    repaint();
    setCachedComponentImage (new WindowPixelCachedImage (*this, this));
}

BackgroundSection::~BackgroundSection() = default;

void BackgroundSection::setBackgroundImage (juce::Image image)
{
    backgroundImage = std::move (image);
    lookChanged();
    repaint();
}

void BackgroundSection::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.setColour (juce::Colour (0xff000000));
    g.fillRect (0.0f, 0.0f, w, h);

    if (backgroundImage.isValid())
        g.setTiledImageFill (backgroundImage, 0, 0, 1.0f);
    else
        g.setColour (juce::Colour (0xff12161a));

    g.fillRect (getLocalBounds());

    if (fadedRectangle != nullptr)
        fadedRectangle->draw (g, 1.0f);

    juce::ColourGradient rule (juce::Colour (0xff1e2224), 0.0f, (float) ruleY, juce::Colour (0xff1e2224), w, (float) ruleY, false);
    rule.addColour (0.5, juce::Colour (0xff3c3938));
    g.setGradientFill (rule);
    g.fillRect (0.0f, (float) ruleY, w, 1.0f);
}

void BackgroundSection::paintBehind (juce::Graphics& g, const juce::Component& view)
{
    const juce::Graphics::ScopedSaveState state (g);
    const auto corner = getLocalPoint (&view, juce::Point<float>());
    // For a view at (20, 100) everything shifts by (-20, -100), so the tiles and the rule line up
    // with the backdrop around the view.
    g.addTransform (juce::AffineTransform::translation (-corner.x, -corner.y));

    // The clip follows the shift because its area is in backdrop coordinates; when nothing is left
    // to draw, the painting is skipped.
    if (g.reduceClipRegion (getLocalArea (&view, view.getLocalBounds())))
        paint (g);
}
