/*
 * Picks names and ids by scanning the entries in use for the lowest free number, and converts
 * names between juce::String and the entry's fixed character field.
 */
#include "SavedChopNames.h"

#include <algorithm>
#include <cstring>

namespace
{
    const juce::String namePrefix { "Chop " };
}

juce::String makeDefaultSavedChopName (const Model::SavedChops& pool)
{
    if (pool.count <= 0)
        return namePrefix + "1";

    const auto numInUse = std::min (pool.count, Model::SavedChops::capacity);

    // With k entries in use, k + 1 candidates must include a free one. Names Chop 1 and Chop 3
    // give Chop 2.
    for (int n = 1; n <= numInUse + 1; ++n)
    {
        const auto candidate = namePrefix + juce::String (n);
        const auto taken = std::any_of (pool.chops.begin(), pool.chops.begin() + numInUse,
                                        [&] (const SavedChop& chop) { return savedChopName (chop) == candidate; });
        if (! taken)
            return candidate;
    }

    return namePrefix + juce::String (numInUse + 1);
}

int smallestFreeSavedChopId (const Model::SavedChops& pool, int except) noexcept
{
    const auto numInUse = std::clamp (pool.count, 0, Model::SavedChops::capacity);

    // Ends without a limit because n entries can take at most n ids; ids 0, 1 and 3 give 2.
    for (int id = 0;; ++id)
    {
        auto taken = false;

        for (int i = 0; i < numInUse && ! taken; ++i)
            taken = i != except && pool.chops[(size_t) i].id == id;

        if (! taken)
            return id;
    }
}

bool isDefaultSavedChopName (const juce::String& name)
{
    const auto rest = name.substring (namePrefix.length());
    return name.startsWith (namePrefix) && rest.isNotEmpty() && rest.containsOnly ("0123456789");
}

void writeSavedChopName (SavedChop& chop, const juce::String& name) noexcept
{
    chop.setName (name.toRawUTF8());
}

juce::String savedChopName (const SavedChop& chop)
{
    // The length is bounded by the field size, so a name that fills it without a terminator is not
    // read past its end.
    return juce::String::fromUTF8 (chop.name, (int) strnlen (chop.name, sizeof (chop.name)));
}
