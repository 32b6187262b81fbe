#pragma once

#include "core/EffectsRack.h"

#include <juce_core/juce_core.h>

#include <functional>

// What a response graph that edits the rack asks of the panel: the panel's copy of the rack, a
// drag as one live edit (every step heard at once, the whole drag one "Edit Effect" undo step, or
// none when it ends where it began), a single edit as one step, and the hint line.
//
// Threads: the message thread.
struct RackGraphEdits
{
    std::function<const Model::EffectsRack&()> rack;
    std::function<void()> beginDrag;
    std::function<void (const Model::EffectsRack&)> dragTo;
    std::function<void()> endDrag;
    std::function<void (const Model::EffectsRack&)> commit;
    std::function<void (const juce::String&)> showHint;
};
