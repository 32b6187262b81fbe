#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// A number typed or pasted into a value field: optional blanks, an optional sign, then digits (a
// decimal point may come first); whatever follows the number (a unit, say) is ignored. Text that
// does not start with a number, or whose number is not finite, gives nothing, so that the caller
// keeps the value it had instead of taking 0.
std::optional<double> parseTypedNumber (const juce::String& text);
