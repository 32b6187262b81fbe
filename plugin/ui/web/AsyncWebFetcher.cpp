/*
 * Runs one text request on the worker thread with the address, parameters and method stored at
 * construction.
 */
#include "AsyncWebFetcher.h"

AsyncWebFetcher::AsyncWebFetcher (const juce::URL& urlToFetch, const CancellableWebRequest::Parameters& requestParameters,
                                  Callback&& callback, const juce::String& method)
    : WebWorkerThread ("Background Web Fetcher Thread", std::move (callback)),
      url (urlToFetch), parameters (requestParameters), methodText (method)
{
}

AsyncWebFetcher::~AsyncWebFetcher()
{
    // Ends the thread before the members that perform reads are destroyed.
    stopWorker();
}

juce::String AsyncWebFetcher::perform (CancellableWebRequest& slot)
{
    return slot.fetchText (url, parameters, methodText, {});
}
