/*
 * Waits in real time, using poll for the helper's output and JUCE for sleeping and counting.
 */
#include "StemHelperClock.h"

#include <poll.h>

namespace StemSeparation
{
namespace
{
class SystemClock final : public StemHelperClock
{
public:
    bool waitForInput (int fd, int milliseconds) override
    {
        pollfd entry { fd, POLLIN, 0 };
        // poll sets POLLHUP and POLLERR unasked, so a closed pipe also counts as input.
        return ::poll (&entry, 1, milliseconds) > 0 && entry.revents != 0;
    }

    void sleep (int milliseconds) override                { juce::Thread::sleep (milliseconds); }
    juce::uint32 getMillisecondCounter() override        { return juce::Time::getMillisecondCounter(); }
};
}

StemHelperClock& StemHelperClock::getSystemClock()
{
    static SystemClock clock;
    return clock;
}
}
