#include "HostStateStore.h"

void HostStateStore::storeSnapshot (const juce::String& internalStateText)
{
    auto incoming = internalStateText;

    {
        const std::lock_guard<std::mutex> lock (mutex);
        std::swap (snapshot, incoming);
    }
}

juce::String HostStateStore::copySnapshot() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return snapshot;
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

    if (data != nullptr && sizeInBytes > 0)
        incoming.append (data, (size_t) sizeInBytes);

    const std::lock_guard<std::mutex> lock (mutex);
    pendingBlob.swapWith (incoming);
    return ++pendingGeneration;
}

void HostStateStore::dropPendingBlob()
{
    juce::MemoryBlock old;

    const std::lock_guard<std::mutex> lock (mutex);
    pendingBlob.swapWith (old);
    ++pendingGeneration;
}

void HostStateStore::dropPendingBlobIf (std::uint64_t generation)
{
    juce::MemoryBlock old;

    const std::lock_guard<std::mutex> lock (mutex);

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
