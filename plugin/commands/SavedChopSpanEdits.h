#pragma once

#include "CommandContext.h"

// Changing where the shown track's saved chops lie, as the waveform's drags and clicks end: moving
// one whole, moving one of its edges, and merging two that meet. Each is one undo step over the
// whole pool; an unknown chop or a change that changes nothing records none. Positions are
// fractions of the track.
//
// Threads: the message thread.
class SavedChopSpanEdits
{
public:
    explicit SavedChopSpanEdits (CommandContext& commandContext) : context (commandContext) {}

    // The chop keeps its length and stays inside the track. True when a step was recorded.
    bool moveSavedChop (int index, float newStart);

    // The edge stays at least the shortest chop away from the other edge; other chops are not
    // consulted, so a chop may be stretched across its neighbours. True when a step was recorded.
    bool resizeSavedChop (int index, bool startEdge, float newPos);

    // The chop that ends at the boundary takes in the one that starts there, keeping its own id,
    // name and settings; says what it did either way.
    void mergeSavedChopsAt (float boundaryPos);

private:
    bool record (int track, const Model::SavedChops& pool, const juce::String& transactionName);

    CommandContext& context;
};
