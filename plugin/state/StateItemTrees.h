#pragma once

#include "core/ChopFrames.h"
#include "core/ChopPoints.h"
#include "core/DrumPatterns.h"
#include "core/MidiMapping.h"
#include "core/SavedChops.h"
#include "core/StemCacheRecord.h"

#include "StateWriter.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

// The repeated records of the state tree, one element each: chop points and their rankings, saved
// chops with their automation lanes, chop frames, stem-cache records, MIDI bindings and drum
// presets. Item elements carry no "version"; their section's covers them. Each writer has its
// reader beside it, which applies the item's own limits (ranges, counts, skipped records).
//
// Threads: pure functions of their arguments, any thread.
namespace StateItemTrees
{
    //==============================================================================
    void writeChopPoint (StateWriter&, const ChopPoint&);

    // An element `name` holding all 64 points of `ranking`.
    void writeChopRanking (StateWriter&, const juce::Identifier& name, const ChopPointList& ranking);

    // A stem combination's ranking (its use stamp is not written: the order of the elements keeps it).
    void writeStemComboRanking (StateWriter&, const StemComboRanking&);

    // The lane's points, at most 16 (a lane of 0 points or below gives an empty element).
    void writeAutomationLane (StateWriter&, const juce::Identifier& laneName, const AutomationLane&);
    juce::ValueTree createAutomationLaneTree (const juce::Identifier& laneName, const AutomationLane&);

    // The 22 attributes, then each lane that is not the default lane.
    void writeSavedChop (StateWriter&, const SavedChop&);
    juce::ValueTree createSavedChopTree (const SavedChop&);

    void writeChopFrame (StateWriter&, const ChopFrame&);

    void writeStemFile (StateWriter&, const juce::Identifier& descriptorName, const StemFileDescriptor&);
    void writeStemCacheTrack (StateWriter&, int track, const StemCacheRecord&);

    // A bound slot of the mapping (the caller skips unbound ones).
    void writeMidiBinding (StateWriter&, MidiMapping::Target slot, const MidiBinding&);

    void writeDrumPresetEntry (StateWriter&, const DrumPresetEntry&);
    juce::ValueTree createDrumPresetEntryTree (const DrumPresetEntry&);

    //==============================================================================
    // Readers: each takes what an outside state may hold and returns only values the engine can
    // index, divide and size with. A non-finite or unparsable number takes the field's default.

    // Nothing without "positionPercent" or "priority"; positions land in 0..100.
    std::optional<ChopPoint> readChopPoint (const juce::ValueTree&);

    // The accepted "ChopPoint" children, at most 64, into `ranking` from slot 0 (later slots keep
    // what they held); returns how many were stored.
    int readChopRanking (const juce::ValueTree& rankingElement, ChopPointList& ranking);

    // Nothing for a combination of fewer than two or more than three stems, a mask above 15, or a
    // ranking short of 64 points. The use stamp is left 0: the reader numbers the accepted ones.
    std::optional<StemComboRanking> readStemComboRanking (const juce::ValueTree&);

    // At most 16 points that hold a position and a value, clamped (the value to the lane's range),
    // sorted, the first at 0 and the last at 100; the default lane when fewer than two remain.
    AutomationLane readAutomationLane (const juce::ValueTree& laneElement, float lowest, float highest);

    // Nothing without both positions. Positions land in 0..100 with the start not after the end;
    // the offsets, envelope and fades within what the chop editor offers.
    std::optional<SavedChop> readSavedChop (const juce::ValueTree&);

    // Nothing without a start or a positive span; the frame then lies within 0..100.
    std::optional<ChopFrame> readChopFrame (const juce::ValueTree&);

    // Updates the present fields of `file`. The saved format reads a stem file's rate and peak scale
    // as they stand; we bound them, so that the session's record holds only what a written stem
    // can have: a sample rate outside 8 kHz..384 kHz (no session runs outside it) is clamped into
    // it (0 stays "no file"), and a scale that is not a normal float in (0, 1] (the cache writer
    // only ever turns a stem down) reads as 1. The cache's reader checks the record again before
    // it reads a stem (StemCacheReader).
    void readStemFile (const juce::ValueTree&, StemFileDescriptor& file);

    // Writes the present fields into the record of its track (a second element for the same track
    // changes only what it carries); false for a track index outside 0..8 or missing.
    bool readStemCacheTrack (const juce::ValueTree&, StemCacheTable& table);

    // Stores the binding in the slot its "target" names, cc within -1..127 and channel within
    // 0..16; false (mapping untouched) for any other target or without a "source".
    bool readMidiBinding (const juce::ValueTree&, MidiMapping&);

    // Kind within 0..2, genre within -1..19.
    DrumPresetEntry readDrumPresetEntry (const juce::ValueTree&);
}
