#pragma once

#include "ChopSplitting.h"

// Edits of the shown track's chop markers by hand, addressed by their index among the markers the
// waveform shows (points inside saved chops left out): dropping a dragged marker (which moves it,
// or splits the saved chop it lands inside), locking and unlocking one, and removing a locked one,
// which sends it back where the analysis ranked it. Each is one undo step; a frozen point, a
// missing analysis, an unknown marker or a change that changes nothing records none.
//
// Threads: the message thread.
class ChopMarkerEdits
{
public:
    ChopMarkerEdits (CommandContext& commandContext, ChopSplitting& chopSplitting) : context (commandContext), splitting (chopSplitting) {}

    // pos is a fraction of the track; the saved chop the waveform hinted to split is preferred.
    void dropChopMarker (int markerIndex, float pos, int targetSavedIndex);
    void toggleChopLock (int markerIndex);
    void removeLockedChop (int markerIndex);

private:
    // The point behind a marker when it may be edited (neither unknown nor frozen), else -1.
    int editablePoint (int track, int markerIndex) const;
    void record (int track, Model::ChopPoints& layout, const juce::String& transactionName);

    CommandContext& context;
    ChopSplitting& splitting;
};
