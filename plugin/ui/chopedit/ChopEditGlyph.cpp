/*
 * Draws small pictures from fractions of the box they are given, so the same code serves tiles and
 * header buttons of any size; stroke widths alone stay fixed in pixels. paintChopEditGlyph sets
 * the ink and hands over to one painter, which strokes or fills with the current colour. The
 * overlap painter also receives the colour itself, because it needs a fainter shade as well.
 */
#include "ChopEditGlyph.h"

namespace
{
    // Curved joints and rounded caps keep sharp corners from spiking and give open lines soft
    // ends.
    juce::PathStrokeType stroke (float thickness)
    {
        return juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    }

    void triangle (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
    {
        juce::Path p;
        p.addTriangle (a, b, c);
        g.fillPath (p);
    }

    // Attack, decay, sustain and release as one outline.
    void paintEnvelope (juce::Graphics& g, float x, float y, float w, float h)
    {
        // In a 20 x 10 box the points are (0, 10), (4.4, 0), (8.4, 4.2), (14.4, 4.2) and (20, 10).
        // The path stays open, so no base line is drawn.
        juce::Path p;
        p.startNewSubPath (x, y + h);
        p.lineTo (x + 0.22f * w, y);
        p.lineTo (x + 0.42f * w, y + 0.42f * h);
        p.lineTo (x + 0.72f * w, y + 0.42f * h);
        p.lineTo (x + w, y + h);
        g.strokePath (p, stroke (1.6f));
    }

    // A stadium outline with an arrow head running right along its top edge.
    void paintLoop (juce::Graphics& g, float x, float y, float w, float h)
    {
        // A stroke is centred on its path, so the inset of half its 1.5 pixels keeps the outline
        // inside the box. The corner radius of half the height makes the ends semicircles.
        const auto ow = std::max (w - 1.5f, 0.0f), oh = std::max (h - 1.5f, 0.0f);
        juce::Path outline;
        outline.addRoundedRectangle (x + 0.75f, y + 0.75f, ow, oh, oh / 2.0f);
        g.strokePath (outline, stroke (1.5f));
        // The head is centred on the top stroke and so rises above the box: at w = 20, half is
        // 2.55 and the upper corner lies 1.8 pixels over the edge.
        const auto top = y + 0.75f, half = 0.1275f * w;
        triangle (g, { x + 0.44f * w, top - half }, { x + 0.44f * w, top + half }, { x + 0.74f * w, top });
    }

    // A downward arrow.
    void paintHold (juce::Graphics& g, float x, float y, float w, float h)
    {
        // The head is s wide and 0.615385 s high, the same proportion as the stepper arrows. The
        // shaft stops at the head's base, where the head covers its round cap.
        const auto cx = x + w / 2.0f, s = 0.34f * w, yb = y + h - 0.615385f * s;
        juce::Path line;
        line.startNewSubPath (cx, y);
        line.lineTo (cx, yb);
        g.strokePath (line, stroke (1.6f));
        triangle (g, { cx - s / 2.0f, yb }, { cx + s / 2.0f, yb }, { cx, y + h });
    }

    // A triangle pointing left, as wide as the height allows.
    void paintReverse (juce::Graphics& g, float x, float y, float w, float h)
    {
        // The width is 0.7 of the height, 7 pixels for a height of 10; w only sets the centre.
        const auto cx = x + w / 2.0f;
        triangle (g, { cx + 0.35f * h, y }, { cx + 0.35f * h, y + h }, { cx - 0.35f * h, y + h / 2.0f });
    }

    // An opaque block over a faint one.
    void paintOverlap (juce::Graphics& g, juce::Colour colour, float x, float y, float w, float h)
    {
        // The second block starts at 0.38 w and is 0.62 w wide, so it ends exactly at the right
        // edge. The heights leave a gap of 0.16 h between the two.
        const auto bw = 0.62f * w, bh = 0.42f * h, corner = 0.21f * h;
        g.setColour (scaleChopEditAlpha (colour, 0.45f));
        g.fillRoundedRectangle (x, y, bw, bh, corner);
        g.setColour (colour);
        g.fillRoundedRectangle (x + 0.38f * w, y + h - bh, bw, bh, corner);
    }

    // A cog of eight teeth with an empty centre.
    void paintSettings (juce::Graphics& g, float x, float y, float w, float h)
    {
        const auto r = std::min (w, h) / 2.0f, cx = x + w / 2.0f, cy = y + h / 2.0f;
        juce::Path cog;

        for (int k = 0; k < 8; ++k)
        {
            juce::Path tooth;
            // A tooth reaches from the rim down to about 0.49 r from the centre, well inside the
            // disc of radius 0.68 r, so no seam shows between them.
            tooth.addRoundedRectangle (cx - 0.15f * r, cy - r, 0.3f * r, r - 0.72f * 0.68f * r, 0.075f * r);
            tooth.applyTransform (juce::AffineTransform::rotation (juce::degreesToRadians (45.0f * (float) k), cx, cy));
            cog.addPath (tooth);
        }

        cog.addEllipse (cx - 0.68f * r, cy - 0.68f * r, 1.36f * r, 1.36f * r);

        juce::Path hole;
        // With even-odd filling, the large rectangle less the ellipse is everything but the
        // centre. Used as a clip, it leaves the background visible there, and its extra r on each
        // side keeps the teeth uncut.
        hole.addRectangle (x - r, y - r, w + 2.0f * r, h + 2.0f * r);
        hole.addEllipse (cx - 0.32f * r, cy - 0.32f * r, 0.64f * r, 0.64f * r);
        hole.setUsingNonZeroWinding (false);

        // Restores the clip on return; without it the caller's later drawing would also miss the
        // centre.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (hole);
        g.fillPath (cog);
    }
}

juce::Rectangle<float> chopEditButtonBody (const juce::Component& button) noexcept
{
    return { 1.0f, 1.0f, (float) std::max (button.getWidth() - 2, 0), (float) std::max (button.getHeight() - 2, 0) };
}

juce::Colour scaleChopEditAlpha (juce::Colour colour, float k) noexcept
{
    // Rounded to the nearest step: 0.45 of 255 is 114.75 and gives 115. Only the upper end is
    // capped, so k must not be negative.
    return colour.withAlpha ((juce::uint8) std::min (juce::roundToInt ((float) colour.getAlpha() * k), 255));
}

void paintChopEditGlyph (int glyph, juce::Graphics& g, juce::Colour colour, juce::Rectangle<float> box)
{
    const auto x = box.getX(), y = box.getY(), w = box.getWidth(), h = box.getHeight();
    // The colour stays set on the graphics context after the call, even for a number that draws
    // nothing.
    g.setColour (colour);

    switch (glyph)
    {
        case envelopeGlyph:  paintEnvelope (g, x, y, w, h); break;
        case loopGlyph:      paintLoop (g, x, y, w, h); break;
        case holdGlyph:      paintHold (g, x, y, w, h); break;
        case reverseGlyph:   paintReverse (g, x, y, w, h); break;
        case overlapGlyph:   paintOverlap (g, colour, x, y, w, h); break;
        case settingsGlyph:  paintSettings (g, x, y, w, h); break;
        default: break;
    }
}
