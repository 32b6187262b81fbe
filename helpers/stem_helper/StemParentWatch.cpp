#include "StemParentWatch.h"

#include <cerrno>
#include <limits>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace StemSeparation
{
StemParentWatch::Outcome StemParentWatch::waitForParentExit (juce::int64 parentPid)
{
    if (parentPid <= 0 || parentPid > (juce::int64) std::numeric_limits<pid_t>::max())
        return Outcome::parentGone;

    // A process descriptor stays bound to the process it was opened for, even once its id is
    // used again, and reads ready when that process ends.
    const auto processFd = (int) ::syscall (SYS_pidfd_open, (pid_t) parentPid, 0u);

    if (processFd < 0)
        return errno == ESRCH ? Outcome::parentGone : Outcome::givenUp;

    // The parent may have ended before the descriptor was opened, and its id may already name
    // another process: then this helper has been adopted.
    if ((juce::int64) ::getppid() != parentPid)
    {
        ::close (processFd);
        return Outcome::parentGone;
    }

    for (;;)
    {
        pollfd watched { processFd, POLLIN, 0 };
        const auto ready = ::poll (&watched, 1, -1);

        if (ready < 0 && errno == EINTR)
            continue;

        if (ready < 0)
        {
            ::close (processFd);
            return Outcome::givenUp;
        }

        if (ready > 0)
        {
            ::close (processFd);
            return Outcome::parentGone;
        }
    }
}
}
