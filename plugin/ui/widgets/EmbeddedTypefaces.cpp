/*
 * Turns an enum value into a font description: the value picks a resource name, the name finds the
 * bytes in BinaryData, and the bytes become a typeface. Nothing is cached, so repeated calls
 * repeat that work.
 */
#include "EmbeddedTypefaces.h"

#include "BinaryData.h"

namespace EmbeddedTypefaces
{
const char* resourceName (EmbeddedTypeface which) noexcept
{
    switch (which)
    {
        case EmbeddedTypeface::fredoka:          return "Fredoka_ttf";
        case EmbeddedTypeface::sofiaSans:        return "SofiaSans_ttf";
        case EmbeddedTypeface::sofiaSansBold:    return "SofiaSansBold_ttf";
        case EmbeddedTypeface::sofiaSansLight:   return "SofiaSansLight_ttf";
        case EmbeddedTypeface::sofiaSansRegular: return "SofiaSansRegular_ttf";
    }

    // Reached only by a value outside the enum, since the switch names each enumerator.
    return "";
}

juce::Typeface::Ptr load (EmbeddedTypeface which)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName (which), size);

    if (data == nullptr || size <= 0)
        return nullptr;

    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}

FontOptions options (EmbeddedTypeface which)
{
    // With a null typeface, toFont falls back to the default sans-serif.
    return FontOptions (FontOptions::defaultHeight).withTypeface (load (which));
}
}
