/*
 * Keeps a table of audio region hashes that two threads share through the state word of its
 * entries. find searches the table and notes when an entry was last used, and keep writes a new
 * entry into the place claim picks, either as a request or with its hash. hashWanted later turns
 * requests into ready or absent entries in place, so a region does not move while its request is
 * pending.
 */
#include "PrimedContentHashes.h"

#include "PrimedStateKey.h"
#include "SharedTrackAudio.h"

PrimedContentHashes::Lookup PrimedContentHashes::find (const Region& region, uint64_t& hash) noexcept
{
    for (auto& entry : entries)
    {
        const auto state = entry.state.load (std::memory_order_acquire);

        // Comparing the region of a wanted entry is fine here, since hashWanted reads the region
        // too and writes just the hash and the state.
        if (state == freeEntry || ! (entry.region == region))
            continue;

        if (state == wantedEntry)
            return Lookup::wanted;

        entry.lastUse = ++uses;

        if (state == absentEntry)
            return Lookup::absent;

        hash = entry.hash;
        return Lookup::ready;
    }

    return Lookup::missing;
}

void PrimedContentHashes::want (const Region& region) noexcept
{
    keep (region, 0, wantedEntry);
}

uint64_t PrimedContentHashes::hashOf (const Region& region, const juce::AudioBuffer<float>& audio) noexcept
{
    uint64_t hash = 0;

    if (find (region, hash) == Lookup::ready)
        return hash;

    hash = PrimedKeys::contentHash (audio, region.channels, region.first, region.end);
    keep (region, hash, readyEntry);
    return hash;
}

bool PrimedContentHashes::anyWanted() const noexcept
{
    for (const auto& entry : entries)
        if (entry.state.load (std::memory_order_acquire) == wantedEntry)
            return true;

    return false;
}

PrimedContentHashes::Entry* PrimedContentHashes::claim() noexcept
{
    Entry* oldest = nullptr;

    for (auto& entry : entries)
    {
        const auto state = entry.state.load (std::memory_order_acquire);

        if (state == freeEntry)
            return &entry;

        // Wanted entries are passed over because the message thread may be writing their hash; if
        // all are wanted, the result is null and keep stores nothing.
        if (state != wantedEntry && (oldest == nullptr || entry.lastUse < oldest->lastUse))
            oldest = &entry;
    }

    return oldest;
}

void PrimedContentHashes::keep (const Region& region, uint64_t hash, State state) noexcept
{
    auto* entry = claim();

    if (entry == nullptr)
        return;

    // Until the final store hashWanted still sees the old state, which is not wanted, and leaves
    // the half-written entry alone.
    entry->region = region;
    entry->hash = hash;
    entry->lastUse = ++uses;
    entry->state.store (state, std::memory_order_release);
}

void PrimedContentHashes::hashWanted (const SharedTrackAudio& audio)
{
    for (auto& entry : entries)
    {
        if (entry.state.load (std::memory_order_acquire) != wantedEntry)
            continue;

        const auto& region = entry.region;
        const auto snapshot = audio.snapshot (juce::jlimit (0, numTracks - 1, region.track));
        const auto matches = snapshot.hasPlayableAudio() && snapshot.audioGeneration == region.generation;

        if (matches)
            entry.hash = PrimedKeys::contentHash (*snapshot.playable, region.channels, region.first, region.end);

        entry.state.store (matches ? readyEntry : absentEntry, std::memory_order_release);
    }
}
