#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

// The capture helper's application icons, kept as one PNG per application in a cache folder, so
// that the next opening of External Record shows them before the helper answers. The cache is
// pruned once per client: files older than 90 days go, and of the rest only the 250 newest stay.
//
// Threads: writeIcon on the message thread; prune and load on the cache thread. Every function
// touches only files inside the folder it is given.
namespace CaptureIconCache
{
    inline constexpr int keptFiles = 250;
    inline constexpr double keptDays = 90.0;

    struct LoadedIcon
    {
        juce::String key;
        juce::Image image;
    };

    // The identifier made a legal file name, trimmed.
    juce::String keyForIdentifier (const juce::String& identifier);

    // Writes the image as <folder>/<key>.png, replacing an older one. Failures are silent.
    void writeIcon (const juce::File& folder, const juce::String& identifier, const juce::Image& image);

    // Deletes files older than keptDays, then the oldest until keptFiles are left.
    void prune (const juce::File& folder, juce::int64 nowMilliseconds);

    // Every PNG of the folder that decodes, by key.
    std::vector<LoadedIcon> load (const juce::File& folder);
}

// Prunes and loads the cache once, then posts what it loaded to the message thread.
class CaptureIconCacheThread final : public juce::Thread
{
public:
    using Delivery = std::function<void (std::vector<CaptureIconCache::LoadedIcon>&)>;

    CaptureIconCacheThread (juce::File folder, Delivery onLoaded);
    ~CaptureIconCacheThread() override;

    void run() override;

private:
    const juce::File folder;
    const Delivery onLoaded;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaptureIconCacheThread)
};
