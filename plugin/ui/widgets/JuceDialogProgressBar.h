#pragma once

#include "ui/widgets/JuceDialogProgressBarCustomLookAndFeel.h"

// A progress bar drawn flat, on the value it is given. The bar reads the value on its own timer,
// so the owner only writes the double (message thread).
class JuceDialogProgressBar : public juce::Component
{
public:
    explicit JuceDialogProgressBar (double& progress);
    ~JuceDialogProgressBar() override;

    void resized() override;

private:
    juce::ProgressBar bar;
    JuceDialogProgressBarCustomLookAndFeel barLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceDialogProgressBar)
};
