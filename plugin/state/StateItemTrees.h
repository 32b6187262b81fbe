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
    ChopPoint readChopPoint (const juce::ValueTree&);

    // The first 64 "ChopPoint" children in order; slots without a child stay zero.
    ChopPointList readChopRanking (const juce::ValueTree& rankingElement);

    // Nothing for a combination of fewer than two or more than three stems, or a mask above 15.
    // The use stamp is left 0: the reader numbers the accepted ones in the order it reads them.
    std::optional<StemComboRanking> readStemComboRanking (const juce::ValueTree&);

    // At most 16 points, clamped (the value to the lane's range), sorted by position.
    AutomationLane readAutomationLane (const juce::ValueTree& laneElement, float lowest, float highest);

    SavedChop readSavedChop (const juce::ValueTree&);
    ChopFrame readChopFrame (const juce::ValueTree&);

    StemFileDescriptor readStemFile (const juce::ValueTree&);

    // The record and its track; nothing for a track index outside 0..8.
    std::optional<std::pair<int, StemCacheRecord>> readStemCacheTrack (const juce::ValueTree&);

    // Stores the binding in the slot its "target" names; false (mapping untouched) for any other target.
    bool readMidiBinding (const juce::ValueTree&, MidiMapping&);

    DrumPresetEntry readDrumPresetEntry (const juce::ValueTree&);
}
