/*
 * Hands every caller one shared clock backed by JUCE's high-resolution millisecond counter.
 */
#include "UiClock.h"

#include <juce_core/juce_core.h>

namespace
{
struct SystemUiClock final : UiClock
{
    double nowMilliseconds() const override   { return juce::Time::getMillisecondCounterHiRes(); }
};
}

UiClock& UiClock::system()
{
    static SystemUiClock clock;
    return clock;
}
