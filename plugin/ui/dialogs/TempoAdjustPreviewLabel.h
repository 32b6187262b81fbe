#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// One line of black text, left-aligned and shortened with an ellipsis when it does not fit; no
// background. It repaints only when its text really changes.
class TempoAdjustPreviewLabel : public juce::Component
{
public:
    explicit TempoAdjustPreviewLabel (juce::Font labelFont);

    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept   { return text; }

    void paint (juce::Graphics& g) override;

private:
    juce::String text;
    juce::Font font;
};
