#pragma once

#include <juce_graphics/juce_graphics.h>

// What a font is made from: a typeface (or a family name and style) and a height. Views describe
// their fonts with these and turn them into juce::Font where they draw, so building a font reads the
// same whichever framework version provides juce::Font.
class FontOptions
{
public:
    static constexpr float defaultHeight = 14.0f;

    FontOptions() = default;
    explicit FontOptions (float height);
    explicit FontOptions (juce::Typeface::Ptr typeface);

    [[nodiscard]] FontOptions withTypeface (juce::Typeface::Ptr typeface) const;
    [[nodiscard]] FontOptions withName (const juce::String& name) const;
    [[nodiscard]] FontOptions withStyle (const juce::String& style) const;
    [[nodiscard]] FontOptions withHeight (float height) const;
    [[nodiscard]] FontOptions withKerningFactor (float kerning) const;

    juce::Typeface::Ptr getTypeface() const     { return typeface; }
    const juce::String& getName() const         { return name; }
    const juce::String& getStyle() const        { return style; }
    float getHeight() const noexcept            { return height; }
    float getKerningFactor() const noexcept     { return kerningFactor; }

    // The font these options describe: the typeface when one is set, else the named family (the
    // default sans-serif when the name is empty).
    juce::Font toFont() const;
    operator juce::Font() const                 { return toFont(); }

private:
    juce::Typeface::Ptr typeface;
    juce::String name, style;
    float height = defaultHeight;
    float kerningFactor = 0.0f;
};
