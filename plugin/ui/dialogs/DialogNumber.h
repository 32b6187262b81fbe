#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The strict reading of a number typed into a value or tempo dialog: blanks around it, at most one
// sign, then ASCII digits with at most one point that has digits after it. A comma counts as the
// decimal point; a thousands separator, an exponent, a blank inside or a trailing point give
// nothing, so the dialog keeps the value it had rather than guessing.
std::optional<float> parseDialogNumber (const juce::String& text);
