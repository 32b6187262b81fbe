/*
 * Paints the portrait reel picture, both on screen and into the images of a recording. A tick
 * compares the session's chop counts and texts with the copies kept here; a difference rebuilds
 * the title glyphs, the layout and the strips, and asks for a repaint. Painting works from those
 * copies, so names, strips and layout agree with each other between ticks. For a recorded frame
 * the backdrop comes from a cached picture and the usual component painting runs on top of it,
 * scaled to the frame.
 */
#include "ReelCanvas.h"

#include "BinaryData.h"
#include "state/ProjectCommands.h"
#include "ui/widgets/EmbeddedTypefaces.h"
#include "ui/widgets/UiPalette.h"

namespace
{
    constexpr float titleHeight = 26.0f, watermarkHeight = 13.0f, nameHeight = 12.0f;
    constexpr float textKerning = 0.06f, nameKerning = 0.14f;

    // Stores the new text and tells whether it was new, so that comparing and updating cannot
    // drift apart.
    bool replaceWhenDiffers (juce::String& stored, const juce::String& now)
    {
        if (stored == now)
            return false;

        stored = now;
        return true;
    }
}

ReelCanvas::ReelCanvas (const ViewContext& viewContext)
    : context (viewContext),
      typeface (EmbeddedTypefaces::load (EmbeddedTypeface::sofiaSansRegular)),
      background (juce::ImageFileFormat::loadFrom (BinaryData::static_background_png, (size_t) BinaryData::static_background_pngSize)),
      logo (juce::Drawable::createFromImageData (BinaryData::plugin_logo_svg, (size_t) BinaryData::plugin_logo_svgSize))
{
    // No real count is -1, so the first refresh sees a change and lays the canvas out even when no
    // track has chops.
    savedChopCounts.fill (-1);
    // The canvas itself lets clicks through, while its child strips can still receive them.
    setInterceptsMouseClicks (false, true);

    for (int track = 0; track < numTracks; ++track)
    {
        auto& strip = strips[(size_t) track];
        strip = std::make_unique<ChopPoolStrip> (context, track, true);
        strip->setReelMode (true);
        strip->setLengthScale (stripReferenceWidth);
        addAndMakeVisible (*strip);
    }

    tickSubscription = context.tick.subscribe (*this, refreshHz, [this] { refresh(); });
}

ReelCanvas::~ReelCanvas()
{
    // The tick goes first, so that no refresh can reach strips that are already gone. The strips
    // then go in the reverse order of their making.
    tickSubscription.reset();

    for (auto strip = strips.rbegin(); strip != strips.rend(); ++strip)
        strip->reset();
}

//==============================================================================
bool ReelCanvas::refresh()
{
    // Both are called before either result is tested: joined in one || expression, a changed count
    // would skip the texts and leave them stale until the next tick.
    const auto countsChanged = refreshCounts();
    const auto textsChanged = refreshTexts();

    if (! countsChanged && ! textsChanged)
        return false;

    // Called by hand because the component's size has not changed, so JUCE would not call it, yet
    // the title's lines or the number of rows may have.
    resized();
    repaint();
    return true;
}

bool ReelCanvas::refreshCounts()
{
    auto changed = false;

    for (int track = 0; track < numTracks; ++track)
    {
        const auto count = context.session.getTrack (track).savedChops.get().count;
        changed = changed || count != savedChopCounts[(size_t) track];
        savedChopCounts[(size_t) track] = count;
    }

    return changed;
}

bool ReelCanvas::refreshTexts()
{
    auto changed = replaceWhenDiffers (title, context.session.reelTitle.get());
    // The call stands left of || on purpose: with changed first, a difference already found would
    // keep the later texts from being stored.
    changed = replaceWhenDiffers (producerTag, context.session.producerTag.get()) || changed;

    for (int track = 0; track < numTracks; ++track)
        changed = replaceWhenDiffers (trackNames[(size_t) track], ProjectCommands::getTrackDisplayName (context.session, track)) || changed;

    return changed;
}

//==============================================================================
void ReelCanvas::resized()
{
    const auto textWidth = ReelCanvasLayout::textWidth (getWidth());
    titleGlyphs.clear();
    titleLines = 1;

    if (title.isNotEmpty())
    {
        const auto font = juce::Font (typeface).withHeight (titleHeight).withExtraKerningFactor (textKerning);
        titleGlyphs.addFittedText (font, title, (float) ReelCanvasLayout::sideMargin, 107.0f, (float) textWidth, 60.0f,
                                   juce::Justification::centredTop, 2, 0.0f);
        // The title has to be fitted before the layout is computed, because its line count moves
        // the watermark and the rows down. An empty title keeps the count of 1 set above, so its
        // space stays reserved.
        titleLines = ReelCanvasTexts::countLines (titleGlyphs);
    }

    const auto rows = (int) std::count_if (savedChopCounts.begin(), savedChopCounts.end(), [] (int count) { return count > 0; });
    layout = ReelCanvasLayout::compute (getWidth(), getHeight(), titleLines, rows);
    layOutStrips();
}

// Shown strips take the rows in track order; every strip numbers its tiles on from the tiles of
// the tracks before it, so the reel's numbers run on across the tracks.
void ReelCanvas::layOutStrips()
{
    int row = 0, tilesBefore = 0;

    // Counts of 3, 0 and 4 give number offsets 0, 3 and 3: the second strip is hidden and takes no
    // row, and the third sits in row 1 and numbers on from the first. The jmax keeps the starting
    // value of -1 out of the sum when a resize comes before the first refresh.
    for (int track = 0; track < numTracks; ++track)
    {
        auto& strip = *strips[(size_t) track];
        const auto count = savedChopCounts[(size_t) track];
        strip.setVisible (count > 0);

        if (count > 0)
            strip.setBounds (layout.rowBounds (row++));

        strip.setNumberOffset (tilesBefore);
        tilesBefore += juce::jmax (0, count);
    }
}

//==============================================================================
void ReelCanvas::paintBackdrop (juce::Graphics& g) const
{
    g.fillAll (juce::Colours::black);

    if (background.isValid())
    {
        g.setTiledImageFill (background, 0, 0, 1.0f);
        g.fillRect (getLocalBounds());
    }
}

void ReelCanvas::paintFrame (juce::Image& frame)
{
    // The canvas size is the divisor of the scale below, so an empty canvas has to leave here.
    if (getWidth() <= 0 || getHeight() <= 0 || ! frame.isValid())
        return;

    const auto stretch = juce::AffineTransform::scale ((float) frame.getWidth() / (float) getWidth(),
                                                       (float) frame.getHeight() / (float) getHeight());

    // A null picture has empty bounds, so the first valid frame also comes through here. The new
    // image is not cleared, which is fine because paintBackdrop starts by filling it with black.
    if (frameBackdrop.getBounds() != frame.getBounds() || frameBackdrop.getFormat() != frame.getFormat())
    {
        frameBackdrop = juce::Image (frame.getFormat(), frame.getWidth(), frame.getHeight(), false);
        juce::Graphics g (frameBackdrop);
        g.addTransform (stretch);
        paintBackdrop (g);
    }

    juce::Graphics g (frame);
    // Copied before the transform is added: the cached backdrop already has the frame's size and
    // would otherwise be scaled twice.
    g.drawImageAt (frameBackdrop, 0, 0);
    g.addTransform (stretch);
    // Tells paint to leave out the backdrop just copied. The setter puts the old value back on
    // leaving, so the next screen paint draws its own backdrop again.
    const juce::ScopedValueSetter<bool> backdropCopied (backdropInFrame, true);
    paintEntireComponent (g, true);
}

void ReelCanvas::paint (juce::Graphics& g)
{
    if (! backdropInFrame)
        paintBackdrop (g);

    if (logo != nullptr)
        logo->drawWithin (g, layout.logo, juce::RectanglePlacement::centred, 1.0f);

    if (g.clipRegionIntersects (layout.title))
    {
        g.setColour (juce::Colours::white);
        titleGlyphs.draw (g);
    }

    const juce::Font font (typeface);
    g.setColour (juce::Colour (0x8cffffff));
    g.setFont (font.withHeight (watermarkHeight).withExtraKerningFactor (textKerning));
    g.drawText (ReelCanvasTexts::watermark (producerTag), layout.watermark, juce::Justification::centredTop, true);

    int row = 0;

    for (int track = 0; track < numTracks; ++track)
    {
        // The same test and row count as in layOutStrips, which is what puts each name above its
        // own strip. Change them together.
        if (savedChopCounts[(size_t) track] < 1)
            continue;

        g.setColour (UiPalette::gold.withAlpha ((juce::uint8) 0xd9));
        g.setFont (font.withHeight (nameHeight).withExtraKerningFactor (nameKerning));
        g.drawText (trackNames[(size_t) track], layout.nameBounds (row++), juce::Justification::centred, true);
    }

    if (row == 0)
    {
        g.setColour (juce::Colour (0x80ffffff));
        g.setFont (font.withHeight (watermarkHeight));
        g.drawText (ReelCanvasTexts::noChops, layout.emptyBounds(), juce::Justification::centred, true);
    }
}
