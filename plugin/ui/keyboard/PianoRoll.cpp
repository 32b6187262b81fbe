/*
 * Draws a strip of piano keys and turns positions back into notes. Painting, hit testing and
 * single-key repaints all take their geometry from getKeyBounds, so the key that is seen, hit and
 * invalidated is the same one. Geometry is worked out from the current size on each call. A paint
 * pass lays down the background, then the white keys, then the black ones, and each key stacks
 * colour layers chosen from the public display state. Nothing here notices when that state
 * changes, so the writer must call repaint or repaintNote afterwards.
 */
#include "PianoRoll.h"

#include <cmath>

namespace
{
    const juce::Colour gold { 0xffe8c185 };
    const juce::Colour red { 0xfffc5656 };
    const juce::Colour savedChopRed { 0xfffa3e2d };
    const juce::Colour outOfRangeGrey { 0xff808080 };
    const juce::Colour labelGold { 0xfffec67d };
    const juce::Colour labelGrey { 0xff7f7f7f };

    // Counts both ends. The full range 0 to 127 gives 75: ten octaves of 7, then 5 white keys
    // among notes 120 to 127.
    int whiteKeysBetween (int low, int high) noexcept
    {
        int count = 0;

        for (int n = low; n <= high; ++n)
            if (! PianoRoll::isBlackKey (n))
                ++count;

        return count;
    }

    // Where a pitch class starts within its octave, in white-key widths: black keys start left of
    // the boundary between their white neighbours by a share of their own width.
    float offsetInOctave (int pitchClass) noexcept
    {
        constexpr auto r = PianoRoll::blackKeyWidthRatio;
        // With r = 0.62, pitch class 1 starts at 1 - 0.6 * 0.62 = 0.628, so 60% of that key lies
        // left of the boundary at 1.0. The table has no bounds check: pitchClass must be 0 to 11.
        static constexpr float offsets[12] = { 0.0f, 1.0f - 0.6f * r, 1.0f, 2.0f - 0.4f * r, 2.0f, 3.0f,
                                               4.0f - 0.7f * r, 4.0f, 5.0f - 0.5f * r, 5.0f, 6.0f - 0.3f * r, 6.0f };
        return offsets[pitchClass];
    }

    // Only the bottom corners are rounded. The inset leaves half a pixel free on each side, which
    // is the room the outer half of a 1 pixel outline needs. The max calls keep a key narrower
    // than the two insets from getting a negative width.
    juce::Path keyShape (juce::Rectangle<float> key, float cornerRadius)
    {
        juce::Path shape;
        shape.addRoundedRectangle (key.getX() + PianoRoll::keyInset, key.getY(), std::max (key.getWidth() - 2.0f * PianoRoll::keyInset, 0.0f),
                                   std::max (key.getHeight(), 0.0f), cornerRadius, cornerRadius, false, false, true, true);
        return shape;
    }

    void strokeOutline (juce::Graphics& g, const juce::Path& shape, juce::Colour colour)
    {
        g.setColour (colour);
        g.strokePath (shape, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    // A lit, hovered or marked white key: a lacquered gradient of the colour, a thin highlight at
    // the bottom edge and a darker outline.
    void fillWhiteKeyState (juce::Graphics& g, const juce::Path& shape, juce::Rectangle<float> key, juce::Colour colour, float alpha)
    {
        struct Stop { float position; bool towardWhite; float proportion; };
        static constexpr Stop stops[] = {
            { 0.000f, false, 0.35f }, { 0.012f, true, 0.07f }, { 0.028f, false, 0.16f }, { 0.080f, false, 0.04f },
            { 0.160f, true, 0.03f },  { 0.270f, true, 0.13f }, { 0.380f, true, 0.17f },  { 0.460f, true, 0.16f },
            { 0.570f, true, 0.10f },  { 0.690f, false, 0.05f }, { 0.800f, false, 0.10f }, { 0.900f, false, 0.15f },
            { 0.955f, false, 0.20f }, { 0.975f, true, 0.12f }, { 1.000f, false, 0.40f },
        };

        // A default-constructed gradient is uninitialised, so both points and isRadial must be set
        // before use. The equal x of the two points makes it run straight down the key.
        juce::ColourGradient gradient;
        gradient.point1 = key.getTopLeft();
        gradient.point2 = { key.getX(), key.getBottom() };
        gradient.isRadial = false;

        for (const auto& stop : stops)
        {
            const auto toward = stop.towardWhite ? juce::Colours::white : juce::Colours::black;
            // Mixing towards black or white shades the colour, then withAlpha gives each stop the
            // same opacity, so the layers beneath show through evenly along the key.
            gradient.addColour (stop.position, colour.interpolatedWith (toward, stop.proportion).withAlpha (alpha));
        }

        {
            // The clip keeps the square-cornered highlight inside the rounded shape. It ends with
            // this block, because the outline below straddles the edge and would lose its outer
            // half.
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (shape);
            g.setGradientFill (gradient);
            g.fillPath (shape);
            g.setColour (juce::Colours::white.withAlpha (0.16f * alpha));
            g.fillRect (key.getX(), key.getBottom() - 2.0f, key.getWidth(), 1.0f);
        }

        strokeOutline (g, shape, colour.darker (0.35f).withAlpha (0.6f * alpha));
    }

    // Takes alpha as a byte, unlike the white version's 0 to 1 float: withAlpha has an overload
    // for each, and the argument's type picks the scale. The outline stays fully opaque whatever
    // the alpha of the fill.
    void fillBlackKeyState (juce::Graphics& g, const juce::Path& shape, juce::Rectangle<float> key, juce::Colour colour, juce::uint8 alpha)
    {
        g.setGradientFill (juce::ColourGradient::vertical (colour.darker (0.15f).withAlpha (alpha), key.getY(),
                                                           colour.brighter (0.15f).withAlpha (alpha), key.getBottom()));
        g.fillPath (shape);
        strokeOutline (g, shape, colour.darker (0.35f).withAlpha ((juce::uint8) 255));
    }

    // Rounds to the nearest byte: 0.55 gives 140.25, so 140, and 0.25 gives 63.75, so 64. Expects
    // 0 to 1, as nothing is clamped before the cast.
    juce::uint8 alphaByte (float alpha) noexcept
    {
        return (juce::uint8) juce::roundToInt (alpha * 255.0f);
    }
}

PianoRoll::PianoRoll()
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
    // The picture is cached, so a change to the display state stays invisible until the area it
    // affects is repainted.
    setBufferedToImage (true);
}

bool PianoRoll::isBlackKey (int note) noexcept
{
    // Bits 1, 3, 6, 8 and 10 of the mask are set, one for each black pitch class. The double
    // modulo brings negative notes into 0 to 11 too: -1 becomes 11, a white key.
    return ((0x54a >> (((note % 12) + 12) % 12)) & 1) != 0;
}

juce::Rectangle<float> PianoRoll::getKeyBounds (int note, juce::Rectangle<int> area)
{
    const auto whites = whiteKeysBetween (lowestNote, highestNote);
    const auto unit = whites > 0 ? (float) area.getWidth() / (float) whites : 1.0f;
    // Seven white widths per octave plus the offset within it. At a width of 1500 the unit is 20,
    // so note 60 starts at 7 * 5 * 20 = 700 and note 61 at 35.628 * 20 = 712.56, with a width of
    // 12.4. The note must not be negative, or the remainder would index outside the offset table.
    const auto position = [unit] (int n) { return unit * (7.0f * (float) (n / 12) + offsetInOctave (n % 12)); };
    const auto x = (float) area.getX() + position (note) - position (lowestNote);

    if (isBlackKey (note))
        return { x, (float) area.getY(), std::max (0.0f, blackKeyWidthRatio * unit), (float) area.getHeight() * blackKeyHeightRatio };

    return { x, (float) area.getY(), std::max (0.0f, unit), (float) area.getHeight() };
}

juce::Rectangle<int> PianoRoll::getKeyArea() const noexcept
{
    return { 0, std::max (0, getHeight() - keyAreaHeight), getWidth(), keyAreaHeight };
}

int PianoRoll::getNoteAt (juce::Point<float> position) const
{
    const auto area = getKeyArea();

    // Right and bottom edges are exclusive, so x equal to the width is already outside.
    if (position.x < 0.0f || position.x >= (float) getWidth() || position.y < (float) area.getY() || position.y >= (float) area.getBottom())
        return -1;

    // Black keys are tried first because their rectangles overlap those of the white keys. The
    // bounds are the full ones, without the drawing inset, so the thin gaps between keys still hit
    // a key.
    for (auto black : { true, false })
        for (int n = lowestNote; n <= highestNote; ++n)
            if (isBlackKey (n) == black && getKeyBounds (n, area).contains (position))
                return n;

    return -1;
}

void PianoRoll::repaintNote (int note)
{
    if (note < lowestNote || note > highestNote)
        return;

    // The margin of 8 covers a black key's shadow, which is clipped to a band about 7 pixels below
    // the key and 4.5 to each side.
    const auto area = getKeyBounds (note, getKeyArea()).expanded ((float) repaintMargin).getSmallestIntegerContainer()
                          .getIntersection (getLocalBounds());

    if (! area.isEmpty())
        repaint (area);
}

// One flag governs all labelled keys at once. When it is off, a labelled key is coloured like any
// other and only its text remains.
bool PianoRoll::isSavedMark (int note) const noexcept
{
    return noteLabels[(size_t) note].isNotEmpty() && labelsMarkSavedChops;
}

//==============================================================================
void PianoRoll::paint (juce::Graphics& g)
{
    const auto keyArea = getKeyArea();
    const auto clip = g.getClipBounds();

    if (clip.getY() < keyArea.getY() && topImage.isValid() && getWidth() > 0 && topImage.getWidth() > 0)
    {
        // Scales the picture to the full width and keeps its proportions: 1000 x 50 drawn at width
        // 1500 becomes 75 high, with its bottom edge resting on the keys.
        const auto height = (int) std::nearbyint ((double) getWidth() / topImage.getWidth() * topImage.getHeight());

        if (height > 0)
            g.drawImage (topImage, 0, keyArea.getY() - height, getWidth(), height, 0, 0, topImage.getWidth(), topImage.getHeight());
    }

    if (getWidth() <= 0 || keyAreaHeight <= 0)
        return;

    // This dark fill shows through the half-pixel insets as the gaps between keys.
    g.setColour (juce::Colour (0xff141414));
    g.fillRect (keyArea);

    // Uses the same margin as repaintNote, so a black key that lies outside the clip but casts its
    // shadow into it is drawn again.
    const auto visible = [&clip] (juce::Rectangle<float> key)
    {
        return key.expanded ((float) repaintMargin).intersects (clip.toFloat());
    };

    // White keys must all be finished first, since black keys and their shadows lie on top of
    // them.
    for (auto black : { false, true })
    {
        for (int n = lowestNote; n <= highestNote; ++n)
        {
            if (isBlackKey (n) != black)
                continue;

            const auto key = getKeyBounds (n, keyArea);

            if (! visible (key))
                continue;

            if (black)
                paintBlackKey (g, n, key);
            else
                paintWhiteKey (g, n, key);
        }
    }

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0x59000000), (float) keyArea.getY(),
                                                       juce::Colour (0x00000000), (float) (keyArea.getY() + topShadowHeight)));
    g.fillRect (0, keyArea.getY(), getWidth(), topShadowHeight);

    g.setColour (juce::Colour (0x66000000));
    g.drawRect (keyArea, 1);
}

void PianoRoll::paintWhiteKey (juce::Graphics& g, int n, juce::Rectangle<float> key) const
{
    const auto shape = keyShape (key, whiteKeyCornerRadius);

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xffbebcb8), key.getY(), juce::Colour (0xffdad8d4), key.getBottom()));
    g.fillPath (shape);

    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (shape);
        g.setColour (juce::Colour (0x1a000000));
        g.fillRect (key.getX(), key.getBottom() - 2.0f, key.getWidth(), 2.0f);
    }

    const auto lit = litNotes[(size_t) n];
    const auto savedMark = isSavedMark (n);
    const auto inRange = isInRange (n);

    // Each state that holds adds its layer, in this order.
    if (exploreMode && inRange && ! lit)
        fillWhiteKeyState (g, shape, key, gold, 0.15f);

    // Out of range wins over saved and playable: a lit key here is red even if it is marked as
    // playable.
    if (! inRange)
        fillWhiteKeyState (g, shape, key, lit ? red : outOfRangeGrey, lit ? 0.85f : 0.35f);

    if (inRange && savedMark)
        fillWhiteKeyState (g, shape, key, savedChopRed, lit ? 0.85f : 0.55f);

    if (inRange && ! savedMark && lit)
        fillWhiteKeyState (g, shape, key, playableNotes[(size_t) n] ? gold : red, 0.85f);

    // A lit key gets no hover layer, so it looks the same with or without the pointer. Hover does
    // apply to keys out of range.
    if (n == hoveredNote && ! lit)
        fillWhiteKeyState (g, shape, key, savedMark ? savedChopRed : gold, savedMark ? 0.7f : 0.35f);

    paintLabel (g, n, key, true);
}

void PianoRoll::paintBlackKey (juce::Graphics& g, int n, juce::Rectangle<float> key) const
{
    const auto lit = litNotes[(size_t) n];
    const auto savedMark = isSavedMark (n);
    const auto inRange = isInRange (n);

    // The shadow shows only below the key.
    {
        juce::Graphics::ScopedSaveState state (g);
        // The band starts one pixel above the key's bottom edge, so the shadow meets the body
        // drawn next without a seam.
        g.reduceClipRegion (juce::roundToInt (key.getX() - 4.5f), juce::roundToInt (key.getBottom() - 1.0f),
                            juce::roundToInt (key.getWidth() + 9.0f), (int) blackKeyShadowBand + 1);
        juce::DropShadow (juce::Colour (0x80000000), shadowRadius, { 0, shadowOffsetY }).drawForPath (g, keyShape (key, blackKeyCornerRadius));
    }

    const auto shape = keyShape (key, blackKeyCornerRadius);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff060606), key.getY(), juce::Colour (0xff262626), key.getBottom()));
    g.fillPath (shape);

    // The bottom highlight and the explore tint belong to the resting key; a lit one goes straight
    // from the body to its state colour.
    if (! lit)
    {
        {
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (shape);
            g.setColour (juce::Colour (0x1affffff));
            g.fillRect (key.getX(), key.getBottom() - 2.0f, key.getWidth(), 2.0f);
        }

        if (exploreMode && inRange)
        {
            g.setColour (juce::Colour (0x33e8c185));
            g.fillPath (shape);
        }
    }

    if (! inRange)
        fillBlackKeyState (g, shape, key, lit ? red : outOfRangeGrey, alphaByte (lit ? 0.9f : 0.25f));

    if (inRange && savedMark)
        fillBlackKeyState (g, shape, key, savedChopRed, alphaByte (lit ? 0.9f : 0.55f));

    if (inRange && ! savedMark && lit)
        fillBlackKeyState (g, shape, key, playableNotes[(size_t) n] ? gold : red, alphaByte (0.9f));

    if (n == hoveredNote && ! lit)
        fillBlackKeyState (g, shape, key, savedMark ? savedChopRed : gold, savedMark ? 0xb3 : 0x4c);

    paintLabel (g, n, key, false);
}

void PianoRoll::paintLabel (juce::Graphics& g, int n, juce::Rectangle<float> key, bool white) const
{
    const auto& label = noteLabels[(size_t) n];

    if (label.isNotEmpty())
    {
        const auto height = label.length() < 3 ? shortLabelFontHeight : longLabelFontHeight;
        const auto bottom = key.getBottom() - labelBottomInset;
        const auto left = (int) std::floor (key.getX());
        const auto top = (int) std::floor (bottom - height);
        // drawFittedText takes whole pixels, so the box grows outwards to contain the fractional
        // key. With the key's bottom at 70, a two-character label spans 53 to 65.
        const juce::Rectangle<int> box (left, top, (int) std::ceil (key.getRight()) - left, (int) std::ceil (bottom) - top);

        g.setFont (juce::Font (height));
        // Labels on black keys are gold in every case; on white keys gold is kept for saved marks.
        g.setColour (! white || isSavedMark (n) ? labelGold : labelGrey);
        g.drawFittedText (label, box, juce::Justification::centred, 1, labelMinimumHorizontalScale);
        return;
    }

    // Reached only without a label, so the two texts never overprint. Note 60 gives 60 / 12 - 2,
    // hence C3, and note 0 gives C-2.
    if (white && n % 12 == 0)
    {
        g.setFont (font.withHeight (octaveLabelHeight));
        g.setColour (labelGrey);
        g.drawText ("C" + juce::String (n / 12 - 2), juce::Rectangle<float> (key.getX(), key.getBottom() - 15.0f, key.getWidth(), octaveLabelHeight),
                    juce::Justification::centred, false);
    }
}
