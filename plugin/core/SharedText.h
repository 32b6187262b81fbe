#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <utility>

// A value that one thread replaces while others read it: the track's display name and last import
// path, the preset name, the reel title and producer tag, the reason a track's stems failed.
//
// Threads: the message thread writes; the message thread and worker threads (exports, the reel
// recorder, the diagnostics report) read. Never used on the audio thread.
//
// A reader copies the value under a short lock, which for texts only adds a reference; the writer
// swaps the new value in under the same lock and drops the old one after releasing it. A reader
// therefore never holds text that another thread frees: text a reader copied lives until that copy
// goes, and whichever thread drops the last reference frees it, never the audio thread.
template <typename Value>
class SharedValue
{
public:
    SharedValue() = default;
    explicit SharedValue (const Value& initial) : value (initial) {}

    Value get() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return value;
    }

    void set (const Value& newValue)
    {
        auto incoming = newValue;

        {
            const std::lock_guard<std::mutex> lock (mutex);
            std::swap (value, incoming);
        }
        // incoming now holds the old value and releases it here, outside the lock.
    }

private:
    mutable std::mutex mutex;
    Value value;

    JUCE_DECLARE_NON_COPYABLE (SharedValue)
};

using SharedText = SharedValue<juce::String>;
