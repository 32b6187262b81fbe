/*
 * Each press passes the clock's reading to the series, and the text that comes back becomes the
 * label that paint() draws. Entering and leaving only switch the cursor and the fill colour.
 */
#include "TapTempoButton.h"

#include <chrono>

juce::int64 TapTempoButton::steadyMilliseconds()
{
    using namespace std::chrono;
    // The epoch of this clock is arbitrary, so only differences between two readings mean
    // anything.
    return (juce::int64) duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}

TapTempoButton::TapTempoButton (juce::Font labelFont, Clock monotonicClock)
    : font (std::move (labelFont)),
      clock (std::move (monotonicClock))
{
    // A click on the pad must not take the keyboard focus from the field being typed into.
    setWantsKeyboardFocus (false);
}

void TapTempoButton::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    isHovered = true;
    repaint();
}

void TapTempoButton::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
    isHovered = false;
    repaint();
}

void TapTempoButton::mouseDown (const juce::MouseEvent&)
{
    label = series.tap (clock());
    repaint();
}

void TapTempoButton::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (isHovered ? 0xffbfd3e6 : 0xffd2e0ee));
    g.setColour (juce::Colour (0xff000000));
    g.drawRect (getLocalBounds(), 1);
    g.setFont (font.withHeight (13.0f).withExtraKerningFactor (0.1f));
    g.drawText (label, getLocalBounds(), juce::Justification::centred, true);
}
