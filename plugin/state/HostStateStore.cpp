/*
 * Keeps under one mutex the latest snapshot text, a pending blob and the stem folders noted for
 * the host. Larger buffers are filled before the lock where possible and then swapped in. A caller
 * that copies the pending blob also gets its generation, and passes it back to drop that blob and
 * not a newer one.
 */
#include "HostStateStore.h"

void HostStateStore::refreshSnapshot (const std::function<size_t (juce::MemoryBlock&)>& write, juce::StringArray stemFolders)
{
    // Runs outside the lock, so readers are not held up; `spare` has no guard here, so two
    // refreshes must not overlap. The swap below leaves the old snapshot's memory in `spare` for
    // the next one.
    const auto bytes = write (spare);

    const std::lock_guard<std::mutex> lock (mutex);
    snapshot.swapWith (spare);
    snapshotBytes = bytes;
    snapshotStemFolders.swapWith (stemFolders);
}

juce::String HostStateStore::copySnapshot() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return juce::String::fromUTF8 (static_cast<const char*> (snapshot.getData()), (int) snapshotBytes);
}

juce::String HostStateStore::copySnapshotForHost()
{
    const std::lock_guard<std::mutex> lock (mutex);

    // Noted under the same lock as the text copy, so the folders belong to exactly the snapshot
    // handed out.
    for (const auto& folder : snapshotStemFolders)
        hostStemFolders.addIfNotAlreadyThere (folder);

    return juce::String::fromUTF8 (static_cast<const char*> (snapshot.getData()), (int) snapshotBytes);
}

void HostStateStore::noteHostStemFolders (const juce::StringArray& stemFolders)
{
    const std::lock_guard<std::mutex> lock (mutex);

    for (const auto& folder : stemFolders)
        hostStemFolders.addIfNotAlreadyThere (folder);
}

juce::StringArray HostStateStore::getHostStemFolders() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return hostStemFolders;
}

bool HostStateStore::copyPendingBlob (juce::MemoryBlock& destination) const
{
    const std::lock_guard<std::mutex> lock (mutex);

    if (pendingBlob.isEmpty())
        return false;

    destination = pendingBlob;
    return true;
}

std::uint64_t HostStateStore::replacePendingBlob (const void* data, int sizeInBytes)
{
    // Copied before the lock: the lock only swaps.
    juce::MemoryBlock incoming;

    // Null or empty data leaves this block empty, which clears the pending blob but still raises
    // the generation.
    if (data != nullptr && sizeInBytes > 0)
        incoming.append (data, (size_t) sizeInBytes);

    const std::lock_guard<std::mutex> lock (mutex);
    pendingBlob.swapWith (incoming);
    return ++pendingGeneration;
}

void HostStateStore::dropPendingBlob()
{
    // Declared before the lock, so the old bytes are freed after the mutex is released.
    juce::MemoryBlock old;

    const std::lock_guard<std::mutex> lock (mutex);
    pendingBlob.swapWith (old);
    ++pendingGeneration;
}

void HostStateStore::dropPendingBlobIf (std::uint64_t generation)
{
    juce::MemoryBlock old;

    const std::lock_guard<std::mutex> lock (mutex);

    // If generation 4 was copied and a new blob made it 5, a call with 4 leaves the new blob in
    // place.
    if (pendingGeneration == generation)
        pendingBlob.swapWith (old);
}

std::optional<HostStateStore::Pending> HostStateStore::copyPending() const
{
    const std::lock_guard<std::mutex> lock (mutex);

    if (pendingBlob.isEmpty())
        return std::nullopt;

    return Pending { pendingBlob, pendingGeneration };
}
