#pragma once

#include "EffectsRack.h"

#include <juce_core/juce_core.h>

#include <cstdint>

// The picker's categories of effect types, in the picker's order.
enum class EffectCategory : std::uint8_t
{
    driveAndSaturation,
    modulation,
    pitch,
    time,
    enhance,
    filterAndEq,
    dynamics
};

// Whether the rack panel offers a type; one it never offers still has its settings travel with
// the rack.
enum class EffectOffer : std::uint8_t { inPanel, never };

// One effect type as the whole system knows it: its persistent id (the state stores types by it),
// its names, the picker's description and category, and whether a new rack shows it or the panel
// never offers it. All texts are plain ASCII.
struct EffectInfo
{
    const char* id;
    const char* name;          // panel title, picker tile, hover texts, undo names, diagnostics
    const char* shortName;     // the slot's label and the drag ghost's
    const char* description;   // the picker tile's hover help
    EffectCategory category;
    std::uint8_t shownByDefault;
    std::uint8_t hidden;       // never offered in the panel; its settings still travel with the rack
};

// The constant catalogue of the effect types: one entry per row of their table (EffectTypes.def),
// in its order, with the texts and the picker's category (kept out of the table, which every
// layer's headers see, so that editing a text rebuilds one source). A type's number is its row,
// and no other numbering of effect types exists. A number outside 0..numTypes-1 is "no effect":
// its texts are empty and it is never visible.
//
// Threads: any; read-only data.
namespace EffectRegistry
{
    constexpr int numTypes = Model::numEffectTypes;
    constexpr int numCategories = 7;

    // The record of a type, or null outside the types.
    const EffectInfo* find (int type) noexcept;

    juce::String getName (int type);
    juce::String getShortName (int type);
    juce::String getDescription (int type);

    // Whether the panel may offer the type (false outside the types).
    bool isOfferable (int type) noexcept;

    // The category's name ("Drive & Saturation" for 0); empty outside 0..6.
    juce::String getCategoryName (int category);

    // The type of an id, compared exactly (case and whole string); -1 for any other text.
    int typeFromId (const juce::String& id);
}
