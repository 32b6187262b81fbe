/*
 * Runs the text and image fetchers against a loopback server and checks what reaches their
 * callbacks. A fetcher is a thread that makes one request and posts its result to the message
 * loop, so a test starts it, pumps messages until the delivery arrives and pumps a little longer
 * to catch a second one. Failures are delivered as well, as empty text or a null image. The
 * remaining tests cover lifetime: destroying a fetcher before its start, during a hanging request
 * and after its result was posted.
 */
#include "AdServiceFixture.h"

#include "support/JuceTestEnvironment.h"
#include "support/LoopbackHttpServer.h"
#include "ui/web/AsyncImageFetcher.h"
#include "ui/web/AsyncWebFetcher.h"

#include <gtest/gtest.h>

namespace
{
using Reply = LoopbackHttpServer::Reply;

// A last guard against a destruction that hangs, not a measure of speed: the server never answers a
// hanging request and the requests set no timeout of their own, so a destruction that waited for
// either would never return.
constexpr int hangGuardMs = 60000;

// What a fetcher's callback saw: each delivery's value and whether it came on the message thread.
template <typename Value>
struct Deliveries
{
    std::vector<Value> values;
    // Starts true and stays so if nothing arrives, so it says something only together with a check
    // on the number of values. One delivery on another thread turns it false for good.
    bool allOnMessageThread = true;

    // The returned function keeps a pointer to this object, so the object must stay in place and
    // outlive any delivery that may still run. The tests declare it before the fetcher for that
    // reason.
    typename WebWorkerThread<Value>::Callback callback()
    {
        return [this] (Value value)
        {
            allOnMessageThread = allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
            values.push_back (value);
        };
    }
};

class WebFetcherTest : public ::testing::Test
{
protected:
    // Runs one fetch to its delivery, then keeps the loop going a little so a second one would show.
    template <typename Fetcher, typename Value>
    void runToDelivery (Fetcher& fetcher, Deliveries<Value>& deliveries)
    {
        // Must be called on the message thread, which does the pumping. A timeout here leaves only
        // this helper, not the calling test, so callers still have to check how many values
        // arrived.
        fetcher.startThread (juce::Thread::Priority::normal);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! deliveries.values.empty(); }, 10000));
        pumpMessagesFor (50);
    }

    // Fetches one text from start to delivery and returns it. A missing delivery comes back as
    // "<nothing>", because empty text is already the answer for a failed request and the two must
    // stay distinguishable.
    juce::String fetchText (const juce::String& path, const juce::String& method = "GET",
                            const CancellableWebRequest::Parameters& parameters = {})
    {
        Deliveries<juce::String> deliveries;
        AsyncWebFetcher fetcher (juce::URL (server.address (path)), parameters, deliveries.callback(), method);
        runToDelivery (fetcher, deliveries);

        EXPECT_EQ (deliveries.values.size(), 1u) << path;
        EXPECT_TRUE (deliveries.allOnMessageThread) << path;
        return deliveries.values.empty() ? juce::String ("<nothing>") : deliveries.values.front();
    }

    LoopbackHttpServer server;
};

juce::String repeated (char c, int count)
{
    return juce::String::repeatedString (juce::String::charToString (c), count);
}

// Takes the reply by value, so the caller's own stays as it was. Without an announced length a
// fetcher can't refuse a long body up front and has to notice the limit while reading.
Reply withoutLength (Reply reply)
{
    reply.declareLength = false;
    return reply;
}

// The type is always image/png, whatever the data holds, so a rejected picture is rejected for its
// content or size and not for its header.
Reply imageReply (const juce::MemoryBlock& data)
{
    Reply reply;
    reply.body = data;
    reply.headers.set ("Content-Type", "image/png");
    return reply;
}
}

TEST_F (WebFetcherTest, DeliversTheBodyOfA200ReplyOnceAndEveryFailureAsEmptyText)
{
    const auto large = repeated ('x', 50000);
    // One byte past the limit. Together with the reply of exactly maxTextBytes, which must arrive
    // whole, it pins the limit as inclusive.
    const auto oversized = repeated ('y', (int) CancellableWebRequest::maxTextBytes + 1);

    server.setReply ("/ok", Reply::text ("{\"ad_copy\":\"Hello\"}"));
    server.setReply ("/large", Reply::text (large));
    server.setReply ("/exactly-the-limit", Reply::text (repeated ('z', (int) CancellableWebRequest::maxTextBytes)));
    server.setReply ("/oversized", Reply::text (oversized));
    server.setReply ("/oversized-unannounced", withoutLength (Reply::text (oversized)));
    server.setReply ("/unannounced", withoutLength (Reply::text ("till the end")));
    server.setReply ("/empty", Reply::text (""));
    server.setReply ("/server-error", Reply::text ("{\"ad_copy\":\"no\"}", 500));
    server.setReply ("/moved", Reply::redirect ("/ok"));
    server.setReply ("/moved-absolute", Reply::redirect (server.address ("/ok"), 301));
    server.setReply ("/to-ftp", Reply::redirect ("ftp://127.0.0.1/ok"));
    server.setReply ("/to-file", Reply::redirect ("file:///etc/hostname", 307));
    server.setReply ("/to-plain-http-elsewhere", Reply::redirect ("http://ads.example.invalid/ok", 308));
    server.setReply ("/nowhere", Reply::redirect (""));

    // Builds a chain one redirect longer than allowed. Were the limit 3, /loop0 to /loop3 would
    // redirect and /loop4 would hold the text, four hops from the start.
    for (int i = 0; i < CancellableWebRequest::maxRedirects + 1; ++i)
        server.setReply ("/loop" + juce::String (i), Reply::redirect ("/loop" + juce::String (i + 1)));

    // The end of the chain answers with real text, so a fetcher that took one hop too many would
    // deliver "too far" instead of empty text.
    server.setReply ("/loop" + juce::String (CancellableWebRequest::maxRedirects + 1), Reply::text ("too far"));
    // Two hops ending in a good reply: redirects may follow one another as long as the limit
    // holds.
    server.setReply ("/chain1", Reply::redirect ("/chain2"));
    server.setReply ("/chain2", Reply::redirect ("/ok"));

    struct Case { const char* path; juce::String expected; };
    // An empty body and a failure give the same empty text, so a callback can't tell them apart.
    // /missing has no reply set on the server.
    const Case cases[] = {
        { "/ok",                       "{\"ad_copy\":\"Hello\"}" },
        { "/large",                    large },
        { "/exactly-the-limit",        repeated ('z', (int) CancellableWebRequest::maxTextBytes) },
        { "/oversized",                "" },
        { "/oversized-unannounced",    "" },
        { "/unannounced",              "till the end" },
        { "/empty",                    "" },
        { "/missing",                  "" },
        { "/server-error",             "" },
        { "/moved",                    "{\"ad_copy\":\"Hello\"}" },
        { "/moved-absolute",           "{\"ad_copy\":\"Hello\"}" },
        { "/chain1",                   "{\"ad_copy\":\"Hello\"}" },
        { "/to-ftp",                   "" },
        { "/to-file",                  "" },
        { "/to-plain-http-elsewhere",  "" },
        { "/nowhere",                  "" },
        { "/loop0",                    "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (fetchText (c.path), c.expected) << c.path;

    // The refused redirect targets were never asked, and the loop stopped at the limit.
    for (const auto& request : server.getRequests())
    {
        // The text past the last permitted hop must not even have been asked for; an empty
        // delivery alone would not show that.
        EXPECT_NE (request.path, "/loop" + juce::String (CancellableWebRequest::maxRedirects + 1));
        EXPECT_TRUE (request.path.startsWith ("/")) << request.path;
    }
}

TEST_F (WebFetcherTest, ParametersTravelInAPostBodyOrInTheQuery)
{
    server.setReply ("/report", Reply::text ("noted"));
    // The value contains a space and an ampersand on purpose: they must travel as %20 and %26, or
    // the ampersand would split the value into a second parameter.
    const CancellableWebRequest::Parameters parameters { { "ad_public_id", "ad 7&x" }, { "client_id", "c1" } };

    // Each fetch finishes before the next begins, so the POST is surely request 0 and the GET
    // request 1.
    EXPECT_EQ (fetchText ("/report", CancellableWebRequest::postMethod, parameters), "noted");
    EXPECT_EQ (fetchText ("/report", "GET", parameters), "noted");

    const auto requests = server.getRequests();
    // Stops the test here if a request is missing, since the lines below index both.
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].body, "ad_public_id=ad%207%26x&client_id=c1");
    EXPECT_EQ (requests[0].query, "");
    EXPECT_EQ (requests[1].method, "GET");
    EXPECT_EQ (requests[1].query, "ad_public_id=ad%207%26x&client_id=c1");
    EXPECT_EQ (requests[1].body, "");
}

TEST_F (WebFetcherTest, AnAddressOutsideTheRulesIsNeverRequested)
{
    Deliveries<juce::String> deliveries;
    // The host is loopback, so it is the scheme that gets the address refused. The refusal still
    // has to reach the callback, so that a caller waiting for an answer gets one.
    AsyncWebFetcher fetcher (juce::URL ("ftp://127.0.0.1/ok"), {}, deliveries.callback(), "GET");
    runToDelivery (fetcher, deliveries);

    // Comparing the whole list checks two things at once: exactly one delivery came, and it was
    // empty.
    EXPECT_EQ (deliveries.values, std::vector<juce::String> { "" });
    EXPECT_TRUE (server.getRequests().empty());
}

TEST_F (WebFetcherTest, AFetcherWithoutCallbackRequestsAndPostsNothing)
{
    server.setReply ("/report", Reply::text ("noted"));
    {
        // With no callback the request is still made, and just its result is dropped. That suits a
        // report whose answer nobody needs.
        AsyncWebFetcher fetcher (juce::URL (server.address ("/report")), {}, nullptr, CancellableWebRequest::postMethod);
        fetcher.startThread (juce::Thread::Priority::normal);
        ASSERT_TRUE (server.waitForRequests (1, 10000));
        // The thread has to end by itself before the scope closes, because destroying the fetcher
        // earlier would cancel the request.
        EXPECT_TRUE (fetcher.waitForThreadToExit (10000));
    }

    dispatchPendingMessages();   // nothing was posted that could run now
    EXPECT_EQ (server.getRequests().size(), 1u);
}

TEST_F (WebFetcherTest, DestroyingAFetcherThatWasNeverStartedReturnsAtOnceAndCallsNothing)
{
    // Were the request made, it would hang: returning at all shows nothing was waited for.
    server.setReply ("/hang", Reply::hanging());

    Deliveries<juce::String> deliveries;
    auto fetcher = std::make_unique<AsyncWebFetcher> (juce::URL (server.address ("/hang")), CancellableWebRequest::Parameters {},
                                                      deliveries.callback(), "GET");
    // The destruction runs under the server's hang guard, so a destructor that waited for a thread
    // that was never started would fail the test instead of blocking it.
    EXPECT_TRUE (server.returnsWhileHeld ([&] { fetcher.reset(); }, hangGuardMs)) << "hang guard: the destruction never returned";

    // A cancelled fetcher must stay silent, so the loop runs for a while to let a wrong delivery
    // show.
    pumpMessagesFor (100);
    EXPECT_TRUE (deliveries.values.empty());
    EXPECT_TRUE (server.getRequests().empty());
}

TEST_F (WebFetcherTest, DestroyingAFetcherDuringAHangingRequestReturnsPromptlyWithoutCallback)
{
    server.setReply ("/hang", Reply::hanging());
    server.setReply ("/hang.png", Reply::hanging());

    // Declared before the fetchers so that both are destroyed after them.
    Deliveries<juce::String> texts;
    Deliveries<juce::Image> images;
    auto textFetcher = std::make_unique<AsyncWebFetcher> (juce::URL (server.address ("/hang")), CancellableWebRequest::Parameters {},
                                                          texts.callback(), "GET");
    auto imageFetcher = std::make_unique<AsyncImageFetcher> (juce::URL (server.address ("/hang.png")), images.callback());
    textFetcher->startThread (juce::Thread::Priority::normal);
    imageFetcher->startThread (juce::Thread::Priority::normal);
    // Both requests must have reached the server first; otherwise the destruction might meet a
    // thread that has not yet connected, which is a different case.
    ASSERT_TRUE (server.waitForRequests (2, 10000));
    juce::Thread::sleep (100);   // both are now waiting for an answer that never comes

    // Promptly means without waiting for the answer: each destruction returns while the server
    // still holds both requests unanswered.
    EXPECT_TRUE (server.returnsWhileHeld ([&] { textFetcher.reset(); }, hangGuardMs)) << "hang guard: the text fetcher";
    EXPECT_TRUE (server.returnsWhileHeld ([&] { imageFetcher.reset(); }, hangGuardMs)) << "hang guard: the image fetcher";
    // Still 2 after both fetchers are gone: the server answered neither, so neither destruction
    // can have been waiting for a reply.
    EXPECT_EQ (server.getNumHeld(), 2u);

    pumpMessagesFor (200);
    EXPECT_TRUE (texts.values.empty());
    EXPECT_TRUE (images.values.empty());
}

// The counterpart to cancelling: once the thread has finished, its posted result no longer depends
// on the fetcher. Whatever a callback refers to must therefore live until the message loop has run
// it, not merely as long as the fetcher.
TEST_F (WebFetcherTest, AResultPostedBeforeTheFetcherIsDestroyedIsStillDelivered)
{
    server.setReply ("/ok", Reply::text ("kept"));
    Deliveries<juce::String> deliveries;
    auto fetcher = std::make_unique<AsyncWebFetcher> (juce::URL (server.address ("/ok")), CancellableWebRequest::Parameters {},
                                                      deliveries.callback(), "GET");
    fetcher->startThread (juce::Thread::Priority::normal);
    // Waiting for the thread runs no messages, so the result stays in the queue while the fetcher
    // is destroyed on the next line.
    ASSERT_TRUE (fetcher->waitForThreadToExit (10000));   // posted, not yet delivered
    fetcher.reset();

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! deliveries.values.empty(); }, 5000));
    EXPECT_EQ (deliveries.values, std::vector<juce::String> { "kept" });
}

TEST_F (WebFetcherTest, ImagesArriveDecodedAndEveryFailureAsANullImage)
{
    // A header that declares a picture far larger than anything shown, in a file of a few bytes.
    auto huge = pngOf (4, 4);
    // A PNG keeps its width in bytes 16 to 19, highest byte first. Setting byte 18 turns 00 00 00
    // 04 into 00 00 7f 04, so the declared width grows from 4 to 127 * 256 + 4 = 32516 while the
    // file stays as small as before.
    static_cast<uint8_t*> (huge.getData())[18] = 0x7f;

    server.setReply ("/card.png", imageReply (pngOf (300, 200)));
    // A side of exactly maxSide is accepted, and the picture one pixel wider below is refused.
    // Both are just a few pixels high, which keeps the files small, so it is the side that
    // decides.
    server.setReply ("/largest.png", imageReply (pngOf (AsyncImageFetcher::maxSide, 3)));
    server.setReply ("/huge.png", imageReply (huge));
    server.setReply ("/wide.png", imageReply (pngOf (AsyncImageFetcher::maxSide + 1, 1)));
    server.setReply ("/text.png", Reply::text ("not a picture"));
    server.setReply ("/moved.png", Reply::redirect ("/card.png", 303));
    server.setReply ("/to-ftp.png", Reply::redirect ("ftp://127.0.0.1/card.png"));

    // One byte past the file limit, served twice: first with its length announced, then without,
    // so that both ways of noticing the limit are exercised.
    auto oversized = imageReply (juce::MemoryBlock (AsyncImageFetcher::maxFileBytes + 1, true));
    server.setReply ("/oversized.png", oversized);
    oversized.declareLength = false;
    server.setReply ("/oversized-unannounced.png", oversized);

    struct Case { juce::String address; int width, height; };
    // A size of 0 by 0 stands for the null image, whose width and height are both 0. The empty
    // address and the data address reach no server, yet they too must end in one delivery.
    const Case cases[] = {
        { server.address ("/card.png"),                   300, 200 },
        { server.address ("/largest.png"),                AsyncImageFetcher::maxSide, 3 },
        { server.address ("/moved.png"),                  300, 200 },
        { server.address ("/huge.png"),                   0, 0 },
        { server.address ("/wide.png"),                   0, 0 },
        { server.address ("/text.png"),                   0, 0 },
        { server.address ("/missing.png"),                0, 0 },
        { server.address ("/to-ftp.png"),                 0, 0 },
        { server.address ("/oversized.png"),              0, 0 },
        { server.address ("/oversized-unannounced.png"),  0, 0 },
        { "",                                             0, 0 },
        { "data:image/png;base64,AAAA",                   0, 0 },
    };

    for (const auto& c : cases)
    {
        // A fresh record for each address, so the count of 1 below refers to this fetch alone.
        Deliveries<juce::Image> deliveries;
        AsyncImageFetcher fetcher (juce::URL (c.address), deliveries.callback());
        runToDelivery (fetcher, deliveries);

        // Must stop the test when nothing arrived, because front() on an empty list is undefined.
        ASSERT_EQ (deliveries.values.size(), 1u) << c.address;
        EXPECT_TRUE (deliveries.allOnMessageThread) << c.address;
        EXPECT_EQ (deliveries.values.front().getWidth(), c.width) << c.address;
        EXPECT_EQ (deliveries.values.front().getHeight(), c.height) << c.address;
    }
}
