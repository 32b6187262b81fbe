#include "CancellableWebRequest.h"

#include "WebAddressRules.h"

namespace
{
    bool isRedirect (int status) noexcept
    {
        return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    }

    juce::URL withParameters (juce::URL url, const CancellableWebRequest::Parameters& parameters)
    {
        for (const auto& [name, value] : parameters)
            url = url.withParameter (name, value);

        return url;
    }

    juce::Result cancelled()   { return juce::Result::fail ("Request cancelled."); }
}

CancellableWebRequest::~CancellableWebRequest()
{
    cancel();
    stream.reset();
}

juce::String CancellableWebRequest::fetchText (const juce::URL& url, const Parameters& parameters,
                                               const juce::String& method, const juce::String& extraHeaders,
                                               size_t maxBytes)
{
    juce::MemoryBlock body;

    if (fetch (url, parameters, method == postMethod, extraHeaders, maxBytes, body).failed())
        return {};

    return juce::String::fromUTF8 (static_cast<const char*> (body.getData()), (int) body.getSize());
}

juce::Result CancellableWebRequest::fetchBytes (const juce::URL& url, size_t maxBytes, juce::MemoryBlock& body)
{
    return fetch (url, {}, false, {}, maxBytes, body);
}

void CancellableWebRequest::cancel()
{
    const juce::ScopedLock sl (lock);
    wasCancelled = true;

    if (stream != nullptr)
        stream->cancel();
}

bool CancellableWebRequest::shouldStop() const
{
    return wasCancelled.load() || juce::Thread::currentThreadShouldExit();
}

juce::WebInputStream* CancellableWebRequest::openStream (const juce::URL& url, bool post, const juce::String& extraHeaders)
{
    const juce::ScopedLock sl (lock);

    // Checked under the lock so that a cancel either sees this stream or stops it being made.
    if (shouldStop())
        return nullptr;

    stream = std::make_unique<juce::WebInputStream> (url, post);
    stream->withNumRedirectsToFollow (0);   // followed in fetch, where each target is checked

    if (extraHeaders.isNotEmpty())
        stream->withExtraHeaders (extraHeaders);

    return stream.get();
}

juce::Result CancellableWebRequest::fetch (const juce::URL& url, const Parameters& parameters, bool post,
                                           const juce::String& extraHeaders, size_t maxBytes, juce::MemoryBlock& body)
{
    statusCode = 0;
    body.reset();
    auto current = withParameters (url, parameters);

    for (int redirects = 0;; ++redirects)
    {
        const auto address = current.toString (false);

        if (! WebAddressRules::isAllowedRequestAddress (address))
            return juce::Result::fail ("Address refused: \"" + address + "\".");

        auto* connection = openStream (current, post, extraHeaders);

        if (connection == nullptr)
            return cancelled();

        const bool connected = connection->connect (nullptr);
        const auto status = connected ? connection->getStatusCode() : 0;
        statusCode = status;

        if (shouldStop())
            return cancelled();

        if (status <= 0)
            return juce::Result::fail ("Failed to connect to URL.");

        if (! isRedirect (status))
        {
            if (status != 200)
                return juce::Result::fail ("HTTP Request failed with status code: " + juce::String (status));

            return readBody (*connection, maxBytes, body);
        }

        if (redirects == maxRedirects)
            return juce::Result::fail ("Too many redirects.");

        // 307 and 308 repeat the request as it was; every other redirect becomes a plain GET.
        const auto target = WebAddressRules::resolveRedirect (address, connection->getResponseHeaders()["Location"]);
        post = post && (status == 307 || status == 308);
        current = post ? withParameters (juce::URL (target), parameters) : juce::URL (target);
    }
}

juce::Result CancellableWebRequest::readBody (juce::WebInputStream& connection, size_t maxBytes, juce::MemoryBlock& body)
{
    const auto tooLarge = [maxBytes] { return juce::Result::fail ("Reply larger than " + juce::String ((juce::int64) maxBytes) + " bytes."); };

    // A declared length over the limit is refused before any of the body is taken in.
    if (connection.getTotalLength() > (juce::int64) maxBytes)
        return tooLarge();

    {
        juce::MemoryOutputStream out (body, false);
        juce::HeapBlock<char> chunk (readChunkBytes);

        // read() alone tells the end (it gives nothing once the body is complete, failed or
        // cancelled) and reads the stream's state under the stream's own lock.
        for (;;)
        {
            if (shouldStop())
                return cancelled();

            const auto bytesRead = connection.read (chunk.get(), readChunkBytes);

            if (bytesRead <= 0)
                break;

            if (out.getDataSize() + (size_t) bytesRead > maxBytes)
                return tooLarge();

            out.write (chunk.get(), (size_t) bytesRead);
        }
    }

    // Under the lock, so that a cancel cannot change the stream while it is asked.
    const juce::ScopedLock sl (lock);

    if (shouldStop())
        return cancelled();

    if (connection.isError())
        return juce::Result::fail ("Failed to read data from stream.");

    return juce::Result::ok();
}
