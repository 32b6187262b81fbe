#pragma once

#include "DrumPatterns.h"
#include "PublishedValue.h"

#include <vector>

namespace Model
{
    // The drum machine: its preset list, the selected entry's resolved pattern and its settings.
    // The only model value with a list of variable length and strings, so it is not trivially
    // copyable: a publication allocates and frees on the message thread, while the audio thread
    // reads only the pattern and the settings of the slot it took.
    struct DrumMachine
    {
        int activeIndex = 1;                   // the selected entry
        std::vector<DrumPresetEntry> entries;
        DrumPattern pattern {};                // resolved from the selected entry; not saved
        int selectionRevision = 0;             // counts preset selections
        float swing = 0.0f;                    // how late the offbeat sixteenths land, fraction of a step
        bool snareIsClap = false;
        int stepCount = 16;                    // 16 or 32
        bool syncToDaw = false;                // tempo from the host
        bool isMetronome = false;              // the selected entry is the built-in metronome; derived
        int revision = 0;

        // After a change of the list or the selection: clamps the active index into the list,
        // resolves the pattern and the metronome flag. An empty list gives an all-off pattern.
        void resolveSelection() noexcept;

        // Bytes this value keeps alive, heap included (for sizing undo steps).
        size_t getBytesHeld() const noexcept;
    };
}

// The built-in preset list: the twenty genres 0..19 as built-in entries, then one empty custom
// entry.
std::vector<DrumPresetEntry> makeDefaultDrumPresetEntries();

// The drum machine as the reset installs it: the built-in list with its second entry selected.
Model::DrumMachine makeDefaultDrumMachine();

// The store of the drum machine (message thread): starts from a copy of the current machine, lets
// change() edit it, resolves the selection when the change touched the list or the selection, then
// stores it (revision + 1) and publishes it.
template <typename Change>
void storeDrumMachine (PublishedValue<Model::DrumMachine>& machine, bool touchesSelection, Change&& change)
{
    auto copy = machine.get();
    change (copy);

    if (touchesSelection)
        copy.resolveSelection();

    machine.store (copy);
}
