/*
 * Turns a track's record into its saved element by driving a StateWriter through a fixed sequence
 * of begin, attribute and end calls. The same functions serve a caller's own writer and, through
 * StateValueTreeWriter::build, a ValueTree returned whole, so both forms come from one sequence.
 * Sections opened by hand must be closed with endElement before the next one starts, or later
 * sections would nest inside them. Values are read from the record as the writing reaches them,
 * not from one snapshot taken at the start.
 */
#include "TrackStateTree.h"

#include "EffectsRackStateTree.h"
#include "StateItemTrees.h"
#include "StateValueTreeWriter.h"

#include "core/SessionModel.h"

#include <algorithm>
#include <array>

namespace
{
    // These strings are the saved format itself. Because a missing section leaves a track's value
    // as it is, renaming one here alone would make the reader pass over that section without any
    // error.
    const juce::Identifier speedTree ("SpeedTree"), speedSemitone ("speedSemitone");
    const juce::Identifier pitchTree ("PitchTree"), pitchSemitone ("pitchSemitone");
    const juce::Identifier tempoTree ("TempoTree"), bpmPlusMinus ("bpmPlusMinus");
    const juce::Identifier reverbTree ("ReverbTree"), useReverb ("UseReverb"), reverbType ("ReverbType");
    const juce::Identifier keyTree ("KeyTree"), originalKey ("originalKey"), isMinor ("isMinor");
    const juce::Identifier originalTempoTree ("OriginalTempoTree"), originalTempo ("originalTempo");
    const juce::Identifier lastImportTree ("LastImportTree"), lastImportPath ("lastImportPath");
    const juce::Identifier displayNameTree ("TrackDisplayNameTree"), displayName ("displayName");
    const juce::Identifier reverseTree ("ReverseTree"), isReversed ("isReversed");
    const juce::Identifier stemModeTree ("StemModeTree"), stemMode ("stemMode");
    const juce::Identifier chopPointsTree ("ChopPointsTree");
    const juce::Identifier numRealTransients ("numRealTransients"), numRealSpaceyPoints ("numRealSpaceyPoints");
    const juce::Identifier analysisValid ("analysisValid"), mirroredForReverse ("mirroredForReverse");
    const juce::Identifier transientRanking ("TransientRanking"), spaceyRanking ("SpaceyRanking");
    const juce::Identifier chopCountTree ("ChopCountTree"), chopCount ("chopCount");
    const juce::Identifier chopModeTree ("ChopModeTree"), chopMode ("chopMode");
    const juce::Identifier polyphonyTree ("TrackPolyphonyTree"), isPolyphonic ("isPolyphonic");
    const juce::Identifier triggerModeTree ("TrackTriggerModeTree"), mode ("mode");
    // The attribute name "enabled" serves both the velocity and the auto-round section; only the
    // section's type tells the two apart.
    const juce::Identifier velocityTree ("TrackVelocityToVolumeTree"), enabled ("enabled");
    const juce::Identifier autoRoundTree ("TrackAutoRoundTempoTree");
    const juce::Identifier savedChopsTree ("SavedChopsTree");
    const juce::Identifier chopFramesTree ("ChopFramesTree");

    // Per stem s (0..3, stem number s + 1): its two count attributes and two ranking elements.
    struct StemNames
    {
        juce::Identifier numTransients, numSpacey, transients, spacey;
    };

    // Built on the first call and kept for the program's life, so that writing a state creates no
    // identifiers from strings each time. Index 0 gives "stemNumRealTransients1",
    // "stemNumRealSpacey1", "StemTransientRanking1" and "StemSpaceyRanking1".
    const std::array<StemNames, Model::ChopPoints::numStems>& stemNames()
    {
        static const auto names = []
        {
            std::array<StemNames, Model::ChopPoints::numStems> n;

            for (int s = 0; s < Model::ChopPoints::numStems; ++s)
            {
                const auto number = juce::String (s + 1);
                n[(size_t) s] = { juce::Identifier ("stemNumRealTransients" + number), juce::Identifier ("stemNumRealSpacey" + number),
                                  juce::Identifier ("StemTransientRanking" + number), juce::Identifier ("StemSpaceyRanking" + number) };
            }

            return n;
        }();

        return names;
    }

    // Also built once, on first use. The array is indexed without a bounds check, so a track index
    // has to be clamped before it is used here, as getTrackStateTreeName does.
    const std::array<juce::Identifier, numTracks>& trackNames()
    {
        static const auto names = []
        {
            std::array<juce::Identifier, numTracks> n;

            for (int t = 0; t < numTracks; ++t)
                n[(size_t) t] = juce::Identifier ("TrackState_" + juce::String (t + 1));

            return n;
        }();

        return names;
    }

    // A section holding a single float. The fallback is handed to the writer along with the value:
    // 0 for the speed, pitch and tempo offsets, 120 for the original tempo.
    void writeFractionSection (StateWriter& out, const juce::Identifier& type, const juce::Identifier& attribute, float value, float fallback)
    {
        out.beginSection (type);
        out.fraction (attribute, value, fallback);
        out.endElement();
    }

    // Writes the attributes first, then the points, the two whole-track rankings, the stem
    // rankings and the combo rankings. The stems are visited twice for this reason: a writer that
    // puts out text as it goes could not add an attribute once a child element has begun.
    void writeChopPoints (StateWriter& out, const Model::ChopPoints& points)
    {
        out.beginSection (chopPointsTree, 2);
        out.attribute (numRealTransients, points.numRealTransients);
        out.attribute (numRealSpaceyPoints, points.numRealSpaceyPoints);
        out.attribute (analysisValid, points.analysisValid);
        out.attribute (mirroredForReverse, points.mirroredForReverse);

        // A stem without a valid ranking leaves no trace here. With only index 2 valid, the
        // section gets "stemNumRealTransients3" and "stemNumRealSpacey3" and nothing for the other
        // stems.
        for (size_t s = 0; s < (size_t) Model::ChopPoints::numStems; ++s)
        {
            if (points.stemRankingValid[s])
            {
                out.attribute (stemNames()[s].numTransients, points.stemNumRealTransients[s]);
                out.attribute (stemNames()[s].numSpacey, points.stemNumRealSpacey[s]);
            }
        }

        for (const auto& point : points.points)
            StateItemTrees::writeChopPoint (out, point);

        StateItemTrees::writeChopRanking (out, transientRanking, points.transientRanking);
        StateItemTrees::writeChopRanking (out, spaceyRanking, points.spaceyRanking);

        // Tests the same flag as the attribute loop above, so a stem's counts and its rankings are
        // either both present or both absent. Keep the two conditions alike.
        for (size_t s = 0; s < (size_t) Model::ChopPoints::numStems; ++s)
        {
            if (points.stemRankingValid[s])
            {
                StateItemTrees::writeChopRanking (out, stemNames()[s].transients, points.stemTransientRankings[s]);
                StateItemTrees::writeChopRanking (out, stemNames()[s].spacey, points.stemSpaceyRankings[s]);
            }
        }

        // Oldest use first: a reader numbers them in the order it finds them.
        std::array<const StemComboRanking*, Model::ChopPoints::numCombos> combos {};
        // Collects pointers to the used entries, those with a mask other than 0, so the sort
        // neither copies rankings nor reorders the caller's table.
        size_t numCombos = 0;

        for (const auto& combo : points.stemCombos)
            if (combo.mask != 0)
                combos[numCombos++] = &combo;

        // Sorts only the filled front of the array: the slots behind it are null and the
        // comparison dereferences both sides. Entries with lastUse 7, 3 and 5 are written as 3, 5,
        // 7, and equal values keep their table order.
        std::stable_sort (combos.begin(), combos.begin() + (std::ptrdiff_t) numCombos,
                          [] (const auto* a, const auto* b) { return a->lastUse < b->lastUse; });

        for (size_t c = 0; c < numCombos; ++c)
            StateItemTrees::writeStemComboRanking (out, *combos[c]);

        out.endElement();
    }

    // Shared by the full track state and the preset's sound sections, which keeps the two in the
    // same form. Each value is loaded on its own, so a change made between two loads shows only in
    // what is read after it.
    void writeSpeedToReverb (StateWriter& out, const TrackRecord& record)
    {
        writeFractionSection (out, speedTree, speedSemitone, record.speed.speedSemitone.load(), 0.0f);
        writeFractionSection (out, pitchTree, pitchSemitone, record.pitch.pitchSemitone.load(), 0.0f);
        writeFractionSection (out, tempoTree, bpmPlusMinus, record.tempo.bpmPlusMinus.load(), 0.0f);

        out.beginSection (reverbTree);
        out.attribute (useReverb, record.reverb.UseReverb.load());
        out.attribute (reverbType, record.reverb.ReverbType.load());
        out.endElement();
    }

    // A section of the first `count` items (count clamped to the table's size), in table order.
    template <typename Items, typename WriteItem>
    void writeListSection (StateWriter& out, const juce::Identifier& type, const Items& items, int count, WriteItem&& writeItem)
    {
        // The section is written even when the list is empty. Without it a reader would take the
        // list as missing and keep the old items instead of clearing them.
        out.beginSection (type);

        // The clamp keeps a wrong count from indexing outside the table: with 20 entries, a count
        // of 25 writes 20 items and a count of -1 writes none.
        for (int i = 0; i < juce::jlimit (0, (int) items.size(), count); ++i)
            writeItem (out, items[(size_t) i]);

        out.endElement();
    }
}

namespace TrackStateTree
{
    // An index out of range yields the nearest track's name instead of an error: -1 gives
    // "TrackState_1" and 12 gives "TrackState_9".
    juce::Identifier getTrackStateTreeName (int track)
    {
        return trackNames()[(size_t) SessionModel::clampTrack (track)];
    }

    void writeSavedChops (StateWriter& out, const Model::SavedChops& saved)
    {
        writeListSection (out, savedChopsTree, saved.chops, saved.count, StateItemTrees::writeSavedChop);
    }

    // Makes the section the root of its own tree, the form TrackStateReader::restoreSavedChops
    // takes.
    juce::ValueTree createSavedChopsTree (const Model::SavedChops& saved)
    {
        return StateValueTreeWriter::build ([&] (StateWriter& out) { writeSavedChops (out, saved); });
    }

    // Opens the track's element, writes its sections between that call and the last endElement,
    // and leaves the writer where it found it, so several tracks can be written one after another
    // into the same parent.
    void writeTrackState (StateWriter& out, const SessionModel& session, int track)
    {
        const auto& record = session.getTrack (track);
        out.beginElement (getTrackStateTreeName (track));
        writeSpeedToReverb (out, record);

        out.beginSection (keyTree);
        out.attribute (originalKey, record.key.originalKey.load());
        out.attribute (isMinor, record.key.isMinor.load());
        out.endElement();

        writeFractionSection (out, originalTempoTree, originalTempo, record.originalTempo.originalTempo.load(), 120.0f);
        out.section (lastImportTree, lastImportPath, record.lastImportPath.get());
        out.section (displayNameTree, displayName, record.displayName.get());
        out.section (reverseTree, isReversed, record.reverse.isReversed.load());
        out.section (stemModeTree, stemMode, record.stemMode.stemMode.load());
        writeChopPoints (out, record.chopPoints.get());
        out.section (chopCountTree, chopCount, record.chopCount.chopCount.load());
        out.section (chopModeTree, chopMode, record.chopMode.chopMode.load());
        out.section (polyphonyTree, isPolyphonic, record.polyphony.isPolyphonic.load());
        out.section (triggerModeTree, mode, record.triggerMode.mode.load());
        out.section (velocityTree, enabled, record.velocityToVolume.enabled.load());
        out.section (autoRoundTree, enabled, record.autoRoundTempo.enabled.load());
        writeSavedChops (out, record.savedChops.get());
        // Bound once so that the items and their count come from the same value.
        const auto& frames = record.chopFrames.get();
        writeListSection (out, chopFramesTree, frames.frames, frames.count, StateItemTrees::writeChopFrame);
        EffectsRackStateTree::writeEffectsRack (out, record.effectsRack.get());
        out.endElement();
    }

    // Opens no element around its sections: they land in whichever element the caller has open.
    // They use the same names and helper as writeTrackState, so a change to a section's form has
    // to be made in both.
    void writeSoundSections (StateWriter& out, const TrackRecord& record)
    {
        writeSpeedToReverb (out, record);
        out.section (reverseTree, isReversed, record.reverse.isReversed.load());
        out.section (chopModeTree, chopMode, record.chopMode.chopMode.load());
    }

    // The lambda captures its arguments by reference, so the session has to stay alive until build
    // returns the finished tree.
    juce::ValueTree createTrackStateTree (const SessionModel& session, int track)
    {
        return StateValueTreeWriter::build ([&] (StateWriter& out) { writeTrackState (out, session, track); });
    }
}
