#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

class SharedTrackAudio;

// The content hashes that primed-state keys carry, kept per region of a track's audio generation,
// so that each is worked out once: the priming sweep asks for the regions it meets and the message
// thread hashes them from the track's shared audio, which keeps the sweep's cost per block a few
// table lookups whether or not the message thread runs. A voice start that finds no hash works it
// out itself and keeps it.
//
// Threads: an entry's state word hands it over. Free, ready and absent entries belong to the audio
// thread, wanted ones to the message thread. A writer fills the other fields before it stores the
// state (release); a reader loads the state (acquire) first.
class PrimedContentHashes
{
public:
    // A hash for every candidate a page can have (the performance page's 180), so that a pass does
    // not give up the hashes the next one looks for.
    static constexpr int numEntries = 256;

    // Frames [first, end) of the first `channels` channels of a track's audio generation.
    struct Region
    {
        int32_t track = 0;
        int32_t generation = 0;
        int32_t first = 0;
        int32_t end = 0;
        int32_t channels = 0;

        bool operator== (const Region& other) const noexcept
        {
            return track == other.track && generation == other.generation && first == other.first && end == other.end
                && channels == other.channels;
        }
    };

    enum class Lookup
    {
        ready,     // the hash is known
        wanted,    // asked for; the message thread has not hashed it yet
        absent,    // the message thread found no shared audio of that generation to hash
        missing    // never asked for
    };

    // Audio thread: what is known of `region`; `hash` is set when ready.
    Lookup find (const Region& region, uint64_t& hash) noexcept;

    // Audio thread: asks the message thread for the region's hash. Nothing happens when every entry
    // is wanted already.
    void want (const Region& region) noexcept;

    // Audio thread: the region's hash, from the table or worked out from `audio` and kept.
    uint64_t hashOf (const Region& region, const juce::AudioBuffer<float>& audio) noexcept;

    // Audio thread: whether the message thread has regions to hash.
    bool anyWanted() const noexcept;

    // Message thread: hashes every wanted region from its track's shared audio; a region whose
    // generation the track no longer has (or never shared) becomes absent.
    void hashWanted (const SharedTrackAudio& audio);

private:
    enum State : int { freeEntry = 0, wantedEntry = 1, readyEntry = 2, absentEntry = 3 };

    struct Entry
    {
        std::atomic<int> state { freeEntry };
        Region region;
        uint64_t hash = 0;
        uint64_t lastUse = 0;   // audio thread
    };

    // Audio thread: a free entry, else the longest unused ready or absent one.
    Entry* claim() noexcept;
    void keep (const Region& region, uint64_t hash, State state) noexcept;

    std::array<Entry, numEntries> entries;
    uint64_t uses = 0;   // audio thread
};
