#pragma once

#include <juce_core/juce_core.h>

namespace TavikCapture
{
// One serving helper per user. The serving instance holds an exclusive lock on a file beside its
// rendezvous for as long as it runs; a second start finds the lock taken and leaves the serving
// instance and its rendezvous alone. The kernel lets the lock go with the process, so the
// rendezvous of an instance that died is replaced by the next start.
//
// Message thread only.
class CaptureInstanceLock
{
public:
    enum class Outcome { acquired, heldByAnother, failed };

    CaptureInstanceLock() = default;
    ~CaptureInstanceLock();

    // Takes the lock without waiting. failed: the folder or the lock file cannot be made.
    Outcome acquire();

    // <rendezvous folder>/instance.lock
    static juce::File lockFile();

private:
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaptureInstanceLock)
};
}
