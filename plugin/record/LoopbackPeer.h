#pragma once

#include <sys/types.h>

// Who owns the other end of a connected local TCP socket. SO_PEERCRED carries credentials only on
// local (AF_UNIX) sockets; for a TCP socket on 127.0.0.1 the kernel's socket table
// (/proc/net/tcp) names the owner of the peer's end, found by the two ports.
namespace LoopbackPeer
{
    // The uid owning the peer of fd, or -1 when it cannot be found (not a loopback TCP socket, the
    // peer's end already gone).
    long peerUid (int fd);

    // True when the peer is known and runs as this process's user.
    bool isOwnUser (int fd);
}
