#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// One call made once, after a delay, on the message thread, and owned by the object that asked for
// it: destroying the DelayedCall (or cancel) drops a call not yet made. It stands in for the
// framework's callAfterDelay, whose timer is nobody's: it outlives its caller, and at unload it is
// left in the framework's timer thread, pointing into the unloaded plug-in.
//
// Threads: message thread.
class DelayedCall : private juce::Timer
{
public:
    DelayedCall() = default;
    ~DelayedCall() override;

    // Makes the call after the delay, replacing one not yet made.
    void callAfter (int milliseconds, std::function<void()> call);

    void cancel();

    bool isPending() const noexcept   { return isTimerRunning(); }

private:
    void timerCallback() override;

    std::function<void()> pending;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayedCall)
};
