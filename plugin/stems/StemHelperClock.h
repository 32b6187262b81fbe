#pragma once

#include <juce_core/juce_core.h>

namespace StemSeparation
{
// How the stem helper's client spends time while it waits for the helper: for its output, and for
// its exit. The system's clock waits for real; a test's may let minutes of limits pass at once.
//
// Threads: called only on the job's thread; the system clock has no state.
class StemHelperClock
{
public:
    virtual ~StemHelperClock() = default;

    // Waits at most milliseconds for fd to have data, its end or an error to read; false when
    // nothing came (or the wait failed).
    virtual bool waitForInput (int fd, int milliseconds) = 0;

    virtual void sleep (int milliseconds) = 0;

    // A millisecond count that only moves forward (it may wrap).
    virtual juce::uint32 getMillisecondCounter() = 0;

    static StemHelperClock& getSystemClock();
};
}
