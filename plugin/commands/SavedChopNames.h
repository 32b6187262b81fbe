#pragma once

#include "core/SavedChops.h"

#include <juce_core/juce_core.h>

// Names and ids of new saved chops (saved, duplicated or split off).

// "Chop N" with the smallest N from 1 that none of the pool's entries in use is named exactly.
juce::String makeDefaultSavedChopName (const Model::SavedChops&);

// The smallest id from 0 that no entry in use other than `except` has.
int smallestFreeSavedChopId (const Model::SavedChops&, int except = -1) noexcept;

// "Chop " followed by one or more decimal digits: a default name, not one the user chose.
bool isDefaultSavedChopName (const juce::String& name);

// Writes a name into the entry's fixed field, cut at a character boundary.
void writeSavedChopName (SavedChop&, const juce::String& name) noexcept;

juce::String savedChopName (const SavedChop&);
