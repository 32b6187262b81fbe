/*
 * Runs AdComponent against a loopback server that returns prepared advertisements, then checks
 * what the overlay paints, where its buttons sit and which requests it sends. Tests that need an
 * advertisement go through overlayShowing, which sets the reply, hooks the callbacks, fetches and
 * pumps messages until the card is up. The callbacks update counters in the fixture that outlive a
 * single overlay, so loops reset them before each case. Layout numbers assume the default overlay
 * of 1484 x 800, whose centre line is x = 742.
 */
#include "AdServiceFixture.h"

#include "support/ReviewSheet.h"
#include "support/StandInOpener.h"
#include "support/ViewEvents.h"
#include "support/ViewImages.h"
#include "ui/shell/AdComponent.h"

namespace
{
const juce::Colour pictureColour { 0xff2f7de1 };

class AdComponentTest : public AdServiceFixture
{
protected:
    // An overlay of the given size whose advertisement came from the loopback service.
    std::unique_ptr<AdComponent> overlayShowing (const juce::String& reply, int width = 1484, int height = 800)
    {
        // The reply has to be in place before the fetch below, which may reach the server at once.
        server.setReply (advertisementPath, Reply::text (reply));
        auto overlay = std::make_unique<AdComponent>();
        overlay->setBounds (0, 0, width, height);
        overlay->onAdShown = [this] { ++shownCalls; };
        // The lambda holds the raw pointer because the unique_ptr is moved out to the caller; the
        // overlay itself stays at the same address. Reading isShowingAd inside the callback
        // records whether the card was already gone when the owner was told.
        overlay->onAdClosed = [this, view = overlay.get()] { closedWhileShowing = view->isShowingAd(); ++closedCalls; };
        overlay->adManager->fetchAdvertisement();
        // A fatal assertion cannot be used in a function that returns a value, so a timeout
        // records a failure and the overlay is still returned.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return overlay->isShowingAd(); }, 10000));
        return overlay;
    }

    // Supplies every field that the tests vary or look for later; the id "ad-7" is what the view
    // report has to carry. Passing an empty link and text gives the variant with a single wide
    // Close button.
    juce::String fullAd (const juce::String& link = "https://example.invalid/offer", const juce::String& linkText = "Learn more")
    {
        return replyOf ({ { "ad_public_id", "ad-7" }, { "ad_copy", "Chop your loops twice as fast" },
                          { "ad_copy_highlighted", "twice as fast" },
                          { "image_url", servePicture ("/pictures/card.png", 300, 200, pictureColour) },
                          { "link_url", link }, { "link_button_text", linkText } });
    }

    static SvgButton& button (AdComponent& overlay, const juce::String& name)
    {
        for (auto* child : overlay.getChildren())
            if (child->getName() == name)
                return *dynamic_cast<SvgButton*> (child);

        // A reference cannot signal "not found", so a wrong name throws, which GoogleTest reports
        // as a failure of that test.
        throw std::runtime_error ("no button " + name.toStdString());
    }

    // A hidden button may keep bounds from an earlier layout, so it yields an empty rectangle here
    // and cannot match an expected position by accident.
    static juce::Rectangle<int> visibleBounds (juce::Component& c)
    {
        return c.isVisible() ? c.getBounds() : juce::Rectangle<int>();
    }

    int shownCalls = 0, closedCalls = 0;
    // Starts as true, so the check for false passes only if the close callback ran and saw the
    // card already closed.
    bool closedWhileShowing = true;
};
}

TEST_F (AdComponentTest, BeforeAnyAdvertisementTheOverlayDrawsAndLaysOutNothing)
{
    AdComponent overlay;
    overlay.setBounds (0, 0, 1484, 800);
    // A second, different size makes the overlay lay itself out again while it has no
    // advertisement to measure.
    overlay.setBounds (0, 0, 1400, 700);

    EXPECT_FALSE (overlay.isShowingAd());
    const auto image = paintView (overlay);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    int inked = 0;

    // Counts any pixel that is not fully transparent, so even a faint background or shadow would
    // fail the test.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            inked += pixels.getPixelColour (x, y).getAlpha() != 0 ? 1 : 0;

    EXPECT_EQ (inked, 0);

    for (auto* child : overlay.getChildren())
        EXPECT_FALSE (child->isVisible()) << child->getName();
}

TEST_F (AdComponentTest, TheButtonsSitCentredBelowTheCardForEachKindOfLink)
{
    struct Case { const char* name; juce::String link, linkText; bool pair; };
    // The pair needs an https link and a link text together; a plain http link is treated like no
    // link. Both layouts are centred on the overlay: 127 + 15 + 127 = 269 px from 607, or 211 px
    // from 636, each with its middle at 741.5.
    const Case cases[] = {
        { "link and text",   "https://example.invalid/offer", "Learn more", true },
        { "no link text",    "https://example.invalid/offer", "",           false },
        { "no link",         "",                              "Learn more", false },
        { "plain http link", "http://example.invalid/offer",  "Learn more", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The counter is shared by the overlays of all cases, so it is cleared to prove that each
        // one is shown exactly once.
        shownCalls = 0;
        auto overlay = overlayShowing (fullAd (c.link, c.linkText));

        EXPECT_EQ (shownCalls, 1);
        auto& close = button (*overlay, "Close Button");
        auto& smallClose = button (*overlay, "Close Button Small");
        auto& link = button (*overlay, "Ad Link Button");

        if (c.pair)
        {
            EXPECT_EQ (visibleBounds (smallClose), juce::Rectangle<int> (607, 567, 127, 26));
            EXPECT_EQ (visibleBounds (link), juce::Rectangle<int> (749, 567, 127, 26));
            EXPECT_EQ (link.text, c.linkText);
            EXPECT_EQ (smallClose.getComponentID(), "adClose");
            EXPECT_FALSE (close.isVisible());
        }
        else
        {
            EXPECT_EQ (visibleBounds (close), juce::Rectangle<int> (636, 567, 211, 26));
            EXPECT_FALSE (smallClose.isVisible());
            EXPECT_FALSE (link.isVisible());
        }
    }
}

TEST_F (AdComponentTest, TheCardAndItsPictureAreCentredAndFollowAResize)
{
    auto overlay = overlayShowing (fullAd());

    auto image = paintView (*overlay);
    // The picture's left edge is 742 - 150 = 592 and its last column 592 + 299 = 891; likewise its
    // rows run from 334 to 334 + 199 = 533. The pixel at 591 has to differ, which pins the edge
    // exactly.
    EXPECT_EQ (pixelAt (image, 592, 334), pictureColour);         // a 300 x 200 picture's top left
    EXPECT_EQ (pixelAt (image, 891, 533), pictureColour);         // and bottom right
    EXPECT_NE (pixelAt (image, 591, 334), pictureColour);
    EXPECT_EQ (pixelAt (image, 742, 200), juce::Colours::white);  // the card
    EXPECT_EQ (pixelAt (image, 100, 100).getAlpha(), 0);          // around it, nothing

    // The overlay loses 200 px in width and 100 in height, so everything centred moves by half of
    // that: the picture from (592, 334) to (492, 284), and the small Close button from (607, 567)
    // to (507, 517).
    overlay->setSize (1284, 700);
    image = paintView (*overlay);
    EXPECT_EQ (pixelAt (image, 492, 284), pictureColour);
    EXPECT_EQ (button (*overlay, "Close Button Small").getPosition(), juce::Point<int> (507, 517));
    EXPECT_EQ (button (*overlay, "Ad Link Button").getPosition(), juce::Point<int> (649, 517));
}

TEST_F (AdComponentTest, TheCopyIsOneCentredLineWithItsHighlightInBold)
{
    // The highlight at the start, in the middle, at the end, absent from the copy, and none at all.
    struct Case { const char* copy; const char* highlight; };
    const Case cases[] = {
        { "Twice as fast chops", "Twice" },
        { "Chop twice as fast today", "twice as fast" },
        { "Chop faster", "faster" },
        { "Chop faster", "elsewhere" },
        { "Chop faster", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.copy + juce::String (" / ") + c.highlight);
        auto overlay = overlayShowing (replyOf ({ { "ad_copy", c.copy }, { "ad_copy_highlighted", c.highlight } }));
        const auto image = paintView (*overlay);

        // Ink only on the copy's line (307 to 330), spread evenly about the card's centre line.
        int left = 10000, right = -1;

        // The scan stays within the card, since a fully transparent pixel outside it would have a
        // brightness of 0 and count as dark ink. The start values leave left above right when no
        // text is found, and the assertion below catches that.
        for (int y = 307; y < 330; ++y)
            for (int x = 481; x < 481 + AdComponent::cardWidth; ++x)
                if (pixelAt (image, x, y).getBrightness() < 0.5f)
                    left = juce::jmin (left, x), right = juce::jmax (right, x);

        ASSERT_GE (right, left);
        // The middle of the ink may be 4 px off, because glyphs do not fill their advance widths
        // evenly on both sides.
        EXPECT_NEAR ((left + right) * 0.5, 742.0, 4.0);
    }
}

TEST_F (AdComponentTest, ClosingReportsTheViewThenTellsTheOwner)
{
    server.setReply (viewReportPath, Reply::text ("ok"));

    for (const auto* name : { "Close Button Small", "Close Button" })
    {
        SCOPED_TRACE (name);
        closedCalls = 0;
        auto overlay = overlayShowing (juce::String (name) == "Close Button" ? fullAd ("", "") : fullAd());
        // Requests pile up on the server over both rounds, so the count is taken before the click
        // and the report is judged by the difference.
        const auto reports = requestsTo (viewReportPath).size();

        auto& close = button (*overlay, name);
        ViewEvents::click (close, close.getLocalBounds().getCentre().toFloat());

        // These checks run before any messages are pumped, so closing has to take effect within
        // the click and cannot wait for the report to be sent.
        EXPECT_EQ (closedCalls, 1);
        EXPECT_FALSE (closedWhileShowing);
        EXPECT_FALSE (overlay->isShowingAd());
        ASSERT_TRUE (pumpMessagesUntil ([&] { return requestsTo (viewReportPath).size() > reports; }, 10000));
        // Pumping on after the first report gives a second one time to arrive; without it the
        // exact count below could pass too early.
        pumpMessagesFor (100);
        EXPECT_EQ (requestsTo (viewReportPath).size(), reports + 1);
        EXPECT_EQ (requestsTo (viewReportPath).back().body, "ad_public_id=ad-7&client_id=client-1");
    }
}

TEST_F (AdComponentTest, TheLinkButtonOpensTheLinkAndLeavesTheCardOpen)
{
    StandInOpener opener (home.getHome());

    auto overlay = overlayShowing (fullAd ("https://example.invalid/offer?from=tavik"));
    auto& link = button (*overlay, "Ad Link Button");
    ViewEvents::click (link, link.getLocalBounds().getCentre().toFloat());

    EXPECT_EQ (opener.takeArguments(), juce::StringArray { "https://example.invalid/offer?from=tavik" });
    // Following the link is not closing: the card stays, the owner is not told, and no view report
    // goes out.
    EXPECT_TRUE (overlay->isShowingAd());
    EXPECT_EQ (closedCalls, 0);
    EXPECT_TRUE (requestsTo (viewReportPath).empty());
}

TEST_F (AdComponentTest, ReviewSheetOfTheOverlayWithTheLoopbackServicesAdvertisement)
{
    // Collects three states of the overlay as images for a person to look at. The only thing
    // asserted about the sheet is that its file was written, though overlayShowing still fails the
    // test if a card never appears.
    ReviewSheet sheet ("ad_overlay", juce::Colour (0xff3a3f47));

    auto withLink = overlayShowing (fullAd(), 580, 480);
    sheet.add ("advertisement with picture, highlighted copy and link", *withLink);

    auto closeOnly = overlayShowing (replyOf ({ { "ad_copy", "Chop faster with the new release" },
                                                { "ad_copy_highlighted", "new release" },
                                                { "image_url", servePicture ("/pictures/wide.png", 380, 120, juce::Colour (0xffe0a030)) } }),
                                     580, 480);
    sheet.add ("no link: one wide Close", *closeOnly);

    // No picture is registered for this address, so loading it fails. The card has to appear all
    // the same, or overlayShowing would time out waiting for it.
    auto noPicture = overlayShowing (replyOf ({ { "ad_copy", "A picture that failed to load" },
                                                { "image_url", server.address ("/pictures/missing.png") },
                                                { "link_url", "https://example.invalid" }, { "link_button_text", "Open" } }),
                                     580, 480);
    sheet.add ("picture failed: the card without it", *noPicture);

    EXPECT_TRUE (sheet.write().existsAsFile());
}
