#pragma once

#include "ui/widgets/UiClock.h"

#include <juce_events/juce_events.h>

#include <vector>

// A clock that moves only when the test moves it, and drives the timers handed to it: advancing
// calls each running driven timer once per whole interval passed, as the message loop would. Tests
// that use it do not pump messages, so the timers' real ticks never come.
class ManualClock final : public UiClock
{
public:
    explicit ManualClock (double startMilliseconds = 0.0);

    double nowMilliseconds() const override   { return now; }

    void drive (juce::Timer& timer);
    void advance (double milliseconds);

private:
    struct Driven
    {
        juce::Timer* timer;
        double lastTick;
    };

    double now;
    std::vector<Driven> timers;
};
