#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// An empty gap between a dialog's custom components; transparent over the white dialog box.
class JuceDialogCustomLookAndFeelWhiteSpacerComponent : public juce::Component
{
public:
    JuceDialogCustomLookAndFeelWhiteSpacerComponent() = default;
    ~JuceDialogCustomLookAndFeelWhiteSpacerComponent() override = default;

    void paint (juce::Graphics&) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceDialogCustomLookAndFeelWhiteSpacerComponent)
};
