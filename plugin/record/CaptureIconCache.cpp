/*
 * Keeps icons as PNG files named by a key made from the identifier, and reads them back later.
 * load returns file names, not identifiers, so a lookup among loaded icons has to pass its
 * identifier through keyForIdentifier first. The thread prunes before it loads, so files due to go
 * are not decoded, and hands its result over in a posted call.
 */
#include "CaptureIconCache.h"

#include <algorithm>
#include <memory>

namespace CaptureIconCache
{
namespace
{
    juce::Array<juce::File> listIcons (const juce::File& folder)
    {
        return folder.findChildFiles (juce::File::findFiles, false, "*.png");
    }

    // Only a file of the cache itself is ever deleted.
    void deleteInside (const juce::File& folder, const juce::File& file)
    {
        if (file.isAChildOf (folder) && file.existsAsFile())
            file.deleteFile();
    }

    juce::int64 modifiedMs (const juce::File& file)
    {
        return file.getLastModificationTime().toMilliseconds();
    }
}

// Characters a file name may not hold are removed, so "a/b" becomes "ab". An identifier made only
// of such characters gives an empty key, which writeIcon refuses.
juce::String keyForIdentifier (const juce::String& identifier)
{
    return juce::File::createLegalFileName (identifier).trim();
}

void writeIcon (const juce::File& folder, const juce::String& identifier, const juce::Image& image)
{
    const auto key = keyForIdentifier (identifier);

    if (! image.isValid() || key.isEmpty() || folder == juce::File())
        return;

    if (! folder.isDirectory() && folder.createDirectory().failed())
        return;

    const auto file = folder.getChildFile (key + ".png");
    // FileOutputStream appends to an existing file, so the old icon has to go first.
    deleteInside (folder, file);

    juce::FileOutputStream output (file, 16384);

    if (output.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, output);
}

void prune (const juce::File& folder, juce::int64 nowMilliseconds)
{
    if (folder == juce::File() || ! folder.isDirectory())
        return;

    auto files = listIcons (folder);
    constexpr double msPerDay = 1000.0 * 86400.0;

    // Runs backwards, so removing an entry does not shift those still to be visited.
    for (int i = files.size(); --i >= 0;)
    {
        if ((double) (nowMilliseconds - modifiedMs (files[i])) / msPerDay > keptDays)
        {
            deleteInside (folder, files[i]);
            files.remove (i);
        }
    }

    if (files.size() <= keptFiles)
        return;

    std::vector<juce::File> byAge (files.begin(), files.end());
    std::stable_sort (byAge.begin(), byAge.end(), [] (const juce::File& a, const juce::File& b)
    {
        return modifiedMs (a) < modifiedMs (b);
    });

    // The early return above keeps this subtraction from wrapping. With 260 files the ten oldest
    // go.
    for (size_t i = 0; i < byAge.size() - (size_t) keptFiles; ++i)
        deleteInside (folder, byAge[i]);
}

std::vector<LoadedIcon> load (const juce::File& folder)
{
    std::vector<LoadedIcon> icons;

    if (folder == juce::File() || ! folder.isDirectory())
        return icons;

    for (const auto& file : listIcons (folder))
    {
        juce::FileInputStream input (file);

        if (! input.openedOk())
            continue;

        // The buffer fits the file within limits: 100 bytes get 100, an empty file 32, a large one
        // 8192.
        juce::BufferedInputStream buffered (input, (int) juce::jlimit<juce::int64> (32, 8192, file.getSize()));
        const auto image = juce::ImageFileFormat::loadFrom (buffered);

        if (image.isValid())
            icons.push_back ({ file.getFileNameWithoutExtension(), image });
    }

    return icons;
}
}

//==============================================================================
CaptureIconCacheThread::CaptureIconCacheThread (juce::File folderToUse, Delivery onLoadedToUse)
    : juce::Thread ("Capture Icon Cache Thread"), folder (std::move (folderToUse)), onLoaded (std::move (onLoadedToUse))
{
}

CaptureIconCacheThread::~CaptureIconCacheThread()
{
    // Waits without limit, because run uses folder and onLoaded until it returns.
    stopThread (-1);
}

void CaptureIconCacheThread::run()
{
    CaptureIconCache::prune (folder, juce::Time::currentTimeMillis());
    auto icons = std::make_shared<std::vector<CaptureIconCache::LoadedIcon>> (CaptureIconCache::load (folder));

    if (threadShouldExit() || ! onLoaded || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    // The call owns copies of the callback and the icons, so it can run after this thread object
    // is gone.
    juce::MessageManager::callAsync ([deliver = onLoaded, icons] { deliver (*icons); });
}
