/*
 * Lists and deletes the stem caches on the worker thread, then posts the freed byte count to the
 * message thread.
 */
#include "StemCacheClearJob.h"

#include "state/SessionStemCaches.h"

StemCacheClearJob::StemCacheClearJob (juce::File dataRoot, juce::String sessionPrefix, juce::String currentSessionFolder, Callback onDone)
    : juce::Thread ("Stem cache clear"),
      root (std::move (dataRoot)),
      prefix (std::move (sessionPrefix)),
      current (std::move (currentSessionFolder)),
      onFinished (std::move (onDone))
{
}

StemCacheClearJob::~StemCacheClearJob()
{
    // Waits without a time limit, because run() reads root, prefix and current, which are
    // destroyed right after this body.
    stopThread (-1);
}

void StemCacheClearJob::run()
{
    const auto folders = SessionStemCaches::findOtherSessionStemCacheFolders (root, prefix, current);
    const auto freed = SessionStemCaches::deleteStemCacheFolders (folders, root, prefix);

    // The posted lambda owns copies of the callback and the count, so it never touches the job.
    if (auto callback = onFinished)
        juce::MessageManager::callAsync ([callback, freed] { callback (freed); });
}
