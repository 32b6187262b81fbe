#include "StemHelperLifeline.h"

#include "shared/stems/StemHelperProtocol.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace StemSeparation
{
void readPluginRequests (int inputFd, StemHelperRequests& requests)
{
    std::string line;

    for (;;)
    {
        char byte = 0;
        const auto got = ::read (inputFd, &byte, 1);

        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0)
            return;

        if (byte != '\n')
        {
            // Only "map" and "run" mean anything, so a longer line need not be kept whole.
            if (line.size() <= 3)
                line.push_back (byte);
            continue;
        }

        if (line == StemHelperProtocol::mapLine)
            requests.mapRequested.signal();
        else if (line == StemHelperProtocol::runLine)
            requests.runRequested.signal();

        line.clear();
    }
}
}
