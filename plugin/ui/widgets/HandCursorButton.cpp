/*
 * Switches the mouse cursor on enter and exit, after the base class has handled the event.
 */
#include "HandCursorButton.h"

void HandCursorButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void HandCursorButton::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);
    setMouseCursor (juce::MouseCursor::NormalCursor);
}
