#pragma once

#include <juce_core/juce_core.h>

namespace StemSeparation
{
// One separation at a time for each user: the helper that holds an exclusive lock on one file in
// the user's private runtime folder separates, the others wait. Another user's helper locks a file
// of its own and cannot hold ours back. The kernel lets the lock go with the process, so a helper
// that crashed never blocks the next.
//
// The lock file's folder is made inside the runtime folder, which must exist and be this user's
// (a runtime folder of another account, as after su or sudo -E, is not ours to write in). A gate
// that cannot be this user's own private file is unusable rather than busy: no turn would ever
// come, however long a helper waited for one.
//
// Job thread only.
class StemSeparationGate
{
public:
    enum class Entry
    {
        held,       // the gate is ours until this object goes
        busy,       // another helper holds it
        unusable    // it can never be ours; getProblem() says why
    };

    explicit StemSeparationGate (juce::File lockFile);
    ~StemSeparationGate();

    // <runtime folder>/TavikStemSeparation/TavikStemSeparationGate.lock. A session names its
    // runtime folder (XDG_RUNTIME_DIR) and makes it; without one the user's cache folder stands
    // in, which nobody else makes, so it is made here when missing.
    static juce::File defaultLockFile();

    // Tries at once, then keeps trying for up to timeoutMs while another helper holds the gate.
    // Each try looks at the folders and the file anew, so one set right meanwhile is taken.
    Entry enter (int timeoutMs);

    // Why the last try found the gate unusable, naming the folder or file concerned.
    const juce::String& getProblem() const noexcept   { return problem; }

private:
    Entry tryLock();
    Entry unusable (const juce::String& why);

    juce::File lockFile;
    int fd = -1;
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StemSeparationGate)
};
}
