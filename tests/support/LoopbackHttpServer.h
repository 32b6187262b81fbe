#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

// A small HTTP/1.1 server on 127.0.0.1 (a free port) for tests of the web requests. Each path
// answers with the reply set for it (404 otherwise), one request per connection; a hanging reply
// takes the request and never answers until the server is destroyed (or a hang guard lets it go).
// Nothing leaves this machine.
class LoopbackHttpServer : private juce::Thread
{
public:
    struct Reply
    {
        int status = 200;
        juce::MemoryBlock body;
        juce::StringPairArray headers;   // e.g. Location, Content-Type
        bool declareLength = true;       // false: no Content-Length, the body ends with the connection
        bool hang = false;               // take the request and never answer

        static Reply text (const juce::String& body, int status = 200);
        static Reply redirect (const juce::String& location, int status = 302);
        static Reply hanging();
    };

    struct Request
    {
        juce::String method, path, query, body;
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer() override;

    void setReply (const juce::String& path, Reply reply);

    // http://127.0.0.1:<port> followed by path.
    juce::String address (const juce::String& path = {}) const;

    // The requests received so far, in order.
    std::vector<Request> getRequests() const;

    // Waits until count requests arrived; false after timeoutMs.
    bool waitForRequests (size_t count, int timeoutMs) const;

    // The hanging requests taken and not answered (none is, until the server is destroyed).
    size_t getNumHeld() const;

    // Runs call on this thread while every hanging request stays unanswered: a call that returns
    // waited for no answer from here. Should it not have returned after hangGuardMs (a last guard
    // against a hang, never a measure of speed), the held requests are let go so that it can, and
    // the answer is false.
    bool returnsWhileHeld (const std::function<void()>& call, int hangGuardMs);

private:
    void run() override;
    void serve (std::unique_ptr<juce::StreamingSocket> connection);
    static void send (juce::StreamingSocket& connection, const Reply& reply);

    juce::StreamingSocket listener;
    int port = 0;
    mutable juce::CriticalSection lock;
    std::map<juce::String, Reply> replies;                         // guarded by lock
    std::vector<Request> requests;                                  // guarded by lock
    std::vector<std::unique_ptr<juce::StreamingSocket>> hanging;    // guarded by lock; filled by the server thread
};
