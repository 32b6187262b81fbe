#include "CaptureIpcServer.h"

#include "shared/CaptureChannel.h"
#include "shared/CaptureHelloGate.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TavikCapture
{
namespace
{
    // How long the server thread sleeps at most: deadlines are checked at least this often.
    constexpr int pollLimitMs = 250;

    // Connections accepted in one pass before the others are served again.
    constexpr int acceptBudget = 64;

    bool hasPassed (juce::uint32 now, juce::uint32 since, int limitMs)
    {
        return now - since >= (juce::uint32) limitMs;
    }
}

//==================================================================================================
// One accepted socket. Its channel is the server thread's (the queue excepted); the session and
// the session's creation are the message thread's.
class CaptureIpcServer::Connection
{
public:
    Connection (int fd, std::function<void()> wake, juce::uint32 now)
        : channel (std::move (wake)), acceptedAt (now)
    {
        channel.attach (fd);
    }

    CaptureChannel channel;

    // Server thread.
    CaptureHelloGate gate;
    const juce::uint32 acceptedAt;
    juce::uint32 midFrameSince = 0;
    juce::uint32 closeAskedAt = 0;
    bool midFrame = false;
    bool closing = false;

    // Written by the message thread, read by the server thread.
    std::atomic<bool> authenticated { false };

    // Written by the server thread when it closed the connection to make room or because of what
    // came before the token: what it handed over before is no longer delivered. (A peer that
    // leaves right after its hello is still served that hello, and its leaving ends the helper.)
    std::atomic<bool> refused { false };

    // Message thread.
    std::unique_ptr<CaptureSession> session;
};

//==================================================================================================
CaptureIpcServer::CaptureIpcServer (juce::String tokenToUse)
    : juce::Thread ("Capture Server"), token (std::move (tokenToUse))
{
}

// The server thread is asked to end and joined; then the sessions go, on this (the message) thread.
CaptureIpcServer::~CaptureIpcServer()
{
    signalThreadShouldExit();
    wakeup.notify();
    stopThread (-1);

    if (listener >= 0)
        ::close (listener);

    ConnectionList ending;
    {
        std::lock_guard<std::mutex> lock (connectionsLock);
        ending.swap (connections);
    }

    for (auto& connection : ending)
        connection->session.reset();
}

bool CaptureIpcServer::start()
{
    if (! wakeup.isValid())
        return false;

    listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);

    if (listener < 0)
        return false;

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);

    if (::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (listener, SOMAXCONN) != 0
        || ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length) != 0)
        return false;

    port = ntohs (address.sin_port);

    if (port <= 0)
        return false;

    startThread();
    return true;
}

//==================================================================================================
void CaptureIpcServer::run()
{
    ConnectionList live;
    std::vector<pollfd> watched;
    bool acceptPaused = false;

    while (! threadShouldExit())
    {
        watched.clear();
        watched.push_back ({ wakeup.getHandle(), POLLIN, 0 });
        watched.push_back ({ listener, (short) (acceptPaused ? 0 : POLLIN), 0 });

        for (const auto& connection : live)
            watched.push_back ({ connection->channel.getHandle(),
                                 connection->channel.wantedEvents (connection->gate.isReading()), 0 });

        // A moment without free descriptors: the queued clients wait a little instead of waking
        // this thread again at once.
        const auto timeout = acceptPaused ? 10 : pollLimitMs;
        acceptPaused = false;

        // poll refuses more descriptors than the process may open (EINVAL at a lowered limit):
        // that passes, so the thread waits a little and tries again.
        if (::poll (watched.data(), (nfds_t) watched.size(), timeout) < 0)
        {
            if (errno != EINTR)
                wait (10);

            continue;
        }

        if ((watched[0].revents & POLLIN) != 0)
            wakeup.drain();

        const auto now = juce::Time::getMillisecondCounter();
        ConnectionList ended;

        for (size_t i = 0; i < live.size(); ++i)
            if (! service (live[i], watched[i + 2].revents, now))
                ended.push_back (live[i]);

        if ((watched[1].revents & POLLIN) != 0)
            acceptPaused = ! acceptWaiting (live);

        for (auto& connection : live)
            if (connection->closing && std::find (ended.begin(), ended.end(), connection) == ended.end())
                ended.push_back (connection);

        for (auto& connection : ended)
        {
            connection->channel.close();
            connection->refused = connection->closing;
            live.erase (std::find (live.begin(), live.end(), connection));
            juce::MessageManager::callAsync ([this, guard = std::weak_ptr<bool> (alive), weak = std::weak_ptr<Connection> (connection)]
            {
                if (guard.lock() != nullptr)
                    if (const auto self = weak.lock())
                        retire (self);
            });
        }
    }

    for (auto& connection : live)
        connection->channel.close();
}

// Takes what waits on the listener. A connection beyond the cap of those still owing their hello
// closes the one that has waited longest, preferring one whose hello has not even come. False when
// an accept failed for want of descriptors or memory.
bool CaptureIpcServer::acceptWaiting (ConnectionList& live)
{
    for (int i = 0; i < acceptBudget; ++i)
    {
        const auto fd = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);

        if (fd < 0)
        {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;

            return errno != EMFILE && errno != ENFILE && errno != ENOBUFS && errno != ENOMEM;
        }

        std::vector<Connection*> waiting;

        for (auto& connection : live)
            if (! connection->gate.isAccepted() && ! connection->closing)
                waiting.push_back (connection.get());

        if ((int) waiting.size() >= maxAwaitingHello)
        {
            const auto longest = std::min_element (waiting.begin(), waiting.end(), [] (const Connection* a, const Connection* b)
            {
                const auto aIdle = a->gate.isIdle();
                const auto bIdle = b->gate.isIdle();
                return aIdle != bIdle ? aIdle : a->acceptedAt - b->acceptedAt > 0x80000000u;
            });

            (*longest)->closing = true;
        }

        auto connection = std::make_shared<Connection> (fd, [this] { wakeup.notify(); }, juce::Time::getMillisecondCounter());
        live.push_back (connection);

        std::lock_guard<std::mutex> lock (connectionsLock);
        connections.push_back (connection);
    }

    return true;
}

// One connection's turn on the server thread. False when it ends.
bool CaptureIpcServer::service (const std::shared_ptr<Connection>& shared, short events, juce::uint32 now)
{
    auto& connection = *shared;
    auto& channel = connection.channel;

    if (connection.closing)
        return false;

    if (! connection.gate.isAccepted() && connection.authenticated.load())
    {
        connection.gate.accept();
        channel.reader.setPayloadLimit (CaptureFrameReader::payloadLimitAfterHello);
    }

    if ((events & (POLLERR | POLLNVAL)) != 0)
        return false;

    if ((events & POLLOUT) != 0 && ! channel.writeQueued())
        return false;

    if ((events & (POLLIN | POLLHUP)) != 0)
    {
        if (! connection.gate.isReading())
            return (events & POLLHUP) == 0;

        const auto open = channel.readAvailable ([&] (const juce::ValueTree& message)
        {
            if (connection.closing)
                return;

            if (connection.gate.admit (message) == CaptureHelloGate::Verdict::handOver)
                return handOver (shared, message);

            connection.closing = true;
        });

        if (! open || connection.closing)
            return false;
    }

    if (channel.isOverflowing())
        return false;

    if (! connection.gate.isAccepted() && hasPassed (now, connection.acceptedAt, helloDeadlineMs))
        return false;

    if (channel.reader.isMidFrame() != connection.midFrame)
    {
        connection.midFrame = ! connection.midFrame;
        connection.midFrameSince = now;
    }
    else if (connection.midFrame && hasPassed (now, connection.midFrameSince, frameDeadlineMs))
    {
        return false;
    }

    if (channel.isCloseRequested())
    {
        if (! channel.hasQueued())
            return false;

        if (connection.closeAskedAt == 0)
            connection.closeAskedAt = now | 1;
        else if (hasPassed (now, connection.closeAskedAt, closeFlushMs))
            return false;
    }

    return true;
}

//==================================================================================================
void CaptureIpcServer::handOver (const std::shared_ptr<Connection>& connection, const juce::ValueTree& message)
{
    juce::MessageManager::callAsync ([this, guard = std::weak_ptr<bool> (alive), weak = std::weak_ptr<Connection> (connection), message]
    {
        if (guard.lock() != nullptr)
            if (const auto self = weak.lock())
                deliver (*self, message);
    });
}

// Message thread. The session is made with the first hello, unless as many are served already.
void CaptureIpcServer::deliver (Connection& connection, const juce::ValueTree& message)
{
    if (connection.refused.load() || connection.channel.isCloseRequested())
        return;

    if (connection.session == nullptr)
    {
        if (countSessions() >= maxSessions)
            return connection.channel.requestClose();

        auto* const channel = &connection.channel;
        connection.session = std::make_unique<CaptureSession> (token, CaptureSession::Peer {
            [channel] (const juce::ValueTree& answer) { channel->queue (answer); },
            [channel] { channel->requestClose(); } });
    }

    connection.session->messageReceived (message);

    if (connection.session->isAuthenticated() && ! connection.authenticated.exchange (true))
        wakeup.notify();
}

int CaptureIpcServer::countSessions()
{
    std::lock_guard<std::mutex> lock (connectionsLock);
    return (int) std::count_if (connections.begin(), connections.end(), [] (const auto& c) { return c->authenticated.load(); });
}

// Message thread: the connection's session stops and goes; the helper ends when the last accepted
// connection has.
void CaptureIpcServer::retire (const std::shared_ptr<Connection>& connection)
{
    bool acceptedLeft = false;
    {
        std::lock_guard<std::mutex> lock (connectionsLock);
        const auto found = std::find (connections.begin(), connections.end(), connection);

        if (found == connections.end())
            return;

        connections.erase (found);
        acceptedLeft = std::any_of (connections.begin(), connections.end(), [] (const auto& c) { return c->authenticated.load(); });
    }

    if (connection->session != nullptr)
        connection->session->connectionLost();

    connection->session.reset();

    if (connection->authenticated.load() && ! acceptedLeft && onAllSessionsEnded)
        onAllSessionsEnded();
}
}
