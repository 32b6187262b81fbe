#include "DelayedCall.h"

#include <utility>

DelayedCall::~DelayedCall()
{
    cancel();
}

void DelayedCall::callAfter (int milliseconds, std::function<void()> call)
{
    pending = std::move (call);
    startTimer (juce::jmax (1, milliseconds));
}

void DelayedCall::cancel()
{
    stopTimer();
    pending = nullptr;
}

void DelayedCall::timerCallback()
{
    stopTimer();

    // Taken first: the call may ask for the next one.
    if (auto call = std::exchange (pending, nullptr))
        call();
}
