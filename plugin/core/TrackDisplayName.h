#pragma once

#include <juce_core/juce_core.h>

namespace Model
{
    // The name the user gave a track; empty by default. The track record keeps it in a SharedText,
    // so this value is only the copy that edits and undo steps carry.
    struct TrackDisplayName
    {
        juce::String displayName;
    };
}
