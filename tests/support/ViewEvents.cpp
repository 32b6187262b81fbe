/*
 * Builds JUCE mouse and key events by hand and passes them straight to a component's handlers. The
 * gestures get their events from mouse, whose short form uses one position as both the current
 * point and the press point. JUCE's own dispatch is bypassed, so no child under the position is
 * looked up: the target itself gets the event.
 */
#include "ViewEvents.h"

namespace ViewEvents
{
juce::MouseEvent mouse (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods, int clicks)
{
    return mouse (target, position, position, mods, clicks);
}

juce::MouseEvent mouse (juce::Component& target, juce::Point<float> position, juce::Point<float> downAt,
                        juce::ModifierKeys mods, int clicks)
{
    // One instant serves as both event time and press time, so the event shows no time passed
    // since the press.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, downAt, now, clicks,
                             position != downAt);
}

void click (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods, int clicks)
{
    // Turns null when a handler deletes the component, after which the plain reference must not be
    // used.
    juce::Component::SafePointer<juce::Component> alive (&target);
    target.mouseDown (mouse (target, position, mods, clicks));

    if (alive != nullptr)
        target.mouseUp (mouse (target, position, mods, clicks));
}

void drag (juce::Component& target, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods, int steps)
{
    juce::Component::SafePointer<juce::Component> alive (&target);
    target.mouseDown (mouse (target, from, mods));

    // From x 0 to x 40 in 4 steps the drags land at 10, 20, 30 and 40, so the last is already at
    // the release point. With 0 steps there is only the press and the release.
    for (int i = 1; i <= steps && alive != nullptr; ++i)
        target.mouseDrag (mouse (target, from + (to - from) * ((float) i / (float) steps), from, mods));

    if (alive != nullptr)
        target.mouseUp (mouse (target, to, from, mods));
}

void enter (juce::Component& target, juce::Point<float> position)
{
    target.mouseEnter (mouse (target, position, noButtons, 0));
}

void exit (juce::Component& target, juce::Point<float> position)
{
    target.mouseExit (mouse (target, position, noButtons, 0));
}

juce::KeyPress key (int keyCode, juce::ModifierKeys mods, juce::juce_wchar text)
{
    return juce::KeyPress (keyCode, mods, text);
}

juce::KeyPress typed (juce::juce_wchar c)
{
    return juce::KeyPress ((int) c, juce::ModifierKeys(), c);
}

bool press (juce::Component& target, const juce::KeyPress& keyPress)
{
    return target.keyPressed (keyPress);
}
}
