/*
 * Paints a progress bar with two-coloured text and reports hover and clicks through callbacks.
 * Painting reads the public members directly, so a changed value shows only after a repaint. The
 * body and fill come first, then the text twice, split at fillEdge.
 */
#include "ProgressPill.h"

#include "platform/linux/DesktopKeys.h"

ProgressPill::ProgressPill()
{
    setVisible (false);
}

ProgressPill::~ProgressPill() = default;

// The body is inset by 1 pixel on each side: a pill 102 wide at 40 percent gives 1 + 100 * 40 /
// 100 = 41.
float ProgressPill::fillEdge() const noexcept
{
    return 1.0f + (float) (getWidth() - 2) * (float) percent / 100.0f;
}

void ProgressPill::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);

    if (onHoverChanged != nullptr)
        onHoverChanged (true);
}

void ProgressPill::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);

    if (onHoverChanged != nullptr)
        onHoverChanged (false);
}

void ProgressPill::mouseUp (const juce::MouseEvent& e)
{
    // Only the right button asks for a menu on this desktop (Ctrl-click is a modified click).
    const auto menuRelease = DesktopKeys::isSecondaryClick (e.mods);
    // JUCE sends the release to the component that was pressed, so dragging off the pill before
    // letting go cancels the click.
    const auto inside = e.x >= 0 && e.x < getWidth() && e.y >= 0 && e.y < getHeight();

    if (! menuRelease && inside && onClick != nullptr)
    {
        const auto callback = onClick;   // it may delete this pill
        callback();
    }
}

void ProgressPill::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto innerWidth = (float) juce::jmax (w - 2, 0), innerHeight = (float) juce::jmax (h - 2, 0);

    juce::Path body;
    body.addRoundedRectangle (1.0f, 1.0f, innerWidth, innerHeight, cornerSize);
    g.setColour (backgroundColour);
    g.fillPath (body);

    {
        // Clipping to the body gives the square fill the pill's rounded corners.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (body);
        g.setColour (fillColour);
        g.fillRect (juce::Rectangle<float> (1.0f, 1.0f, juce::jmax (innerWidth * (float) percent / 100.0f, 0.0f), innerHeight));
    }

    const auto split = juce::roundToInt (fillEdge());
    drawText (g, { 0, 0, split, h }, textOnFillColour);
    drawText (g, { split, 0, w - split, h }, textColour);
}

// The text is placed by the whole pill, not by the clip, so both passes put the letters at the
// same spot.
void ProgressPill::drawText (juce::Graphics& g, juce::Rectangle<int> clip, juce::Colour colour) const
{
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (clip);
    g.setColour (colour);
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText (text, juce::Rectangle<int> (4, 2, juce::jmax (getWidth() - 8, 0), juce::jmax (getHeight() - 4, 0)),
                juce::Justification::centred, false);
}
