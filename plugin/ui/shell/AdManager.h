#pragma once

#include "ui/web/AsyncImageFetcher.h"
#include "ui/web/AsyncWebFetcher.h"

#include <functional>
#include <memory>

// The advertisement overlay's data: one advertisement asked of the advertisement service, its
// picture, and the report that it was seen. The service is off unless the settings name its
// address (SettingsKeys::advertisementService, an https address or http on the loopback
// interface); without one nothing is ever requested and no advertisement becomes ready.
//
// Message thread only. The requests run on worker threads of their own and their results come
// back as posted calls through a weak reference, doing nothing once the manager is gone.
// Destroying the manager (closing the editor) cancels every request and returns at once.
// Failures are silent: an advertisement that cannot be fetched never becomes ready.
class AdManager
{
public:
    // Below the service's address: the advertisement (GET) and the view report (POST).
    static constexpr const char* advertisementPath = "advertisement";
    static constexpr const char* viewReportPath = "views";

    AdManager() = default;
    ~AdManager();

    // Asks the service for an advertisement, unless a request is already running or no service is
    // set. The reply replaces the texts below; then the picture is fetched, and onAdReady follows.
    void fetchAdvertisement();

    // Reports the current advertisement as seen (when the service, the client identifier and the
    // advertisement's identifier are all set). Returns at once; the reply is ignored.
    void registerAdView();

    // Called when an advertisement and its picture (null when it could not be had) are ready.
    std::function<void()> onAdReady;

    // The reply's texts ("ad_public_id", "ad_copy", "ad_copy_highlighted", "image_url", "link_url",
    // "link_button_text") and the fetched picture.
    juce::String adPublicId, adCopy, adCopyHighlighted, imageUrl, linkUrl, linkButtonText;
    juce::Image adImage;

private:
    void receiveAdvertisement (const juce::String& reply);
    void fetchImageFromUrl();
    void receiveImage (int requestNumber, const juce::Image& image);

    std::unique_ptr<AsyncWebFetcher> advertisementFetcher;
    std::unique_ptr<AsyncImageFetcher> imageFetcher;
    std::unique_ptr<AsyncWebFetcher> viewRegistrationFetcher;
    int imageRequests = 0;   // a picture of an earlier request that was already posted is dropped

    JUCE_DECLARE_WEAK_REFERENCEABLE (AdManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdManager)
};
