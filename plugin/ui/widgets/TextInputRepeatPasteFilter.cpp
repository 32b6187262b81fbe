#include "TextInputRepeatPasteFilter.h"

TextInputRepeatPasteFilter::TextInputRepeatPasteFilter (int maxTextLength)
    : restriction (maxTextLength, {})
{
}

TextInputRepeatPasteFilter::~TextInputRepeatPasteFilter() = default;

juce::String TextInputRepeatPasteFilter::filterNewText (juce::TextEditor& editor, const juce::String& newInput)
{
    const auto trimmed = newInput.trim();

    if (trimmed.length() >= 2 && editor.getHighlightedRegion().isEmpty() && editor.getText().trim() == trimmed)
        return {};

    // Single characters, a typed space among them, go in as they are.
    return restriction.filterNewText (editor, newInput.length() >= 2 ? trimmed : newInput);
}
