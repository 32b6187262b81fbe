#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// Deletes the other sessions' stem caches on a thread of its own, so that a large cache never
// stalls the editor, and hands the bytes freed to a callback on the message thread. The folders
// are listed on the thread too, just before the deletion. The owner (message thread) may delete
// the job at any moment; a result already posted still arrives, and the owner's callback holds a
// weak reference to whatever it reports into.
class StemCacheClearJob : public juce::Thread
{
public:
    using Callback = std::function<void (juce::int64 bytesFreed)>;

    // currentSessionFolder: the one cache that stays (empty when there is no current session).
    StemCacheClearJob (juce::File dataRoot, juce::String sessionPrefix, juce::String currentSessionFolder, Callback onDone);
    ~StemCacheClearJob() override;

    void run() override;

private:
    const juce::File root;
    const juce::String prefix, current;
    Callback onFinished;
};
