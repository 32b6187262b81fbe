#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

// A text that one thread replaces while others read it: the track's display name and last import
// path, the preset name, the reel title and producer tag.
//
// Threads: the message thread writes; the message thread and worker threads (exports, the reel
// recorder, the diagnostics report) read. Never used on the audio thread.
//
// A reader copies the text under a short lock, which only adds a reference; the writer swaps the
// new text in under the same lock and drops the old one after releasing it. A reader therefore
// never holds text that another thread frees: text a reader copied lives until that copy goes, and
// whichever thread drops the last reference frees it, never the audio thread.
class SharedText
{
public:
    SharedText() = default;
    explicit SharedText (const juce::String& initial) : text (initial) {}

    juce::String get() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return text;
    }

    void set (const juce::String& newText)
    {
        auto incoming = newText;

        {
            const std::lock_guard<std::mutex> lock (mutex);
            std::swap (text, incoming);
        }
        // incoming now holds the old text and releases it here, outside the lock.
    }

private:
    mutable std::mutex mutex;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE (SharedText)
};
