#pragma once

// The monotonic time that views' animations and timed states read, in milliseconds. Views take it
// by reference so that a test can hand them a clock it moves itself.
class UiClock
{
public:
    virtual ~UiClock() = default;

    virtual double nowMilliseconds() const = 0;

    // The system's monotonic clock.
    static UiClock& system();
};
