#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

// One connection of the plug-in to the capture helper, on 127.0.0.1. Its thread connects (giving
// up after connectTimeoutMs), refuses a peer that runs as another user, then reads the helper's
// frames through the bounded frame reader (at most a process list's cap each), so that
// neither a slow connect nor a peer's announced lengths can hold up or flood the message thread.
// Events reach the owner on the message thread: connected, each message, and closed (once, also
// when the connect failed); none arrives after the object is gone.
//
// Threads: created, sent on and destroyed on the message thread; the "Capture Client Connection"
// thread connects and reads. The descriptor is closed only when that thread has ended.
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

    // Sends one message; dropped when not connected or the peer has gone.
    void send (const juce::ValueTree& message);

private:
    CaptureSocket (int port, Events events);

    void run() override;
    bool connectWithTimeout();
    void readFrames();
    void post (std::function<void (CaptureSocket&)> event);
    void shutDown();

    const int port;
    const Events events;
    std::atomic<int> handle { -1 };
    std::atomic<bool> connectedFlag { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaptureSocket)
};
