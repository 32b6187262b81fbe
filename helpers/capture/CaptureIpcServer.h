#pragma once

#include "CaptureSession.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace TavikCapture
{
// Accepts the plug-in's connections on a local port and gives each a CaptureSession. Each
// connection's bytes are read on a thread of its own, cut into messages by the bounded frame
// reader and handed to the session on the message thread; answers are written from there.
//
// Threads: the listening thread adds connections (under the mutex), each reader thread only reads
// its socket and posts, the message thread runs the sessions and removes ended connections.
class CaptureIpcServer : private juce::Thread
{
public:
    explicit CaptureIpcServer (juce::String token);
    ~CaptureIpcServer() override;

    // Listens on 127.0.0.1 at a free port. False when that fails.
    bool start();
    int getPort() const noexcept { return listener.getBoundPort(); }

    // Called on the message thread when a connection whose hello was accepted ends and no other
    // accepted one is left. Connections that never authenticated neither keep the helper alive nor
    // end it.
    std::function<void()> onAllSessionsEnded;

private:
    class Connection;

    void run() override;
    void retire (Connection* connection);

    const juce::String token;
    juce::StreamingSocket listener;
    std::mutex connectionsLock;
    std::vector<std::shared_ptr<Connection>> connections;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaptureIpcServer)
};
}
