/*
 * Turns the bytes of one web reply into a picture, checking the size its header declares before
 * JUCE decodes it. The base class calls perform on the worker thread and posts the image it
 * returns.
 */
#include "AsyncImageFetcher.h"

#include "EncodedImageSize.h"

AsyncImageFetcher::AsyncImageFetcher (const juce::URL& imageUrl, Callback&& onImageFetched)
    : WebWorkerThread ("Async Image Fetcher Thread", std::move (onImageFetched)), url (imageUrl)
{
}

AsyncImageFetcher::~AsyncImageFetcher()
{
    // perform reads url, so the thread must have ended before this class's members are destroyed.
    stopWorker();
}

juce::Result AsyncImageFetcher::decode (const juce::MemoryBlock& data, juce::Image& image)
{
    // Cleared first, so that a failure below leaves a null image and not the caller's old one.
    image = {};
    const auto size = EncodedImageSize::read (data.getData(), data.getSize());

    if (! size.has_value())
        return juce::Result::fail ("Not a PNG, JPEG or GIF picture.");

    // A side of 1024 passes; 0 or 1025 is refused.
    if (size->width <= 0 || size->height <= 0 || size->width > maxSide || size->height > maxSide)
        return juce::Result::fail ("Picture of " + juce::String (size->width) + " x " + juce::String (size->height)
                                   + " pixels refused (at most " + juce::String (maxSide) + " a side).");

    image = juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());

    if (! image.isValid())
        return juce::Result::fail ("Failed to load image from data.");

    return juce::Result::ok();
}

juce::Image AsyncImageFetcher::perform (CancellableWebRequest& slot)
{
    juce::MemoryBlock data;
    juce::Image image;

    // Failures stay here: the picture is decoration and its absence says enough.
    if (slot.fetchBytes (url, maxFileBytes, data).wasOk())
        decode (data, image);

    return image;
}
