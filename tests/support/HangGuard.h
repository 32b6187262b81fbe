#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <thread>

// Runs call on this thread and says whether it returned on its own. A test judges a call that must
// not wait for something by making that thing never come; the guard is then only a last stop
// against a hang, never a measure of speed: should call not have returned after hangGuardMs,
// unblock runs on the guard's thread (it makes the awaited thing come) so that call can return, and
// the answer is false.
inline bool returnsBeforeTheHangGuard (const std::function<void()>& call, const std::function<void()>& unblock,
                                       int hangGuardMs)
{
    juce::WaitableEvent returned;
    std::atomic<bool> guardEnded { false };

    std::thread guard ([&]
    {
        if (returned.wait (hangGuardMs))
            return;

        guardEnded = true;
        unblock();
    });

    call();
    returned.signal();
    guard.join();
    return ! guardEnded.load();
}
