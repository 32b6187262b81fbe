#include "CaptureSocket.h"

#include "LoopbackPeer.h"

#include "shared/CaptureFrameReader.h"
#include "shared/CaptureFrameWriter.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

std::shared_ptr<CaptureSocket> CaptureSocket::open (int port, Events events)
{
    std::shared_ptr<CaptureSocket> socket (new CaptureSocket (port, std::move (events)));
    socket->startThread();
    return socket;
}

CaptureSocket::CaptureSocket (int portToUse, Events eventsToUse)
    : juce::Thread ("Capture Client Connection"), port (portToUse), events (std::move (eventsToUse))
{
}

CaptureSocket::~CaptureSocket()
{
    signalThreadShouldExit();
    shutDown();
    stopThread (2000);

    if (const auto fd = handle.exchange (-1); fd >= 0)
        ::close (fd);
}

void CaptureSocket::shutDown()
{
    if (const auto fd = handle.load(); fd >= 0)
        ::shutdown (fd, SHUT_RDWR);
}

void CaptureSocket::send (const juce::ValueTree& message)
{
    const auto fd = handle.load();

    if (! connectedFlag.load() || fd < 0)
        return;

    CaptureFrameWriter::send (fd, message);
}

void CaptureSocket::post (std::function<void (CaptureSocket&)> event)
{
    juce::MessageManager::callAsync ([weak = weak_from_this(), event = std::move (event)]
    {
        if (const auto self = weak.lock())
            event (*self);
    });
}

void CaptureSocket::run()
{
    const auto opened = connectWithTimeout();

    if (opened)
    {
        connectedFlag = true;
        post ([] (CaptureSocket& self) { if (self.events.connected) self.events.connected(); });
        readFrames();
    }

    shutDown();
    post ([opened] (CaptureSocket& self)
    {
        self.connectedFlag = false;
        if (self.events.closed) self.events.closed (opened);
    });
}

// A non-blocking connect watched by poll, so that a stop or the time limit ends it.
bool CaptureSocket::connectWithTimeout()
{
    const auto fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);

    if (fd < 0)
        return false;

    handle = fd;

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons ((uint16_t) port);
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

    if (::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 && errno != EINPROGRESS)
        return false;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) connectTimeoutMs;

    for (;;)
    {
        if (threadShouldExit() || juce::Time::getMillisecondCounter() >= deadline)
            return false;

        pollfd watched { fd, POLLOUT, 0 };
        const auto ready = ::poll (&watched, 1, 50);

        if (ready < 0 && errno != EINTR)
            return false;

        if (ready > 0)
            break;
    }

    int error = 0;
    socklen_t length = sizeof (error);

    if (::getsockopt (fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        return false;

    // Blocking from here on: the reader waits in recv until data, the peer's end or a shutdown.
    ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);
    return LoopbackPeer::isOwnUser (fd);
}

void CaptureSocket::readFrames()
{
    // The peer is the helper (same user), which sends its process lists from the first frames on.
    CaptureFrameReader reader;
    reader.setPayloadLimit (CaptureFrameReader::payloadLimitAfterHello);
    char buffer[4096];

    while (! threadShouldExit())
    {
        const auto got = ::recv (handle.load(), buffer, sizeof (buffer), 0);

        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0)
            return;

        const auto status = reader.feed (buffer, (size_t) got, [this] (const juce::ValueTree& message)
        {
            post ([message] (CaptureSocket& self) { if (self.events.message) self.events.message (message); });
        });

        if (status != CaptureFrameReader::Status::reading)
            return;
    }
}
