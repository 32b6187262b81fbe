#pragma once

#include "CommandContext.h"

// Auditions of one saved chop's offset without touching the model: the MIDI explore of speed,
// pitch or tempo (`ExploreState`: notes set the value until it is saved with one undo step or
// dropped) and the live preview of a dragged offset knob (`DragPreviewState`, committed by the
// knob's owner when the drag ends). The engine reads both every block.
//
// Writes go field by field, the active flag last when a state begins and first when it ends, so
// that the audio thread never matches a half-written state.
//
// Threads: the message thread (the audio thread writes the explore value and its change counter
// from MIDI notes).
class ChopExplore
{
public:
    explicit ChopExplore (CommandContext& commandContext) : context (commandContext) {}

    // The explored parameter (0..2) when an explore of that saved chop runs, else -1.
    int exploredParameter (int track, int savedChop) const noexcept;

    // Ends any explore and, for speed, pitch or tempo of an entry in the pool, explores that
    // parameter from the stored offset; returns whether one started.
    bool start (int track, int savedChop, int parameter);

    // Commits the explored value with undo and ends the explore; nothing without one.
    void save();

    // Ends the explore, whichever chop it belongs to; the value is dropped.
    void end();

    // Ends the explore only when it explores that saved chop, or only when it explores another.
    void endIfExploring (int track, int savedChop);
    void endUnlessExploring (int track, int savedChop);

    // A new explored value (from the explored row's own controls), clamped into its range.
    void setExploredValue (float value);

    void publishDragPreview (int track, int savedChop, int parameter, float value);
    void clearDragPreview();

private:
    CommandContext& context;
};
