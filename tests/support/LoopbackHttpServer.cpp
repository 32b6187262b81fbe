/*
 * Accepts loopback connections one at a time on its own thread and answers each from the replies a
 * test has set by path. run() polls the listener and hands a connection to serve(), which reads
 * head and body, logs the request, looks up the reply and then either sends it or parks the open
 * socket in hanging. The test's threads and the server thread share replies, requests and hanging
 * under one lock, which is released before a reply is written. A reply must be set before the
 * client asks, or the path gets a 404.
 */
#include "LoopbackHttpServer.h"

#include "HangGuard.h"

#include <csignal>

namespace
{
    // The short poll bounds how long the server thread takes to notice a stop while it waits for a
    // connection.
    constexpr int pollMs = 20;
    constexpr int requestTimeoutMs = 5000;

    // Reads up to the end of the header block; false when the client closed or took too long.
    bool readHead (juce::StreamingSocket& connection, juce::MemoryBlock& received, size_t& headEnd)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) requestTimeoutMs;
        char buffer[4096];

        while (juce::Time::getMillisecondCounter() < deadline)
        {
            const auto text = received.toString();

            if (const auto at = text.indexOf ("\r\n\r\n"); at >= 0)
            {
                headEnd = (size_t) at + 4;
                return true;
            }

            if (connection.waitUntilReady (true, pollMs) == 1)
            {
                // The false argument takes whatever has arrived instead of blocking for a full
                // buffer. A closed connection also counts as ready and shows up here as zero or
                // less.
                const auto n = connection.read (buffer, (int) sizeof (buffer), false);

                if (n <= 0)
                    return false;

                // One read may carry the first bytes of the body too; they stay in received, and
                // serve() counts them from headEnd.
                received.append (buffer, (size_t) n);
            }
        }

        return false;
    }

    // A code without its own case still gives a well-formed status line: 500 is sent as "HTTP/1.1
    // 500 Status".
    juce::String reasonFor (int status)
    {
        switch (status)
        {
            case 200: return "OK";
            case 301: return "Moved Permanently";
            case 302: return "Found";
            case 303: return "See Other";
            case 307: return "Temporary Redirect";
            case 308: return "Permanent Redirect";
            case 404: return "Not Found";
            default:  return "Status";
        }
    }
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::text (const juce::String& body, int status)
{
    Reply reply;
    reply.status = status;
    // The size is taken in UTF-8 bytes, not characters, because send() derives Content-Length from
    // it: "é" counts as 2.
    reply.body.append (body.toRawUTF8(), body.getNumBytesAsUTF8());
    reply.headers.set ("Content-Type", "application/json");
    return reply;
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::redirect (const juce::String& location, int status)
{
    Reply reply;
    reply.status = status;
    reply.headers.set ("Location", location);
    return reply;
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::hanging()
{
    Reply reply;
    reply.hang = true;
    return reply;
}

LoopbackHttpServer::LoopbackHttpServer()
    : juce::Thread ("Loopback HTTP server")
{
    // A client that hangs up early (a refused body) must not end the test run with SIGPIPE.
    std::signal (SIGPIPE, SIG_IGN);

    if (! listener.createListener (0, "127.0.0.1"))
        throw std::runtime_error ("The loopback test server could not listen.");

    // The listener was opened on port 0, which lets the system choose, so address() depends on the
    // number read back here.
    port = listener.getBoundPort();
    startThread();
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The thread must have ended before the listener it polls is closed; -1 waits for that without
    // a time limit.
    stopThread (-1);   // every wait of its thread is a short poll
    listener.close();
}

void LoopbackHttpServer::setReply (const juce::String& path, Reply reply)
{
    const juce::ScopedLock sl (lock);
    replies[path] = std::move (reply);
}

juce::String LoopbackHttpServer::address (const juce::String& path) const
{
    return "http://127.0.0.1:" + juce::String (port) + path;
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::getRequests() const
{
    const juce::ScopedLock sl (lock);
    return requests;
}

// Counts from the server's construction, since requests is never emptied: after two earlier
// requests, waiting for one more takes a count of 3. A logged request may not have been answered
// yet.
bool LoopbackHttpServer::waitForRequests (size_t count, int timeoutMs) const
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (getRequests().size() < count)
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;

        juce::Thread::sleep (5);
    }

    return true;
}

size_t LoopbackHttpServer::getNumHeld() const
{
    const juce::ScopedLock sl (lock);
    return hanging.size();
}

bool LoopbackHttpServer::returnsWhileHeld (const std::function<void()>& call, int hangGuardMs)
{
    // The lock is taken only inside the unblocking step, so the server goes on serving while call
    // runs. Clearing hanging destroys the sockets, and the closed connections end the clients'
    // wait.
    return returnsBeforeTheHangGuard (call, [this]
    {
        const juce::ScopedLock sl (lock);
        hanging.clear();
    }, hangGuardMs);
}

void LoopbackHttpServer::run()
{
    while (! threadShouldExit())
    {
        if (listener.waitUntilReady (true, pollMs) != 1)
            continue;

        if (std::unique_ptr<juce::StreamingSocket> connection { listener.waitForNextConnection() })
            serve (std::move (connection));
    }

    // Held clients see their connections close here, before the destructor's stopThread() returns.
    const juce::ScopedLock sl (lock);
    hanging.clear();
}

void LoopbackHttpServer::serve (std::unique_ptr<juce::StreamingSocket> connection)
{
    juce::MemoryBlock received;
    size_t headEnd = 0;

    if (! readHead (*connection, received, headEnd))
        return;

    const auto head = juce::String::fromUTF8 (static_cast<const char*> (received.getData()), (int) headEnd);
    const auto lines = juce::StringArray::fromLines (head);
    const auto requestLine = juce::StringArray::fromTokens (lines[0], " ", "");
    const auto target = requestLine[1];

    size_t contentLength = 0;

    for (const auto& line : lines)
        if (line.startsWithIgnoreCase ("Content-Length:"))
            contentLength = (size_t) line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) requestTimeoutMs;

    // Part of the body may have come with the head, so the total is compared: a 120-byte head with
    // a length of 50 reads on to 170 bytes. Without a Content-Length the loop is skipped. After a
    // timeout or an early close, the request is still logged and answered with the body as far as
    // it came.
    while (received.getSize() < headEnd + contentLength && juce::Time::getMillisecondCounter() < deadline)
    {
        char buffer[4096];

        if (connection->waitUntilReady (true, pollMs) == 1)
        {
            const auto n = connection->read (buffer, (int) sizeof (buffer), false);

            if (n <= 0)
                break;

            received.append (buffer, (size_t) n);
        }
    }

    // For "GET /a?x=1 HTTP/1.1" the path is "/a" and the query "x=1"; without a "?" the path is
    // the whole target and the query is empty. Replies are therefore matched without the query.
    Request request { requestLine[0], target.upToFirstOccurrenceOf ("?", false, false),
                      target.fromFirstOccurrenceOf ("?", false, false),
                      juce::String::fromUTF8 (static_cast<const char*> (received.getData()) + headEnd,
                                              (int) (received.getSize() - headEnd)) };
    // Logging and lookup share one lock, and the reply is copied out, so a setReply() during the
    // sending cannot change it.
    const auto reply = [&]
    {
        const juce::ScopedLock sl (lock);
        requests.push_back (request);
        const auto found = replies.find (request.path);
        return found != replies.end() ? found->second : Reply::text ("not found", 404);
    }();

    if (reply.hang)
    {
        const juce::ScopedLock sl (lock);
        // Moving the socket out keeps it open past this call. The request was logged under an
        // earlier lock, so getRequests() can show it shortly before getNumHeld() counts it.
        hanging.push_back (std::move (connection));
    }
    else
        send (*connection, reply);
}

void LoopbackHttpServer::send (juce::StreamingSocket& connection, const Reply& reply)
{
    juce::String head;
    head << "HTTP/1.1 " << reply.status << " " << reasonFor (reply.status) << "\r\n"
         << "Connection: close\r\n";

    // Without a declared length the client finds the body's end when serve() returns and its
    // connection is destroyed.
    if (reply.declareLength)
        head << "Content-Length: " << (juce::int64) reply.body.getSize() << "\r\n";

    for (const auto& key : reply.headers.getAllKeys())
        head << key << ": " << reply.headers[key] << "\r\n";

    head << "\r\n";

    juce::MemoryBlock out;
    out.append (head.toRawUTF8(), head.getNumBytesAsUTF8());
    out.append (reply.body.getData(), reply.body.getSize());

    // The client may stop reading (a refused body); the rest is then dropped with the connection.
    for (size_t sent = 0; sent < out.getSize();)
    {
        if (connection.waitUntilReady (false, requestTimeoutMs) != 1)
            return;

        // A write may take only part of the data, so sent advances by what was accepted and the
        // next pass resumes there.
        const auto n = connection.write (static_cast<const char*> (out.getData()) + sent, (int) (out.getSize() - sent));

        if (n <= 0)
            return;

        sent += (size_t) n;
    }
}
