/*
 * Deletes old staging folders and files from the temporary folder, at most one posted sweep per
 * process. The posted message calls sweep with the system's temporary folder and the current time;
 * sweep turns that time into one cutoff and applies it to every kind of leftover.
 */
#include "ExportLeftoverSweep.h"

#include "core/ApplicationPaths.h"
#include "reel/ReelSessionTypes.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace ExportLeftoverSweep
{
namespace
{
    std::atomic<bool> sweepPosted { false };

    juce::int64 modifiedMs (const juce::File& item)
    {
        return item.getLastModificationTime().toMilliseconds();   // 0 when it cannot be read
    }

    struct StaleExportSweepMessage : juce::MessageManager::MessageBase
    {
        void messageCallback() override
        {
            sweep (juce::File::getSpecialLocation (juce::File::tempDirectory), juce::Time::currentTimeMillis());
        }
    };
}

bool postOncePerProcess()
{
    // The atomic exchange lets a single caller through, even if two arrive together.
    if (sweepPosted.exchange (true))
        return false;

    juce::MessageManager::MessageBase::Ptr message (new StaleExportSweepMessage());

    if (auto* manager = juce::MessageManager::getInstanceWithoutCreating(); manager != nullptr && ! manager->hasStopMessageBeenSent())
        message->post();

    return true;
}

void sweepStaleFolders (const juce::File& folder, const juce::String& prefix, juce::int64 cutoffMs)
{
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return;

    // Looks at direct children only and judges each by its own modification time.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, prefix + "*", juce::File::findDirectories))
        if (modifiedMs (entry.getFile()) < cutoffMs)
            entry.getFile().deleteRecursively();
}

void sweep (const juce::File& tempFolder, juce::int64 nowMs)
{
    if (tempFolder.getFullPathName().isEmpty() || ! tempFolder.isDirectory())
        return;

    // With nowMs at 200000000 the cutoff is 113600000; an item modified exactly then stays, since
    // the comparison is strict.
    const auto cutoff = nowMs - ageLimitMs;
    sweepStaleFolders (tempFolder, "TavikChopExport_", cutoff);
    sweepStaleFolders (tempFolder, "TavikFullExport_", cutoff);
    // The empty prefix makes the pattern "*", so every stale folder in there matches. A missing
    // sessions folder is skipped by the callee.
    sweepStaleFolders (tempFolder.getChildFile (ApplicationPaths::getReelSessionsFolderName()), {}, cutoff);
    sweepStaleFolders (tempFolder, reelSessionFolderPrefix, cutoff);

    if (! tempFolder.isDirectory())
        return;

    for (const auto& entry : juce::RangedDirectoryIterator (tempFolder, false, "TavikMp3Stage_*", juce::File::findFiles))
        if (modifiedMs (entry.getFile()) < cutoff)
            entry.getFile().deleteFile();
}
}
