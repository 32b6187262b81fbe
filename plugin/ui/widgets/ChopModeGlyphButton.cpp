/*
 * Builds the glyph from paths scaled to the area it is given: a closed outline filled at reduced
 * opacity, then a triangle with a stem below it in the full glyph colour. The outline is the same
 * in both modes; setMode moves just the triangle and stem, whose x comes from markerFraction.
 */
#include "ChopModeGlyphButton.h"

#include <array>
#include <cmath>

namespace
{
    // The waveform's outline across the glyph area: x as a fraction of its width, y as a fraction
    // of its half height from the centre line.
    constexpr std::array<std::pair<float, float>, 18> silhouette { {
        { 0.0f, -0.15f }, { 0.1f, -0.95f }, { 0.22f, -0.55f }, { 0.34f, -0.22f }, { 0.5f, -0.14f }, { 0.66f, -0.2f },
        { 0.78f, -0.6f }, { 0.9f, -1.0f }, { 1.0f, -0.2f }, { 1.0f, 0.2f }, { 0.9f, 1.0f }, { 0.78f, 0.6f },
        { 0.66f, 0.2f }, { 0.5f, 0.14f }, { 0.34f, 0.22f }, { 0.22f, 0.55f }, { 0.1f, 0.95f }, { 0.0f, 0.15f } } };

    constexpr float waveformOpacity = 0.45f;
    constexpr float headWidth = 0.3f;          // of the area's width
    constexpr float headAspect = 5.0f / 7.0f;  // height over width
    constexpr float stemThickness = 1.5f;
}

ChopModeGlyphButton::ChopModeGlyphButton (const juce::String& name, juce::Colour background, juce::Colour glyph)
    : ChopGlyphButton (name, background, glyph)
{
}

void ChopModeGlyphButton::setMode (int newMode)
{
    if (newMode == mode)
        return;

    // Stored as given, so getMode also returns a value that is neither of the two modes.
    mode = newMode;
    repaint();
}

void ChopModeGlyphButton::paintGlyph (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto colour = getGlyphColour();
    const auto halfHeight = area.getHeight() / 2.0f;
    const auto centreY = area.getY() + halfHeight;

    const auto outlinePoint = [&] (size_t i)
    {
        // In an area 10 high from y 0, -0.95 lands at y 0.25 and 0.95 at y 9.75.
        return juce::Point<float> (area.getX() + silhouette[i].first * area.getWidth(), centreY + silhouette[i].second * halfHeight);
    };

    juce::Path waveform;
    waveform.startNewSubPath (outlinePoint (0));

    // Point 0 has opened the sub-path. The points run left to right along the top and back along
    // the bottom, so closing the path joins the two on the left edge.
    for (size_t i = 1; i < silhouette.size(); ++i)
        waveform.lineTo (outlinePoint (i));

    waveform.closeSubPath();
    // Scales the alpha the colour already has: 255 becomes 115 and 128 becomes 58.
    g.setColour (colour.withAlpha ((juce::uint8) juce::jmin (255L, std::lround (colour.getAlpha() * waveformOpacity))));
    g.fillPath (waveform);

    const auto markerX = area.getX() + markerFraction (mode) * area.getWidth();
    const auto headW = headWidth * area.getWidth();
    const auto headH = headW * headAspect;

    juce::Path head;
    // In an area 20 wide and 10 high at the origin the head is 6 wide and about 4.3 high, with its
    // tip at x 2 for transient and x 10 for spacey.
    head.addTriangle (markerX - headW / 2.0f, area.getY(), markerX + headW / 2.0f, area.getY(), markerX, area.getY() + headH);
    g.setColour (colour);
    g.fillPath (head);

    juce::Path stem;
    stem.startNewSubPath (markerX, area.getY() + headH);
    stem.lineTo (markerX, area.getBottom());
    g.strokePath (stem, juce::PathStrokeType (stemThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
