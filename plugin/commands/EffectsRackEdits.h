#pragma once

#include "CommandContext.h"

// The effects rack panel's edits of a track's rack. Each takes the complete new rack:
// - a commit is one named undo step, also one that stores the rack as it was (a click on a lit
//   switch, on a knob), except from a graph, whose unchanged drag or double click records nothing;
// - the selection of the shown effect is stored and published without an undo step, and the
//   saved state is refreshed and the host told, as for any other change;
// - a live edit (a knob or graph drag) stores and publishes every step without undo; its end
//   records the final rack as one step against the rack from before the edit, without
//   publishing that older rack again on the way.
//
// Threads: the message thread.
class EffectsRackEdits
{
public:
    explicit EffectsRackEdits (CommandContext& commandContext) : context (commandContext) {}

    // Whether two racks hold the same settings, order, shown set and selection (revisions aside).
    static bool sameSettings (const Model::EffectsRack& a, const Model::EffectsRack& b) noexcept;

    // Records one step, also when the rack is stored as it was (a knob or a switch), unless
    // `unchangedIsAStep` is false (a graph); returns whether a step was recorded.
    bool commit (int track, const Model::EffectsRack& newRack, const juce::String& transactionName, bool unchangedIsAStep = true);

    void selectEffect (int track, int effectType);

    // A live edit of one track; the track is fixed when it begins. An end without a begin does
    // nothing and returns false; otherwise it records one step, also for a rack as it was unless
    // `unchangedIsAStep` is false, and returns whether it did.
    void beginLiveEdit (int track);
    void storeLive (const Model::EffectsRack& rack);
    bool endLiveEdit (const Model::EffectsRack& finalRack, const juce::String& transactionName, bool unchangedIsAStep = true);
    bool isLiveEditActive() const noexcept { return live.active; }

private:
    CommandContext& context;

    // The rack from before the live edit, for its undo step.
    struct LiveEdit
    {
        bool active = false;
        int track = 0;
        Model::EffectsRack before {};
    };

    LiveEdit live;

    JUCE_DECLARE_NON_COPYABLE (EffectsRackEdits)
};
