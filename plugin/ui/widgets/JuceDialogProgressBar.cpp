#include "ui/widgets/JuceDialogProgressBar.h"

JuceDialogProgressBar::JuceDialogProgressBar (double& progress)
    : bar (progress)
{
    bar.setLookAndFeel (&barLookAndFeel);
    addAndMakeVisible (bar);
}

JuceDialogProgressBar::~JuceDialogProgressBar()
{
    // The look-and-feel is declared after the bar and goes first.
    bar.setLookAndFeel (nullptr);
}

void JuceDialogProgressBar::resized()
{
    bar.setBounds (getLocalBounds());
}
