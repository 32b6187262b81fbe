#include "StemHelperLifeline.h"

#include "shared/stems/StemHelperProtocol.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

namespace StemSeparation
{
namespace
{
    // Only "map" and "run" mean anything, so no more of a line is kept than tells a longer line
    // from them; the rest of it is passed over as it is read.
    constexpr size_t keptBytes = 4;

    // Bytes asked of the input at once: a line of megabytes passes in a few reads.
    constexpr size_t readBytes = 4096;

    void act (const std::string& line, StemHelperRequests& requests)
    {
        if (line == StemHelperProtocol::mapLine)
            requests.mapRequested.signal();
        else if (line == StemHelperProtocol::runLine)
            requests.runRequested.signal();
    }
}

void readPluginRequests (int inputFd, StemHelperRequests& requests)
{
    std::string line;
    char chunk[readBytes];

    for (;;)
    {
        const auto got = ::read (inputFd, chunk, sizeof (chunk));

        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0)
            return;

        for (const char* next = chunk; next < chunk + got;)
        {
            const auto* end = chunk + got;
            const auto* lineFeed = static_cast<const char*> (std::memchr (next, '\n', (size_t) (end - next)));
            const auto* stop = lineFeed != nullptr ? lineFeed : end;

            line.append (next, std::min ((size_t) (stop - next), keptBytes - line.size()));

            if (lineFeed == nullptr)
                break;

            act (line, requests);
            line.clear();
            next = lineFeed + 1;
        }
    }
}
}
