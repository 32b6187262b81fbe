#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <mutex>
#include <optional>

// What the host's state calls share across threads: the snapshot text of the last "InternalState"
// built on the message thread, and a blob handed over off the message thread that still waits to
// be applied there, with a generation that advances whenever that blob is replaced or dropped, so
// a restore that ran late can tell whether a newer blob arrived meanwhile.
//
// Threads: any. One mutex guards all three and is held only to copy or swap them: nothing is
// built, parsed or applied under it. A caller that holds the processor's deferred-restore link
// takes the link's mutex first, never after this one.
class HostStateStore
{
public:
    HostStateStore() = default;

    //==============================================================================
    // Replaces the snapshot text whole (the old text is released outside the lock).
    void storeSnapshot (const juce::String& internalStateText);
    juce::String copySnapshot() const;

    //==============================================================================
    // Copies a waiting blob over `destination`; false (destination untouched) when none waits.
    bool copyPendingBlob (juce::MemoryBlock& destination) const;

    // A blob that arrived off the message thread (none for a size of 0 or below); returns the new
    // generation.
    std::uint64_t replacePendingBlob (const void* data, int sizeInBytes);

    // A blob applied on the message thread makes any waiting one obsolete.
    void dropPendingBlob();

    // Drops the waiting blob only while `generation` is still the current one.
    void dropPendingBlobIf (std::uint64_t generation);

    struct Pending
    {
        juce::MemoryBlock blob;
        std::uint64_t generation = 0;
    };

    // A copy of the waiting blob and its generation; nothing when none waits.
    std::optional<Pending> copyPending() const;

private:
    mutable std::mutex mutex;
    juce::String snapshot;
    juce::MemoryBlock pendingBlob;
    std::uint64_t pendingGeneration = 0;

    JUCE_DECLARE_NON_COPYABLE (HostStateStore)
};
