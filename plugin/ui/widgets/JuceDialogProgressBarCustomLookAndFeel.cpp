/*
 * Paints the bar in layers whose order matters: the white ground would erase the frame and the
 * fill if it came after them.
 */
#include "ui/widgets/JuceDialogProgressBarCustomLookAndFeel.h"

JuceDialogProgressBarCustomLookAndFeel::JuceDialogProgressBarCustomLookAndFeel() = default;
JuceDialogProgressBarCustomLookAndFeel::~JuceDialogProgressBarCustomLookAndFeel() = default;

void JuceDialogProgressBarCustomLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar&, int width,
                                                              int height, double progress, const juce::String&)
{
    g.setColour (juce::Colour (0xffffffff));
    g.fillRect (0, 0, width, height);

    g.setColour (juce::Colour (0xff000000));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 1.0f);

    // The fill starts inside the frame, so a progress under two pixels shows nothing.
    const auto filled = juce::roundToInt ((double) width * progress);
    // A width of 200 at progress 0.5 fills 99 pixels, from x = 1 up to 100. The jmax keeps the
    // width from going negative at zero or negative progress.
    g.fillRect (1, 1, juce::jmax (filled, 1) - 1, height - 1);
}
