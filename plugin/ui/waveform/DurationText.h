#pragma once

#include <juce_core/juce_core.h>

// Seconds as the text of every chop and frame time label: "1s 500ms", "0s 12ms", "1m 1s 2ms".
// Not a positive finite number gives "0s 0ms".
juce::String formatDurationText (double seconds);
