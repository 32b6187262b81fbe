#pragma once

#include "ui/widgets/FontOptions.h"

// The typefaces the plug-in carries as resources. Each view loads its own when it is built.
enum class EmbeddedTypeface
{
    fredoka,            // Fredoka, variable weight
    sofiaSans,          // Sofia Sans, variable weight
    sofiaSansBold,
    sofiaSansLight,
    sofiaSansRegular
};

namespace EmbeddedTypefaces
{
    // The name of the typeface's data among the embedded resources.
    const char* resourceName (EmbeddedTypeface which) noexcept;

    // A new typeface made from the embedded data; null only when the resource is missing.
    juce::Typeface::Ptr load (EmbeddedTypeface which);

    // A freshly loaded typeface at the default height, with no family name or style of its own.
    FontOptions options (EmbeddedTypeface which);
}
