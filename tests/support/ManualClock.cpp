#include "ManualClock.h"

ManualClock::ManualClock (double startMilliseconds)
    : now (startMilliseconds)
{
}

void ManualClock::drive (juce::Timer& timer)
{
    timers.push_back ({ &timer, now });
}

void ManualClock::advance (double milliseconds)
{
    const auto target = now + milliseconds;

    // Time moves tick by tick, so that a callback reading the clock sees the time of its own tick.
    for (;;)
    {
        Driven* next = nullptr;

        for (auto& driven : timers)
        {
            if (! driven.timer->isTimerRunning())
            {
                driven.lastTick = now;
                continue;
            }

            const auto due = driven.lastTick + driven.timer->getTimerInterval();

            if (due <= target && (next == nullptr || due < next->lastTick + next->timer->getTimerInterval()))
                next = &driven;
        }

        if (next == nullptr)
            break;

        next->lastTick += next->timer->getTimerInterval();
        now = next->lastTick;
        next->timer->timerCallback();
    }

    now = target;

    // A timer started later counts its first interval from then.
    for (auto& driven : timers)
        if (! driven.timer->isTimerRunning())
            driven.lastTick = now;
}
