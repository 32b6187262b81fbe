#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include "shared/CaptureChannel.h"
#include "shared/CaptureWakeup.h"

#include <atomic>
#include <functional>
#include <memory>

// One connection of the plug-in to the capture helper, on 127.0.0.1. Its thread connects (giving
// up after connectTimeoutMs), refuses a peer that runs as another user, then reads the helper's
// frames through the bounded frame reader (at most a process list's cap each) and writes what the
// message thread queued, so that neither a slow connect, a peer's announced lengths nor a peer
// that stops reading can hold up or flood the message thread: a send only queues, and a queue
// that reaches its cap ends the connection. Events reach the owner on the message thread:
// connected, each message, and closed (once, also when the connect failed); none arrives after
// the object is gone.
//
// Threads: created, sent on and destroyed on the message thread; the "Capture Client Connection"
// thread connects, reads, writes and closes the descriptor. It ends when asked (the destructor
// wakes it) and is joined.
class CaptureSocket final : public std::enable_shared_from_this<CaptureSocket>,
                            private juce::Thread
{
public:
    static constexpr int connectTimeoutMs = 1000;

    struct Events
    {
        std::function<void()> connected;
        std::function<void (const juce::ValueTree&)> message;
        std::function<void (bool wasConnected)> closed;
    };

    static std::shared_ptr<CaptureSocket> open (int port, Events events);
    ~CaptureSocket() override;

    bool isConnected() const noexcept   { return connectedFlag.load(); }

    // Queues one message; dropped when not connected. Never waits for the peer.
    void send (const juce::ValueTree& message);

private:
    CaptureSocket (int port, Events events);

    void run() override;
    bool connectWithTimeout();
    void exchangeFrames();
    void post (std::function<void (CaptureSocket&)> event);

    const int port;
    const Events events;
    CaptureWakeup wakeup;
    CaptureChannel channel { [this] { wakeup.notify(); } };
    std::atomic<bool> connectedFlag { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaptureSocket)
};
