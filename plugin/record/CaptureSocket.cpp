/*
 * Runs one loopback connection on a thread of its own, from connect to close. Once the peer's user
 * has been checked, a poll loop waits on the socket and on a wakeup handle, which queued messages
 * and the destructor use to interrupt it. Results travel the other way as posted events, which
 * hold the object weakly until they run on the message thread.
 */
#include "CaptureSocket.h"

#include "LoopbackPeer.h"


#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

std::shared_ptr<CaptureSocket> CaptureSocket::open (int port, Events events)
{
    // The thread starts once the shared pointer owns the object, because post takes
    // weak_from_this, which would be empty before that.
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
    // The exit flag is set before the wakeup: exchangeFrames polls without a time limit, and once
    // woken it must find the flag set, or it would wait again and the join would hang.
    signalThreadShouldExit();
    wakeup.notify();
    stopThread (-1);
}

void CaptureSocket::send (const juce::ValueTree& message)
{
    if (connectedFlag.load())
        channel.queue (message);
}

void CaptureSocket::post (std::function<void (CaptureSocket&)> event)
{
    juce::MessageManager::callAsync ([weak = weak_from_this(), event = std::move (event)]
    {
        // The locked pointer keeps the object alive through the event, even if the callback drops
        // the owner's last reference.
        if (const auto self = weak.lock())
            event (*self);
    });
}

void CaptureSocket::run()
{
    const auto opened = wakeup.isValid() && connectWithTimeout();

    if (opened)
    {
        connectedFlag = true;
        post ([] (CaptureSocket& self) { if (self.events.connected) self.events.connected(); });
        exchangeFrames();
    }

    channel.close();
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

    // Attached before connecting, so that each failing return below leaves the descriptor to the
    // channel.close() in run.
    channel.attach (fd);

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
        // The wakeup handle is not watched here, so the 50 ms slices bound how long a stop request
        // goes unnoticed.
        const auto ready = ::poll (&watched, 1, 50);

        if (ready < 0 && errno != EINTR)
            return false;

        if (ready > 0)
            break;
    }

    // A writable socket means that the attempt has ended, not that it succeeded; SO_ERROR holds
    // the outcome.
    int error = 0;
    socklen_t length = sizeof (error);

    if (::getsockopt (fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        return false;

    return LoopbackPeer::isOwnUser (fd);
}

// Until asked to end or the peer goes: what arrives is read, what was queued is written.
void CaptureSocket::exchangeFrames()
{
    // The peer is the helper (same user), which sends its process lists from the first frames on.
    channel.reader.setPayloadLimit (CaptureFrameReader::payloadLimitAfterHello);

    const auto onMessage = [this] (const juce::ValueTree& message)
    {
        post ([message] (CaptureSocket& self) { if (self.events.message) self.events.message (message); });
    };

    while (! threadShouldExit() && ! channel.isOverflowing() && ! channel.isCloseRequested())
    {
        pollfd watched[] = { { wakeup.getHandle(), POLLIN, 0 }, { channel.getHandle(), channel.wantedEvents (true), 0 } };

        if (::poll (watched, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;

            return;
        }

        // An undrained wakeup would stay readable and make the next poll return at once.
        if ((watched[0].revents & POLLIN) != 0)
            wakeup.drain();

        const auto ready = watched[1].revents;

        if ((ready & (POLLERR | POLLNVAL)) != 0)
            return;

        if ((ready & POLLOUT) != 0 && ! channel.writeQueued())
            return;

        // A hang-up also goes through the read, so that frames the peer sent before closing are
        // still delivered.
        if ((ready & (POLLIN | POLLHUP)) != 0 && ! channel.readAvailable (onMessage))
            return;
    }

    // Asked to end: what was queued last (a shutdownSession) goes if the socket takes it now.
    channel.writeQueued();
}
