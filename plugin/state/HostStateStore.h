#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

// What the host's state calls share across threads: the snapshot text of the last "InternalState"
// built on the message thread, a blob handed over off the message thread that still waits to be
// applied there, with a generation that advances whenever that blob is replaced or dropped, so a
// restore that ran late can tell whether a newer blob arrived meanwhile, and the stem-cache folders
// named by the states the host holds.
//
// The snapshot is kept as UTF-8 bytes in a block that changes places with a spare one at every
// refresh, so a refresh writes into memory it already has instead of making a new text.
//
// Threads: any, but refreshSnapshot on one thread at a time (the message thread). One mutex guards
// the snapshot, the blob and the folders and is held only to copy, swap or add to them: nothing is
// built, parsed or applied under it. A caller that holds the processor's deferred-restore link
// takes the link's mutex first, never after this one.
class HostStateStore
{
public:
    HostStateStore() = default;

    //==============================================================================
    // Replaces the snapshot with what `write` puts at the start of the spare block (it returns the
    // text's size in bytes); the block it replaces becomes the spare. stemFolders: the stem-cache
    // folders the new snapshot names with their stems saved.
    void refreshSnapshot (const std::function<size_t (juce::MemoryBlock&)>& write, juce::StringArray stemFolders = {});

    juce::String copySnapshot() const;

    // The snapshot as it goes to the host: the folders it names join those the host holds.
    juce::String copySnapshotForHost();

    //==============================================================================
    // The stem-cache folders named by a state the host holds: one it took from us, or one it gave
    // us. The host may save any of them with its session, so a clean-up keeps them all.
    void noteHostStemFolders (const juce::StringArray& stemFolders);
    juce::StringArray getHostStemFolders() const;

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
    juce::MemoryBlock snapshot;        // the text's bytes, then room left from earlier refreshes
    size_t snapshotBytes = 0;
    juce::MemoryBlock spare;           // the refreshing thread's
    juce::StringArray snapshotStemFolders;
    juce::StringArray hostStemFolders;
    juce::MemoryBlock pendingBlob;
    std::uint64_t pendingGeneration = 0;

    JUCE_DECLARE_NON_COPYABLE (HostStateStore)
};
