#pragma once

#include "WebWorkerThread.h"

// One text request on a thread of its own: the callback receives the body of a 200 reply, or an
// empty text for every failure (a successful empty body looks the same). The parameters travel in
// a POST body when the method text is CancellableWebRequest::postMethod, else in the query of a GET.
class AsyncWebFetcher final : public WebWorkerThread<juce::String>
{
public:
    AsyncWebFetcher (const juce::URL& url, const CancellableWebRequest::Parameters& parameters,
                     Callback&& onResult, const juce::String& methodText);
    ~AsyncWebFetcher() override;

private:
    juce::String perform (CancellableWebRequest& slot) override;

    const juce::URL url;
    const CancellableWebRequest::Parameters parameters;
    const juce::String methodText;
};
