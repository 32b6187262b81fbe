#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Refuses an insertion that only repeats what the field already holds (a second paste of the same
// text), and otherwise limits the length like the field's plain filter.
class TextInputRepeatPasteFilter : public juce::TextEditor::InputFilter
{
public:
    explicit TextInputRepeatPasteFilter (int maxTextLength);
    ~TextInputRepeatPasteFilter() override;

    juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override;

    juce::TextEditor::LengthAndCharacterRestriction restriction;
};
