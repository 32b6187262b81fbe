#pragma once

#include "core/SavedChops.h"

#include "StateWriter.h"

#include <juce_data_structures/juce_data_structures.h>

class SessionModel;
struct TrackRecord;

// One track's element of "InternalState": `TrackState_1` (track 0) to `TrackState_9` (track 8),
// holding its twenty sections in a fixed order, the chop points with every ranking, the saved
// chops, the chop frames and, last, the effects rack.
//
// Threads: message thread (or the processor's start-up, before the host calls it): reads the
// record's atomics, texts and working copies, never the audio thread's mailbox slots.
namespace TrackStateTree
{
    // `TrackState_` and the track number 1..9 (the index is clamped to 0..8 first).
    juce::Identifier getTrackStateTreeName (int track);

    void writeTrackState (StateWriter&, const SessionModel&, int track);
    juce::ValueTree createTrackStateTree (const SessionModel&, int track);

    // The sound settings a preset carries, in the track element's forms: "SpeedTree", "PitchTree",
    // "TempoTree", "ReverbTree", "ReverseTree" and "ChopModeTree".
    void writeSoundSections (StateWriter&, const TrackRecord&);

    // "SavedChopsTree": the first count entries (count clamped to 0..20).
    void writeSavedChops (StateWriter&, const Model::SavedChops&);
    juce::ValueTree createSavedChopsTree (const Model::SavedChops&);
}
