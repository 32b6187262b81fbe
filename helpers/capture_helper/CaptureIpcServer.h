#pragma once

#include "CaptureSession.h"

#include "shared/CaptureWakeup.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace TavikCapture
{
// Accepts the plug-in's connections on a local port and gives each a CaptureSession. One thread,
// the "Capture Server", accepts, reads and writes every connection through poll; the sessions run
// on the message thread, which it reaches by posting.
//
// Anyone on the machine can connect, but only the holder of the token is served: a connection has
// helloDeadlineMs to have its hello accepted, and its first message must be a hello (anything else
// closes it); while that hello is with the session, nothing more is read from it. At most
// maxAwaitingHello connections wait for their hello (a newcomer closes the one that has waited
// longest) and at most maxSessions are served, so neither threads, descriptors nor memory grow
// with what strangers open. A frame begun must end within frameDeadlineMs, and a peer that stops
// reading is dropped once its queue reaches the channel's cap; answers never block the message
// thread.
//
// Threads: the server thread alone touches the sockets; the message thread runs the sessions and
// removes ended connections; the connection list is shared under the mutex.
class CaptureIpcServer : private juce::Thread
{
public:
    static constexpr int maxSessions = 4;
    static constexpr int maxAwaitingHello = 8;
    static constexpr int helloDeadlineMs = 2000;
    static constexpr int frameDeadlineMs = 5000;
    static constexpr int closeFlushMs = 2000;

    explicit CaptureIpcServer (juce::String token);
    ~CaptureIpcServer() override;

    // Listens on 127.0.0.1 at a free port. False when that fails.
    bool start();
    int getPort() const noexcept { return port; }

    // Called on the message thread when a connection whose hello was accepted ends and no other
    // accepted one is left. Connections that never authenticated neither keep the helper alive nor
    // end it.
    std::function<void()> onAllSessionsEnded;

private:
    class Connection;
    using ConnectionList = std::vector<std::shared_ptr<Connection>>;

    void run() override;
    bool acceptWaiting (ConnectionList& live);
    bool service (const std::shared_ptr<Connection>& connection, short events, juce::uint32 now);
    void handOver (const std::shared_ptr<Connection>& connection, const juce::ValueTree& message);
    void deliver (Connection& connection, const juce::ValueTree& message);
    void retire (const std::shared_ptr<Connection>& connection);
    int countSessions();

    const juce::String token;
    int listener = -1;
    int port = 0;
    CaptureWakeup wakeup;
    std::mutex connectionsLock;
    ConnectionList connections;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaptureIpcServer)
};
}
