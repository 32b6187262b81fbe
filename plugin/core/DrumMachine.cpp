/*
 * Derives the drum machine's playable pattern and metronome flag from its selected preset,
 * measures its memory, and builds the default list and machine. Code that edits the entries or
 * activeIndex must call resolveSelection afterwards, or the derived fields stay stale.
 */
#include "DrumMachine.h"

namespace Model
{
    void DrumMachine::resolveSelection() noexcept
    {
        // With no entry to index, the clamp below would get an upper limit of -1, so this case
        // leaves early and keeps activeIndex as it is.
        if (entries.empty())
        {
            pattern = {};
            isMetronome = false;
            return;
        }

        activeIndex = juce::jlimit (0, (int) entries.size() - 1, activeIndex);
        const auto& entry = entries[(size_t) activeIndex];
        pattern = getDrumPresetPattern (entry);
        isMetronome = entry.kind == DrumPresetEntry::builtInGenre && entry.genreIndex == metronomeGenre;
    }

    size_t DrumMachine::getBytesHeld() const noexcept
    {
        // Capacity is counted rather than size, because reserved but unused slots also occupy the
        // heap. Name texts live outside the entries and are added below.
        auto bytes = sizeof (DrumMachine) + entries.capacity() * sizeof (DrumPresetEntry);

        for (const auto& entry : entries)
            bytes += entry.name.getNumBytesAsUTF8();

        return bytes;
    }
}

std::vector<DrumPresetEntry> makeDefaultDrumPresetEntries()
{
    std::vector<DrumPresetEntry> entries;
    entries.reserve (21);

    for (int genre = 0; genre < 20; ++genre)
    {
        DrumPresetEntry entry;
        entry.kind = DrumPresetEntry::builtInGenre;
        entry.genreIndex = genre;
        entries.push_back (entry);
    }

    DrumPresetEntry custom;
    custom.kind = DrumPresetEntry::emptyCustom;
    custom.genreIndex = -1;
    entries.push_back (custom);

    return entries;
}

Model::DrumMachine makeDefaultDrumMachine()
{
    Model::DrumMachine machine;
    machine.entries = makeDefaultDrumPresetEntries();
    // The list's 21 entries give min(21, 2) - 1 = 1, the second entry.
    machine.activeIndex = juce::jmin ((int) machine.entries.size(), 2) - 1;
    machine.resolveSelection();
    return machine;
}
