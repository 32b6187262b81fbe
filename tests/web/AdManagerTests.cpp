/*
 * Drives AdManager against a loopback HTTP server to check which replies become an advertisement,
 * which leave the manager as it was, and how its requests end. The fixture's SetUp writes the
 * server's address and a client id into the settings, so a test sets the server's replies first
 * and fetches afterwards. Results come back through the message loop, so tests that expect one
 * have to pump messages, while arriving requests are awaited at the server itself. Where nothing
 * should happen, a test lets a fixed time pass and then looks for effects.
 */
#include "AdServiceFixture.h"

#include "ui/shell/AdManager.h"

namespace
{
class AdManagerTest : public AdServiceFixture
{
protected:
    // Fetches with the reply served, waits until the advertisement is ready and a while longer.
    void fetchWith (const Reply& reply)
    {
        server.setReply (advertisementPath, reply);
        manager.onAdReady = [this] { ++readyCalls; };
        manager.fetchAdvertisement();

        EXPECT_TRUE (pumpMessagesUntil ([this] { return readyCalls > 0; }, 10000));
        // The first callback ends the wait above, so the loop runs on for 100 ms: a second
        // onAdReady would raise readyCalls to 2 and fail the tests that expect 1.
        pumpMessagesFor (100);
    }

    // Built before SetUp writes the settings, so these tests depend on the manager looking up the
    // service address when it fetches, not when it is constructed. As a member of the derived
    // class it is destroyed before the server in the base.
    AdManager manager;
    int readyCalls = 0;
};
}

TEST_F (AdManagerTest, AReplyObjectReplacesEveryTextAndTheAdIsReadyOnceWithItsPicture)
{
    // The picture has to be served before the fetch, because its address goes into the
    // advertisement's reply.
    const auto picture = servePicture ("/pictures/card.png", 300, 200, juce::Colours::orange);
    // A stale text for a key the reply leaves out: it must be cleared, not kept beside the new
    // advertisement's texts.
    manager.adCopyHighlighted = "left from before";

    fetchWith (Reply::text (replyOf ({ { "ad_public_id", "ad-7" }, { "ad_copy", "Chop faster today" },
                                       { "image_url", picture }, { "link_url", "https://example.invalid/offer" },
                                       { "link_button_text", "Learn more" }, { "unknown", "ignored" } })));

    EXPECT_EQ (readyCalls, 1);
    EXPECT_EQ (manager.adPublicId, "ad-7");
    EXPECT_EQ (manager.adCopy, "Chop faster today");
    EXPECT_EQ (manager.adCopyHighlighted, "");   // missing key: replaced by empty text
    EXPECT_EQ (manager.imageUrl, picture);
    EXPECT_EQ (manager.linkUrl, "https://example.invalid/offer");
    EXPECT_EQ (manager.linkButtonText, "Learn more");
    EXPECT_EQ (manager.adImage.getBounds(), juce::Rectangle<int> (300, 200));

    // Filtered by path, since the picture's request reached the same server.
    const auto asked = requestsTo (advertisementPath);
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_EQ (asked[0].method, "GET");
    EXPECT_TRUE (asked[0].query.contains ("product=Tavik")) << asked[0].query;
}

TEST_F (AdManagerTest, RepliesThatAreNotAnObjectWithKeysChangeNothingAndFetchNoPicture)
{
    struct Case { const char* name; Reply reply; };
    // The oversized text is 14 bytes past the limit: maxTextBytes letters plus the 12 characters
    // before them and the 2 after. The 404 body is a usable advertisement, so it is the status
    // that has to rule it out.
    const Case cases[] = {
        { "empty object",   Reply::text ("{}") },
        { "array",          Reply::text ("[{\"ad_copy\":\"in an array\"}]") },
        { "garbage",        Reply::text ("<html>not json") },
        { "empty body",     Reply::text ("") },
        { "not found",      Reply::text ("{\"ad_copy\":\"404 page\"}", 404) },
        { "oversized",      Reply::text ("{\"ad_copy\":\"" + juce::String::repeatedString ("x", (int) CancellableWebRequest::maxTextBytes) + "\"}") },
        { "to another scheme", Reply::redirect ("ftp://127.0.0.1/advertisement") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AdManager fresh;
        int ready = 0;
        fresh.adCopy = "earlier";
        fresh.onAdReady = [&] { ++ready; };
        server.setReply (advertisementPath, c.reply);
        // The server is shared by the cases and keeps its list of requests, so each case counts
        // from here instead of from zero.
        const auto before = server.getRequests().size();

        fresh.fetchAdvertisement();
        ASSERT_TRUE (server.waitForRequests (before + 1, 10000));
        // No callback is due that could end a wait, so once the request has arrived the loop gets
        // a fixed 300 ms in which a wrong callback or a picture request would show.
        pumpMessagesFor (300);

        EXPECT_EQ (ready, 0);
        EXPECT_EQ (fresh.adCopy, "earlier");
        EXPECT_EQ (server.getRequests().size(), before + 1);   // no picture was asked for
    }
}

TEST_F (AdManagerTest, TextsComeAsTextWhateverTheirJsonType)
{
    // Numbers become their text, 42 giving "42", while an object, null and an array give empty
    // text. The reply has no image_url either, yet the advertisement still counts as ready.
    fetchWith (Reply::text ("{\"ad_copy\": 42, \"ad_copy_highlighted\": 2.5, \"link_button_text\": {\"nested\": 1},"
                            " \"link_url\": null, \"ad_public_id\": [1]}"));

    EXPECT_EQ (readyCalls, 1);
    EXPECT_EQ (manager.adCopy, "42");
    EXPECT_EQ (manager.adCopyHighlighted, "2.5");

    for (const auto* empty : { &manager.linkButtonText, &manager.linkUrl, &manager.adPublicId, &manager.imageUrl })
        EXPECT_EQ (*empty, "");
}

TEST_F (AdManagerTest, AnAdWhosePictureCannotBeHadIsReadyWithoutOne)
{
    // Three ways to have no picture: no address at all, an address the server has no reply for,
    // and a scheme that requests may not use.
    const juce::String pictures[] = { "", server.address ("/pictures/missing.png"), "file:///etc/hostname" };

    for (const auto& picture : pictures)
    {
        SCOPED_TRACE (picture);
        AdManager fresh;
        int ready = 0;
        // A valid 2 by 2 image from before; the check at the end then shows that a failed picture
        // clears the old one instead of leaving it beside the new text.
        fresh.adImage = juce::Image (juce::Image::ARGB, 2, 2, true);
        fresh.onAdReady = [&] { ++ready; };
        server.setReply (advertisementPath, Reply::text (replyOf ({ { "ad_copy", "No picture" }, { "image_url", picture } })));

        fresh.fetchAdvertisement();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ready > 0; }, 10000));
        pumpMessagesFor (100);

        EXPECT_EQ (ready, 1);
        EXPECT_FALSE (fresh.adImage.isValid());
    }
}

TEST_F (AdManagerTest, NothingIsRequestedUnlessAnAllowedServiceAddressIsSet)
{
    // Empty and blank text, plain http to a host that is not loopback, and two schemes that are
    // refused even though they point at this machine.
    const juce::String addresses[] = { "", "   ", "http://ads.example.invalid", "ftp://127.0.0.1/svc",
                                       server.address ("/svc").replace ("http://", "gopher://") };

    for (const auto& address : addresses)
    {
        SCOPED_TRACE (address);
        SettingsManager::setValue (SettingsKeys::advertisementService, address);
        AdManager fresh;
        int ready = 0;
        fresh.onAdReady = [&] { ++ready; };

        fresh.fetchAdvertisement();
        pumpMessagesFor (200);

        EXPECT_EQ (ready, 0);
    }

    // The server keeps its requests across the loop, so one check at the end covers all the
    // addresses.
    EXPECT_TRUE (server.getRequests().empty());
}

TEST_F (AdManagerTest, ARequestStillRunningIsNotStartedTwice)
{
    // The hanging reply keeps the first request running while the second fetch is tried.
    server.setReply (advertisementPath, Reply::hanging());

    manager.fetchAdvertisement();
    // The first request must have reached the server before the second call; the later count of 1
    // then means that the second call added none.
    ASSERT_TRUE (server.waitForRequests (1, 10000));
    manager.fetchAdvertisement();
    pumpMessagesFor (300);

    EXPECT_EQ (server.getRequests().size(), 1u);
}

TEST_F (AdManagerTest, AViewIsReportedByPostOnlyWithAServiceAClientAndAnAd)
{
    server.setReply (viewReportPath, Reply::text ("ok"));

    struct Case { const char* clientId; const char* adId; bool sent; };
    const Case cases[] = {
        { "client-1", "ad-7", true },
        { "",         "ad-7", false },
        { "client-1", "",     false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.clientId) + "/" + c.adId);
        SettingsManager::setValue (SettingsKeys::advertisementClientId, c.clientId);
        // Two counts are taken: reports so far for the final comparison, and all requests so far
        // because waitForRequests counts across paths. The first case raises the reports from 0 to
        // 1, and the other two must leave them at 1.
        const auto before = requestsTo (viewReportPath).size();
        const auto total = server.getRequests().size();
        {
            AdManager fresh;
            fresh.adPublicId = c.adId;
            fresh.registerAdView();

            if (c.sent)
            {
                // The manager has to live until its report has arrived, since destroying it
                // cancels requests that are still running. Leaving the scope comes after this
                // wait.
                ASSERT_TRUE (server.waitForRequests (total + 1, 10000));
            }
        }
        pumpMessagesFor (100);

        const auto reports = requestsTo (viewReportPath);
        ASSERT_EQ (reports.size(), before + (c.sent ? 1u : 0u));

        if (c.sent)
        {
            EXPECT_EQ (reports.back().method, "POST");
            EXPECT_EQ (reports.back().body, "ad_public_id=ad-7&client_id=client-1");
        }
    }
}

TEST_F (AdManagerTest, DestroyingTheManagerDuringHangingRequestsReturnsAtOnceAndNothingArrives)
{
    server.setReply (advertisementPath, Reply::text (replyOf ({ { "ad_public_id", "ad-7" }, { "ad_copy", "Slow picture" },
                                                                { "image_url", server.address ("/pictures/slow.png") } })));
    server.setReply ("/pictures/slow.png", Reply::hanging());
    server.setReply (viewReportPath, Reply::hanging());

    bool anyCallback = false;
    auto doomed = std::make_unique<AdManager>();
    doomed->onAdReady = [&] { anyCallback = true; };
    doomed->fetchAdvertisement();
    // Messages must be pumped here: the advertisement's reply is handled on the message loop, and
    // that in turn starts the picture's request.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! requestsTo ("/pictures/slow.png").empty(); }, 10000));
    // Can send a report because the reply has set adPublicId to "ad-7" and SetUp has set the
    // client id.
    doomed->registerAdView();
    // Three requests in all: the advertisement, which was answered, and the picture and the view
    // report, which both hang.
    ASSERT_TRUE (server.waitForRequests (3, 10000));
    // Gives both requests time to settle into waiting for their answers, so that the destruction
    // meets them in that state.
    juce::Thread::sleep (100);

    expectClosesAtOnce (doomed);
    EXPECT_FALSE (anyCallback);
}
