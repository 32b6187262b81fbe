#include "AdManager.h"

#include "core/ApplicationPaths.h"
#include "core/SettingsManager.h"
#include "core/ThreadReaper.h"
#include "ui/web/WebAddressRules.h"

#include <optional>

namespace
{
    // The service's base address, when one is set and allowed.
    std::optional<juce::URL> serviceAddress()
    {
        const auto address = SettingsManager::getValue (SettingsKeys::advertisementService).trim();

        if (! WebAddressRules::isAllowedRequestAddress (address))
            return std::nullopt;

        return juce::URL (address);
    }

    // Texts, numbers and truth values as text; anything else (objects, arrays, null) as no text.
    juce::String replyText (const juce::var& reply, const char* key)
    {
        const auto& value = reply[key];

        if (value.isString() || value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
            return value.toString();

        return {};
    }

    // Stops a worker without waiting on the message thread: its request is cancelled, and one that
    // is still unwinding (a cancelled network wait can take up to a second to return) is left to
    // the reaper, which deletes it once it has ended. A stopped worker posts nothing.
    template <typename Worker>
    void retire (std::unique_ptr<Worker>& worker)
    {
        if (worker == nullptr)
            return;

        worker->requestStop();
        ThreadReaper::stopWithin (worker, 0);
    }
}

AdManager::~AdManager()
{
    retire (advertisementFetcher);
    retire (viewRegistrationFetcher);
    retire (imageFetcher);
}

void AdManager::fetchAdvertisement()
{
    if (advertisementFetcher != nullptr && advertisementFetcher->isThreadRunning())
        return;

    const auto service = serviceAddress();

    if (! service.has_value())
        return;

    const CancellableWebRequest::Parameters parameters { { "product", ApplicationPaths::getProductName() },
                                                         { "version", ApplicationPaths::getRunningVersion() } };
    juce::WeakReference<AdManager> self (this);

    retire (advertisementFetcher);
    advertisementFetcher = std::make_unique<AsyncWebFetcher> (service->getChildURL (advertisementPath), parameters,
                                                              [self] (juce::String reply)
                                                              {
                                                                  if (auto* manager = self.get())
                                                                      manager->receiveAdvertisement (reply);
                                                              },
                                                              "GET");
    advertisementFetcher->startThread (juce::Thread::Priority::normal);
}

void AdManager::receiveAdvertisement (const juce::String& reply)
{
    const auto parsed = juce::JSON::parse (reply);
    auto* object = parsed.getDynamicObject();

    // Anything but an object with properties (an empty reply, an array, not JSON at all) keeps what
    // was there and fetches nothing.
    if (object == nullptr || object->getProperties().isEmpty())
        return;

    adPublicId        = replyText (parsed, "ad_public_id");
    adCopy            = replyText (parsed, "ad_copy");
    adCopyHighlighted = replyText (parsed, "ad_copy_highlighted");
    imageUrl          = replyText (parsed, "image_url");
    linkUrl           = replyText (parsed, "link_url");
    linkButtonText    = replyText (parsed, "link_button_text");

    fetchImageFromUrl();
}

void AdManager::fetchImageFromUrl()
{
    // A missing or refused address ends as a null picture, and the advertisement still shows.
    const auto requestNumber = ++imageRequests;
    juce::WeakReference<AdManager> self (this);

    retire (imageFetcher);
    imageFetcher = std::make_unique<AsyncImageFetcher> (juce::URL (imageUrl),
                                                        [self, requestNumber] (juce::Image image)
                                                        {
                                                            if (auto* manager = self.get())
                                                                manager->receiveImage (requestNumber, image);
                                                        });
    imageFetcher->startThread (juce::Thread::Priority::normal);
}

void AdManager::receiveImage (int requestNumber, const juce::Image& image)
{
    if (requestNumber != imageRequests)
        return;

    adImage = image;

    if (auto ready = onAdReady)
        ready();
}

void AdManager::registerAdView()
{
    const auto service = serviceAddress();
    const auto clientId = SettingsManager::getValue (SettingsKeys::advertisementClientId).trim();

    if (! service.has_value() || clientId.isEmpty() || adPublicId.isEmpty())
        return;

    const CancellableWebRequest::Parameters parameters { { "ad_public_id", adPublicId }, { "client_id", clientId } };

    retire (viewRegistrationFetcher);
    viewRegistrationFetcher = std::make_unique<AsyncWebFetcher> (service->getChildURL (viewReportPath), parameters,
                                                                 nullptr, CancellableWebRequest::postMethod);
    viewRegistrationFetcher->startThread (juce::Thread::Priority::normal);
}
