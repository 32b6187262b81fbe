#pragma once

#include "ChopClearing.h"
#include "ChopExplore.h"
#include "ChopFrameEdits.h"
#include "ChopLayoutEdits.h"
#include "ChopMarkerEdits.h"
#include "ChopPointQueries.h"
#include "ChopSplitting.h"
#include "DrumMachineEdits.h"
#include "EffectsRackEdits.h"
#include "FixedFrameEdits.h"
#include "PageAndImportCommands.h"
#include "PerformanceEdits.h"
#include "SavedChopEdits.h"
#include "SavedChopPool.h"
#include "SavedChopSpanEdits.h"
#include "SettingsEdits.h"
#include "StemSelection.h"
#include "TrackModeSwitches.h"
#include "TrackReplacement.h"
#include "TrackTuning.h"

// The editing commands the views call, over one context. The editor owns one, over its undo
// manager and its hint slot, and hands it to every view.
//
// Threads: the message thread.
class EditingCommands
{
public:
    // While they exist, every file imported onto a track is recorded in the history as a step
    // that undoes nothing (SessionModel::TrackReplacements).
    EditingCommands (SessionModel& session, SessionStatus& status, juce::UndoManager& undoManager, HintText& hintText,
                     CommandHost& host, EngineRequests& requests);
    ~EditingCommands();

    std::vector<ActiveChopPoint> getActiveChopPoints (bool includeInsideSavedChops) const
    {
        return ::getActiveChopPoints (context.session, context.shownTrack(), includeInsideSavedChops);
    }

    std::vector<double> getActiveChopPositions() const { return ::getActiveChopPositions (context.session, context.shownTrack()); }

    int copyVoiceSlots (std::array<VoiceDisplaySlot, VoiceDisplayStatus::numSlots>& slots) const noexcept
    {
        return ::copyVoiceSlots (context.status.voiceDisplay, slots);
    }

    SavedChop getSavedChopOrDefault (int track, int index) const { return ::getSavedChopOrDefault (context.session, track, index); }

    // The one hint slot: hover help and the outcome of the last command.
    HintText& hintText() const noexcept { return context.hintText; }

    // Undo and redo are refused while an export, an import or a reversal runs.
    bool isUndoRefused() const;

    // Undoes the last transaction or redoes the next unless refused; counts a revision whenever it
    // was allowed, and tells the host only when something changed. A step of a track deleted or
    // overwritten since it was made, or of its audio when a file was imported onto it since, is
    // passed over, changing nothing, and the hint names it; so is the step an import left.
    void undo();
    void redo();

private:
    void stepThroughHistory (bool back);

    CommandContext context;

public:
    SavedChopPool pool { context };
    SavedChopEdits savedChopEdits { context };
    ChopSplitting splitting { context };
    ChopLayoutEdits chopLayout { context.session, context.undoManager };
    TrackTuning tuning { context };
    TrackModeSwitches trackModes { context };
    TrackReplacement tracks { context };
    ChopClearing chopClearing { context };
    SettingsEdits settings { context };
    StemSelection stems { context };
    DrumMachineEdits drums { context };
    PageAndImportCommands pages { context };
    PerformanceEdits performance { context };
    EffectsRackEdits rack { context };
    FixedFrameEdits fixedFrames { context };
    ChopFrameEdits frames { context, pool };
    ChopMarkerEdits markers { context, splitting };
    SavedChopSpanEdits savedChopSpans { context };
    ChopExplore explore { context };

    JUCE_DECLARE_NON_COPYABLE (EditingCommands)
};
