#pragma once

#include "shared/CaptureFrameReader.h"
#include "shared/CaptureFrameWriter.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <deque>
#include <mutex>

#include <sys/socket.h>

// A stand-in for the capture helper inside the test process: it listens on 127.0.0.1, names its
// port and token in a rendezvous file of the test's own, takes one connection at a time, keeps the
// messages it receives and sends what the test tells it, framed as the real helper frames them.
//
// Threads: its own thread accepts and reads; the test thread sends and looks at what came.
class FakeCaptureHelper : private juce::Thread
{
public:
    FakeCaptureHelper (const juce::File& rendezvousFile, juce::String tokenToUse = "fake-token")
        : juce::Thread ("Fake Capture Helper"), token (std::move (tokenToUse))
    {
        listener.createListener (0, "127.0.0.1");
        rendezvousFile.replaceWithText (juce::String (listener.getBoundPort()) + "\r\n" + token + "\r\n");
        startThread();
    }

    ~FakeCaptureHelper() override
    {
        signalThreadShouldExit();
        ::shutdown (listener.getRawSocketHandle(), SHUT_RDWR);
        dropConnection();
        stopThread (-1);
        listener.close();
    }

    int getPort() const { return listener.getBoundPort(); }
    const juce::String& getToken() const { return token; }
    int getConnectionCount() const { return connections.load(); }

    void send (const juce::ValueTree& message)
    {
        const auto frame = CaptureFrameWriter::encode (message);
        std::lock_guard<std::mutex> lock (mutex);

        if (peer != nullptr)
            peer->write (frame.getData(), (int) frame.getSize());
    }

    // Ends the current connection as a helper that went away would.
    void dropConnection()
    {
        std::lock_guard<std::mutex> lock (mutex);

        if (peer != nullptr)
            ::shutdown (peer->getRawSocketHandle(), SHUT_RDWR);
    }

    // The first received message of that type, taken out; invalid when none came yet.
    juce::ValueTree take (const juce::Identifier& type)
    {
        std::lock_guard<std::mutex> lock (mutex);

        for (auto it = received.begin(); it != received.end(); ++it)
        {
            if (it->hasType (type))
            {
                auto found = *it;
                received.erase (it);
                return found;
            }
        }

        return {};
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> accepted (listener.waitForNextConnection());

            if (accepted == nullptr)
                return;

            ++connections;
            {
                std::lock_guard<std::mutex> lock (mutex);
                peer = std::move (accepted);
            }

            readPeer();

            std::lock_guard<std::mutex> lock (mutex);
            peer->close();
            peer.reset();
        }
    }

    void readPeer()
    {
        CaptureFrameReader reader;
        char buffer[4096];
        const auto handle = peer->getRawSocketHandle();

        while (! threadShouldExit())
        {
            const auto got = ::recv (handle, buffer, sizeof (buffer), 0);

            if (got <= 0)
                return;

            reader.feed (buffer, (size_t) got, [this] (const juce::ValueTree& message)
            {
                std::lock_guard<std::mutex> lock (mutex);
                received.push_back (message);
            });
        }
    }

    const juce::String token;
    juce::StreamingSocket listener;
    std::mutex mutex;
    std::unique_ptr<juce::StreamingSocket> peer;
    std::deque<juce::ValueTree> received;
    std::atomic<int> connections { 0 };
};
