#pragma once

#include <juce_core/juce_core.h>

namespace StemSeparation
{
// One separation at a time for each user: the helper that holds an exclusive lock on one file in
// the user's private runtime folder separates, the others wait. Another user's helper locks a file
// of its own and cannot hold ours back. The kernel lets the lock go with the process, so a helper
// that crashed never blocks the next.
//
// Job thread only.
class StemSeparationGate
{
public:
    explicit StemSeparationGate (juce::File lockFile);
    ~StemSeparationGate();

    // <runtime folder>/TavikStemSeparation/TavikStemSeparationGate.lock
    static juce::File defaultLockFile();

    // True once the gate is held (it stays held until this object goes). Tries at once, then
    // keeps trying for up to timeoutMs. A lock file that cannot be made private or opened counts
    // as a gate held by another; it is tried again next time.
    bool enter (int timeoutMs);

private:
    bool tryLock();

    juce::File lockFile;
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StemSeparationGate)
};
}
