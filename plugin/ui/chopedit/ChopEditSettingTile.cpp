/*
 * Draws a button as a rounded body with a glyph above one or more centred lines of text. The
 * constructor fixes the glyph, the lines and the off and on colours; each paint then picks colours
 * from the current state and takes positions from the static layout functions, which depend only
 * on size and line count.
 */
#include "ChopEditSettingTile.h"

#include "ChopEditGlyph.h"

#include "ui/widgets/HighlightChange.h"

namespace
{
    constexpr float textGap = 14.0f, textBlock = 16.0f;

    juce::StringArray splitLines (const juce::String& label)
    {
        juce::StringArray result;
        result.addLines (label);
        return result;
    }

    // Half the body's width holds the glyph; the glyph and the text under it are centred as a block.
    float glyphHeight (float bodyWidth) noexcept { return 0.748f * bodyWidth / 2.0f; }

    // The 1 added at the end skips the one-pixel margin that callers took off the height. A body
    // of 100 by 100 gives a glyph 37.4 high with its top at 17.3.
    float glyphTop (float bodyHeight, float gh) noexcept { return (bodyHeight - (textGap + gh + textBlock)) / 2.0f + 1.0f; }
}

ChopEditSettingTile::ChopEditSettingTile (int glyphNumber, const juce::String& label, juce::Colour offFillColour,
                                          juce::Colour onFillColour, juce::Colour offInkColour, juce::Colour onInkColour)
    : juce::Button ("settingTile"),
      glyph (glyphNumber), lines (splitLines (label)),
      offFill (offFillColour), onFill (onFillColour), offInk (offInkColour), onInk (onInkColour)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::Rectangle<float> ChopEditSettingTile::glyphBox (int width, int height) noexcept
{
    // Clamping keeps a tile under 2 pixels wide or high from getting negative sizes.
    const auto w = (float) std::max (width - 2, 0), h = (float) std::max (height - 2, 0);
    const auto half = w / 2.0f, gh = glyphHeight (w);
    return { 1.0f + half / 2.0f, glyphTop (h, gh), half, gh };
}

juce::Rectangle<float> ChopEditSettingTile::textLine (int width, int height, int line, int lineCount) noexcept
{
    const auto w = (float) std::max (width - 2, 0), h = (float) std::max (height - 2, 0);
    const auto gh = glyphHeight (w);
    // One line sits 26 pixels under the glyph; each further line lifts the block by 6.
    const auto y = glyphTop (h, gh) + gh + 18.0f - 6.0f * (float) (lineCount - 1) + 12.0f * (float) line;
    // Lines are 16 high but 12 apart, so neighbouring boxes overlap by 4; the centred 11-point
    // text allows for that.
    return { 1.0f, y, w, 16.0f };
}

juce::Colour ChopEditSettingTile::bodyColour (bool highlighted) const noexcept
{
    auto body = isOn ? onFill : offFill;

    // Only an available tile that is off brightens under the mouse.
    if (highlighted && ! isOn && ! isUnavailable)
        body = offFill.brighter (0.08f);

    return scaleChopEditAlpha (body, opacity());
}

juce::Colour ChopEditSettingTile::inkColour() const noexcept
{
    return scaleChopEditAlpha (isOn ? onInk : offInk, opacity());
}

// The pressed state is ignored, so a press adds no look of its own.
void ChopEditSettingTile::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    reportHighlightChange (highlighted, lastHovered, onHoverChange);

    g.setColour (bodyColour (highlighted));
    g.fillRoundedRectangle (chopEditButtonBody (*this), 3.0f);

    const auto ink = inkColour();
    paintChopEditGlyph (glyph, g, ink, glyphBox (getWidth(), getHeight()));

    g.setColour (ink);
    g.setFont (juce::Font (11.0f, juce::Font::bold));

    for (int i = 0; i < lines.size(); ++i)
        g.drawText (lines[i], textLine (getWidth(), getHeight(), i, lines.size()), juce::Justification::centred, false);
}
