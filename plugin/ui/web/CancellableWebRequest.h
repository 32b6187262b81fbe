#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

// One worker thread's web request, which any other thread can cancel at any moment: a connect or
// read that waits on the network then gives up promptly. The lock guards only the stream pointer
// (created and replaced by the worker, cancelled by anyone); connecting and reading happen outside
// it, so a cancel never waits for the network.
//
// Only addresses that WebAddressRules allows are requested, redirects included: every redirect is
// followed here (at most maxRedirects), after its target passed the same rules. A body is read only
// after a 200 reply and never beyond the caller's limit.
class CancellableWebRequest
{
public:
    using Parameters = std::vector<std::pair<juce::String, juce::String>>;

    // The method text that sends the parameters in a POST body; any other sends them in the query.
    static inline const juce::String postMethod { "POST" };
    static constexpr int maxRedirects = 5;
    static constexpr int readChunkBytes = 8192;
    static constexpr size_t maxTextBytes = 64 * 1024;

    CancellableWebRequest() = default;
    ~CancellableWebRequest();

    // The body of a 200 reply as UTF-8 text; empty for every failure and when the worker was asked
    // to exit. Blocks the calling (worker) thread.
    juce::String fetchText (const juce::URL& url, const Parameters& parameters, const juce::String& method,
                            const juce::String& extraHeaders, size_t maxBytes = maxTextBytes);

    // The body of a 200 reply for a GET of url, at most maxBytes long; otherwise a failure saying why.
    juce::Result fetchBytes (const juce::URL& url, size_t maxBytes, juce::MemoryBlock& body);

    // Any thread: makes the request in flight, if any, give up, and every later one fail at once.
    void cancel();

    // The HTTP status of the last reply (after redirects); 0 until a connection answered.
    int getStatusCode() const noexcept   { return statusCode.load(); }

private:
    juce::Result fetch (const juce::URL& url, const Parameters& parameters, bool post,
                        const juce::String& extraHeaders, size_t maxBytes, juce::MemoryBlock& body);
    juce::WebInputStream* openStream (const juce::URL& url, bool post, const juce::String& extraHeaders);
    juce::Result readBody (juce::WebInputStream& stream, size_t maxBytes, juce::MemoryBlock& body);
    bool shouldStop() const;

    juce::CriticalSection lock;
    std::unique_ptr<juce::WebInputStream> stream;   // the request in flight or made last; guarded by lock
    std::atomic<bool> wasCancelled { false };        // set under lock by cancel; no request starts after it
    std::atomic<int> statusCode { 0 };               // written by the worker

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CancellableWebRequest)
};
