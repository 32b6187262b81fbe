#pragma once

#include "core/EffectsRack.h"

#include "StateWriter.h"

#include <juce_data_structures/juce_data_structures.h>

// The "EffectsRackTree" section of a track: slot order, shown and selected effects by their ids,
// every effect parameter and the tail-ducking settings, all as attributes of one element.
//
// Threads: pure functions, any thread.
namespace EffectsRackStateTree
{
    void writeEffectsRack (StateWriter&, const Model::EffectsRack&);
    juce::ValueTree createEffectsRackTree (const Model::EffectsRack&);

    // Leaves `rack` untouched when the element is missing or has no "version"; otherwise starts from
    // the default rack and takes each present attribute within its accepted range. A slot order that
    // lacks types gets them back where the default order puts them; the filter cut keys of the delay
    // and the reverb, when missing, open fully (a state from before them plays without the cuts).
    void restoreEffectsRack (const juce::ValueTree& element, Model::EffectsRack& rack);
}
