/*
 * Opens the real plugin editor with the advertisement service pointed at a loopback server and
 * checks what the user would see. An advertisement that is ready sets the processor's adShowing
 * flag, and the root view's refreshState turns that flag into which of overlay and main screen is
 * visible. The tests therefore wait for or change the flag first, then refresh, then look at
 * visibility.
 */
#include "AdServiceFixture.h"

#include "processor/PluginProcessor.h"
#include "support/ReviewSheet.h"
#include "support/ViewEvents.h"
#include "ui/shell/AdComponent.h"
#include "ui/shell/PluginInterface.h"
#include "ui/shell/PluginProcessorEditor.h"
#include "ui/shell/SplashComponent.h"

namespace
{
class RootViewAdvertisementTest : public AdServiceFixture
{
protected:
    void SetUp() override
    {
        // The base writes the service address and client id, which have to be in the settings
        // before a test opens an editor.
        AdServiceFixture::SetUp();
        processor->startupWindowOpen = false;
    }

    // createEditor hands its caller a raw pointer to own, so it is wrapped at once. The editor
    // must be destroyed before the processor; as a local of the test it goes before the fixture's
    // member.
    std::unique_ptr<PluginProcessorEditor> openEditor()
    {
        return std::unique_ptr<PluginProcessorEditor> (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
    }

    // Requires a root view whose overlay exists and is an AdComponent, as the cast's result is
    // dereferenced directly.
    static AdComponent& overlayOf (PluginProcessorEditor& editor)
    {
        return *dynamic_cast<AdComponent*> (editor.getRootView().getAdvertisementOverlay());
    }

    std::unique_ptr<PluginProcessor> processor = std::make_unique<PluginProcessor>();
};
}

TEST_F (RootViewAdvertisementTest, AnAdvertisementFromTheServiceCoversTheScreenUntilItIsClosed)
{
    server.setReply (advertisementPath, Reply::text (replyOf ({
        { "ad_public_id", "ad-7" }, { "ad_copy", "Chop your loops twice as fast" }, { "ad_copy_highlighted", "twice as fast" },
        { "image_url", servePicture ("/pictures/card.png", 300, 200, juce::Colour (0xff2f7de1)) },
        { "link_url", "https://example.invalid/offer" }, { "link_button_text", "Learn more" } })));
    server.setReply (viewReportPath, Reply::text ("ok"));

    auto editor = openEditor();
    auto& root = editor->getRootView();
    auto& overlay = overlayOf (*editor);

    // The flag changes only once messages are pumped, so it is polled; the refresh after it brings
    // the view in line before visibility is checked.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor->adShowing.load(); }, 10000));
    root.refreshState();
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_TRUE (root.getSplash().isVisible());
    EXPECT_FALSE (root.getMainScreen()->isVisible());
    EXPECT_EQ (requestsTo (advertisementPath).size(), 1u);

    ReviewSheet sheet ("ad_overlay_in_editor");
    sheet.add ("the advertisement over the splash, as the editor shows it", root);
    EXPECT_TRUE (sheet.write().existsAsFile());

    auto* close = overlay.findChildWithID ("adClose");
    ASSERT_NE (close, nullptr);
    // The click is placed in the button's own coordinates, hence the centre of its local bounds.
    ViewEvents::click (*close, close->getLocalBounds().getCentre().toFloat());

    // Closing clears the flag within the click itself, while the view follows at the next
    // refreshState.
    EXPECT_FALSE (processor->adShowing.load());
    root.refreshState();
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_TRUE (root.getMainScreen()->isVisible());
    // The report travels on its own thread, so its arrival is polled for.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return requestsTo (viewReportPath).size() == 1; }, 10000));
}

TEST_F (RootViewAdvertisementTest, WithoutAServiceTheEditorAsksNothingAndShowsNoAdvertisement)
{
    // Overrides what SetUp wrote and must come before the editor opens.
    SettingsManager::setValue (SettingsKeys::advertisementService, "");

    auto editor = openEditor();
    pumpMessagesFor (300);
    editor->getRootView().refreshState();

    EXPECT_TRUE (server.getRequests().empty());
    EXPECT_FALSE (processor->adShowing.load());
    EXPECT_FALSE (overlayOf (*editor).isVisible());
    EXPECT_TRUE (editor->getRootView().getMainScreen()->isVisible());
}

TEST_F (RootViewAdvertisementTest, AnEditorClosedDuringAHangingRequestClosesAtOnceAndNothingArrives)
{
    server.setReply (advertisementPath, Reply::hanging());

    auto editor = openEditor();
    ASSERT_TRUE (server.waitForRequests (1, 10000));
    juce::Thread::sleep (100);

    expectClosesAtOnce (editor);
    // The processor outlives the editor, so its flag can still show whether a late result got
    // through.
    EXPECT_FALSE (processor->adShowing.load());
}
