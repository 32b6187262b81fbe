#include "LoopbackPeer.h"

#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace LoopbackPeer
{
namespace
{
    // "0100007F:1F90" as /proc/net/tcp writes an IPv4 address (in memory order) and port.
    juce::String tableAddress (const sockaddr_in& address)
    {
        return juce::String::toHexString ((int) address.sin_addr.s_addr).paddedLeft ('0', 8).toUpperCase()
             + ":" + juce::String::toHexString ((int) ntohs (address.sin_port)).paddedLeft ('0', 4).toUpperCase();
    }

    bool addressesOf (int fd, sockaddr_in& local, sockaddr_in& peer)
    {
        socklen_t localLength = sizeof (local), peerLength = sizeof (peer);

        return ::getsockname (fd, reinterpret_cast<sockaddr*> (&local), &localLength) == 0
            && ::getpeername (fd, reinterpret_cast<sockaddr*> (&peer), &peerLength) == 0
            && local.sin_family == AF_INET && peer.sin_family == AF_INET;
    }
}

long peerUid (int fd)
{
    sockaddr_in local {}, peer {};

    if (! addressesOf (fd, local, peer) || peer.sin_addr.s_addr != htonl (INADDR_LOOPBACK))
        return -1;

    // The peer's rows: its end of this connection (local address our peer, remote address us) and
    // the socket listening on its port. Every one found must have one owner.
    const auto peerEnd = tableAddress (peer);
    const auto ourEnd = tableAddress (local);
    const juce::String listening = "00000000:0000";
    juce::StringArray rows;
    rows.addLines (juce::File ("/proc/net/tcp").loadFileAsString());
    long owner = -1;

    for (const auto& row : rows)
    {
        juce::StringArray fields;
        fields.addTokens (row, " ", {});
        fields.removeEmptyStrings();

        if (fields.size() <= 7 || fields[1] != peerEnd || (fields[2] != ourEnd && fields[2] != listening))
            continue;

        const auto uid = (long) fields[7].getLargeIntValue();

        if (owner != -1 && owner != uid)
            return -1;

        owner = uid;
    }

    return owner;
}

bool isOwnUser (int fd)
{
    return peerUid (fd) == (long) ::geteuid();
}
}
