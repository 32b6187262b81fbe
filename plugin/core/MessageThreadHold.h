#pragma once

#include <juce_events/juce_events.h>

// Keeps the framework's message thread waiting between two messages for as long as it lives, so
// no timer callback or posted job runs meanwhile and none is half-way through when it is made.
//
// For tearing down, from a thread of the host's, objects whose timers and posted jobs run on the
// message thread: a timer stopped from another thread may still be inside its callback, and the
// framework does not wait for it. On the message thread itself nothing can run beside the caller,
// so the hold is there at once. A message thread that does not take the hold within the timeout
// (a host-driven loop the host is not running, or no message manager at all) is not waited for
// longer: isHeld() then says so and the caller goes on unheld.
class MessageThreadHold
{
public:
    explicit MessageThreadHold (int timeoutMs);

    bool isHeld() const noexcept { return held; }

private:
    juce::MessageManager::Lock lock;   // leaves the message thread when destroyed
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadHold)
};
