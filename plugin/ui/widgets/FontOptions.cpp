/*
 * Builds font descriptions by value: each with... method copies the object, changes one field and
 * returns the copy, so calls chain and the original stays as it was. toFont then resolves the
 * fields into a juce::Font.
 */
#include "FontOptions.h"

FontOptions::FontOptions (float fontHeight)
    : height (fontHeight)
{
}

FontOptions::FontOptions (juce::Typeface::Ptr face)
    : typeface (std::move (face))
{
}

FontOptions FontOptions::withTypeface (juce::Typeface::Ptr face) const
{
    auto copy = *this;
    copy.typeface = std::move (face);
    return copy;
}

FontOptions FontOptions::withName (const juce::String& newName) const
{
    auto copy = *this;
    copy.name = newName;
    return copy;
}

FontOptions FontOptions::withStyle (const juce::String& newStyle) const
{
    auto copy = *this;
    copy.style = newStyle;
    return copy;
}

FontOptions FontOptions::withHeight (float newHeight) const
{
    auto copy = *this;
    copy.height = newHeight;
    return copy;
}

FontOptions FontOptions::withKerningFactor (float kerning) const
{
    auto copy = *this;
    copy.kerningFactor = kerning;
    return copy;
}

juce::Font FontOptions::toFont() const
{
    auto font = [&]
    {
        if (typeface != nullptr)
            return juce::Font (typeface);

        // A style set without a name has no effect here.
        if (name.isEmpty())
            return juce::Font (height);

        return juce::Font (name, style.isEmpty() ? juce::String ("Regular") : style, height);
    }();

    // The typeface constructor takes no height, so it is set here, after whichever branch ran.
    font.setHeight (height);
    font.setExtraKerningFactor (kerningFactor);
    return font;
}
