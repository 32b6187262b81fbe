#include "SvgButtonSpinner.h"

SvgButtonSpinner::SvgButtonSpinner()
{
    // The spinner only shows; pointer events belong to the button beneath it.
    setInterceptsMouseClicks (false, false);
}

SvgButtonSpinner::~SvgButtonSpinner() = default;

void SvgButtonSpinner::paint (juce::Graphics& g)
{
    getLookAndFeel().drawSpinningWaitAnimation (g, colour, 0, 0, getWidth(), getHeight());
}

void SvgButtonSpinner::advance()
{
    if (isVisible())
        repaint();
}
