#pragma once

#include "core/SessionModel.h"

#include <juce_data_structures/juce_data_structures.h>

// A track's chop count and chop mode: the two edits that decide which of its ranked points are its
// chops. Each is one undo step. The count can also be dragged: every step of a drag reaches the
// engine at once without undo, and the end of the drag records the whole drag as one step from the
// state before it, or nothing when it changed nothing.
//
// Threads: the message thread.
class ChopLayoutEdits
{
public:
    static constexpr int maxChopCount = 40;
    static constexpr int defaultChopCount = 12;

    static const juce::String chopCountTransactionName;
    static const juce::String chopModeTransactionName;

    ChopLayoutEdits (SessionModel& session, juce::UndoManager& undoManager);

    // The count (clamped to 0..40) as one undo step; nothing when the track has that count already.
    void setChopCount (int track, int count);

    // A drag of a track's count. The track is fixed when the drag begins; an end without a begin
    // does nothing.
    void beginChopCountDrag (int track);
    void dragChopCount (int count);
    void endChopCountDrag();
    bool isChopCountDragActive() const noexcept { return drag.active; }

    // Switches the track between Transient and Spacey as one undo step, its markers placed from
    // the new mode's ranking of the stems it plays.
    void toggleChopMode (int track);

    // Points that fall out of use go back to where the analysis put them unless locked; then every
    // point is sorted. Without a valid analysis nothing changes.
    static void rehomeForChopCount (Model::ChopPoints& points, int count) noexcept;

private:
    void storeLive (int track, int count, const Model::ChopPoints& points);
    void commitChopCount (int track, int count, const Model::ChopPoints& points);

    SessionModel& session;
    juce::UndoManager& undoManager;

    // The state from before the drag, for its undo step.
    struct Drag
    {
        bool active = false;
        int track = 0;
        int count = defaultChopCount;
        Model::ChopPoints points {};
    };

    Drag drag;

    JUCE_DECLARE_NON_COPYABLE (ChopLayoutEdits)
};
