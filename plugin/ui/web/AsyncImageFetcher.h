#pragma once

#include "WebWorkerThread.h"

#include <juce_graphics/juce_graphics.h>

// One picture fetched and decoded on a thread of its own: the callback receives the image, or a
// null image for every failure. Files larger than maxFileBytes are refused before they are read
// and pictures whose header declares more than maxSide pixels a side before they are decoded.
class AsyncImageFetcher final : public WebWorkerThread<juce::Image>
{
public:
    // The picture is drawn unscaled on a card of 522 x 443 pixels: anything larger is no picture.
    static constexpr size_t maxFileBytes = 1024 * 1024;
    static constexpr int maxSide = 1024;

    AsyncImageFetcher (const juce::URL& url, Callback&& onImageFetched);
    ~AsyncImageFetcher() override;

    // The picture in data, or a failure saying why (also used where no thread is wanted).
    static juce::Result decode (const juce::MemoryBlock& data, juce::Image& image);

private:
    juce::Image perform (CancellableWebRequest& slot) override;

    const juce::URL url;
};
