#include "CaptureIpcServer.h"

#include "shared/CaptureFrameReader.h"
#include "shared/CaptureFrameWriter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <sys/socket.h>

namespace TavikCapture
{
//==================================================================================================
// One accepted socket, its reader thread and its session. The session lives on the message thread;
// the reader thread holds only a weak reference when it posts.
//
// The descriptor is closed only by the destructor, once the reader thread has ended: a descriptor
// closed while another thread still reads or writes it could be given to a file opened meanwhile.
// Until then the connection is ended by shutting the socket down, which wakes the reader.
class CaptureIpcServer::Connection : private juce::Thread,
                                     public std::enable_shared_from_this<Connection>
{
public:
    Connection (std::unique_ptr<juce::StreamingSocket> accepted, const juce::String& token,
                std::function<void (Connection*)> onEnded)
        : juce::Thread ("Capture Connection"),
          socket (std::move (accepted)),
          handle (socket->getRawSocketHandle()),
          session (token, { [this] (const juce::ValueTree& message) { send (message); },
                            [this] { shutDown(); } }),
          ended (std::move (onEnded))
    {
    }

    ~Connection() override
    {
        shutDown();
        stopThread (2000);
        socket->close();
    }

    void startReading() { startThread(); }

    // Message thread.
    bool isAuthenticated() const noexcept { return session.isAuthenticated(); }
    void connectionLost() { session.connectionLost(); }

private:
    void shutDown() { ::shutdown (handle, SHUT_RDWR); }

    // A peer that has gone must not end the helper: no SIGPIPE, the message is dropped.
    void send (const juce::ValueTree& message)
    {
        CaptureFrameWriter::send (handle, message);
    }

    void run() override
    {
        CaptureFrameReader reader;
        char buffer[4096];

        while (! threadShouldExit())
        {
            if (authenticated.load())
                reader.setPayloadLimit (CaptureFrameReader::payloadLimitAfterHello);

            const auto got = receive (buffer, sizeof (buffer));
            if (got <= 0)
                break;

            const auto status = reader.feed (buffer, (size_t) got, [this] (const juce::ValueTree& message) { post (message); });
            if (status != CaptureFrameReader::Status::reading)
                break;
        }

        shutDown();
        juce::MessageManager::callAsync ([weak = weak_from_this()]
        {
            if (const auto self = weak.lock())
                self->ended (self.get());
        });
    }

    // The framework's socket read answers 0 both for an end of stream and for an interrupted call;
    // only the first ends the connection.
    long receive (char* buffer, size_t size)
    {
        for (;;)
        {
            const auto got = ::recv (handle, buffer, size, 0);
            if (got >= 0 || errno != EINTR)
                return got;
        }
    }

    void post (const juce::ValueTree& message)
    {
        juce::MessageManager::callAsync ([weak = weak_from_this(), message]
        {
            if (const auto self = weak.lock())
            {
                self->session.messageReceived (message);
                self->authenticated = self->session.isAuthenticated();
            }
        });
    }

    std::unique_ptr<juce::StreamingSocket> socket;
    const int handle;
    CaptureSession session;
    std::function<void (Connection*)> ended;
    std::atomic<bool> authenticated { false };
};

//==================================================================================================
CaptureIpcServer::CaptureIpcServer (juce::String tokenToUse)
    : juce::Thread ("Capture Listener"), token (std::move (tokenToUse))
{
}

// The listening socket is shut down to wake the listening thread, and closed only once that thread
// has ended.
CaptureIpcServer::~CaptureIpcServer()
{
    signalThreadShouldExit();
    ::shutdown (listener.getRawSocketHandle(), SHUT_RDWR);
    stopThread (2000);
    listener.close();

    std::lock_guard<std::mutex> lock (connectionsLock);
    connections.clear();
}

bool CaptureIpcServer::start()
{
    if (! listener.createListener (0, "127.0.0.1") || listener.getBoundPort() <= 0)
        return false;

    startThread();
    return true;
}

namespace
{
    bool isPassingAcceptFailure (int error)
    {
        switch (error)
        {
            case EINTR: case EAGAIN: case ECONNABORTED: case EPROTO: case EPERM:
            case EMFILE: case ENFILE: case ENOBUFS: case ENOMEM:
                return true;
            default:
                return false;
        }
    }
}

void CaptureIpcServer::run()
{
    while (! threadShouldExit())
    {
        std::unique_ptr<juce::StreamingSocket> accepted (listener.waitForNextConnection());
        if (accepted == nullptr)
        {
            // A client that gave up while queued, or a moment without free descriptors, fails
            // one accept; only a closed listener ends the listening.
            if (threadShouldExit() || ! isPassingAcceptFailure (errno))
                break;

            wait (10);
            continue;
        }

        auto connection = std::make_shared<Connection> (std::move (accepted), token,
                                                        [this] (Connection* ended) { retire (ended); });
        {
            std::lock_guard<std::mutex> lock (connectionsLock);
            connections.push_back (connection);
        }
        connection->startReading();
    }
}

// Message thread: the connection goes after the current callback; the helper ends when the last
// accepted connection has.
void CaptureIpcServer::retire (Connection* connection)
{
    std::shared_ptr<Connection> ending;
    bool acceptedLeft = false;
    {
        std::lock_guard<std::mutex> lock (connectionsLock);
        const auto found = std::find_if (connections.begin(), connections.end(),
                                         [connection] (const auto& c) { return c.get() == connection; });
        if (found == connections.end())
            return;

        ending = *found;
        connections.erase (found);
        acceptedLeft = std::any_of (connections.begin(), connections.end(),
                                    [] (const auto& c) { return c->isAuthenticated(); });
    }

    ending->connectionLost();
    const auto wasAccepted = ending->isAuthenticated();

    juce::MessageManager::callAsync ([ending] {});   // destroyed once this callback has returned

    if (wasAccepted && ! acceptedLeft && onAllSessionsEnded)
        onAllSessionsEnded();
}
}
