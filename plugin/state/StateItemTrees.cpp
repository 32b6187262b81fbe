/*
 * Converts single items of the plug-in state, from chop points and automation lanes to stem-cache
 * records, MIDI bindings and drum presets, between their structs and tree elements. Writers emit
 * to a StateWriter as begin, attributes, nested elements and end, so a larger writer can call a
 * smaller one in the middle of its own element. The create functions run those same writers
 * through StateValueTreeWriter to get a ValueTree. Readers go the other way, bound many of the
 * numbers they take, and return an item, refuse it, or fill a record the caller owns.
 */
#include "StateItemTrees.h"

#include "StateTreeValues.h"
#include "StateValueTreeWriter.h"

#include "core/StemTable.h"

#include <algorithm>

using namespace StateTreeValues;

namespace
{
    // These names are the stored format, and the writers and readers below share them. Changing
    // the text of one makes the readers miss that value in states saved earlier, so it falls back
    // to a default or the item is refused.
    const juce::Identifier chopPointType ("ChopPoint");
    const juce::Identifier positionPercent ("positionPercent");
    const juce::Identifier priority ("priority");
    const juce::Identifier originalPositionPercent ("originalPositionPercent");
    const juce::Identifier locked ("locked");
    const juce::Identifier frozen ("frozen");

    const juce::Identifier stemComboRankingType ("StemComboRanking");
    const juce::Identifier transientRankingType ("TransientRanking");
    const juce::Identifier spaceyRankingType ("SpaceyRanking");
    const juce::Identifier mask ("mask");
    const juce::Identifier numRealTransients ("numRealTransients");
    const juce::Identifier numRealSpaceyPoints ("numRealSpaceyPoints");

    const juce::Identifier automationPointType ("AutomationPoint");
    const juce::Identifier positionNormalized ("positionNormalized");
    const juce::Identifier value ("value");
    const juce::Identifier tension ("tension");

    const juce::Identifier savedChopType ("SavedChop");
    const juce::Identifier id ("id");
    const juce::Identifier startPercent ("startPercent");
    const juce::Identifier endPercent ("endPercent");
    const juce::Identifier speedSemitoneOffset ("speedSemitoneOffset");
    const juce::Identifier pitchSemitoneOffset ("pitchSemitoneOffset");
    const juce::Identifier bpmPlusMinusOffset ("bpmPlusMinusOffset");
    const juce::Identifier volumeDbOffset ("volumeDbOffset");
    const juce::Identifier isReversed ("isReversed");
    const juce::Identifier shouldLoop ("shouldLoop");
    const juce::Identifier allowOverlap ("allowOverlap");
    const juce::Identifier holdToSustain ("holdToSustain");
    const juce::Identifier useTailFx ("useTailFx");
    const juce::Identifier snapAutomationPoints ("snapAutomationPoints");
    const juce::Identifier fullRangeAutomation ("fullRangeAutomation");
    const juce::Identifier envelopeAttackSeconds ("envelopeAttackSeconds");
    const juce::Identifier envelopeDecaySeconds ("envelopeDecaySeconds");
    const juce::Identifier envelopeSustainLevel ("envelopeSustainLevel");
    const juce::Identifier envelopeReleaseSeconds ("envelopeReleaseSeconds");
    const juce::Identifier chopFadeInSeconds ("chopFadeInSeconds");
    const juce::Identifier chopFadeOutSeconds ("chopFadeOutSeconds");
    const juce::Identifier playbackMode ("playbackMode");
    const juce::Identifier name ("name");
    const juce::Identifier speedLane ("SpeedLane");
    const juce::Identifier pitchLane ("PitchLane");
    const juce::Identifier tempoLane ("TempoLane");
    const juce::Identifier volumeLane ("VolumeLane");

    const juce::Identifier chopFrameType ("ChopFrame");
    const juce::Identifier spanPercent ("spanPercent");
    const juce::Identifier lengthId ("lengthId");
    const juce::Identifier targetBpm ("targetBpm");

    const juce::Identifier stemCacheTrackType ("StemCacheTrack");
    const juce::Identifier trackIndex ("trackIndex");
    const juce::Identifier stemsSaved ("stemsSaved");
    const juce::Identifier folderPath ("folderPath");
    const juce::Identifier identityKey ("identityKey");
    const juce::Identifier numSamples ("numSamples");
    const juce::Identifier md5 ("md5");
    const juce::Identifier sampleRate ("sampleRate");
    const juce::Identifier peakScale ("peakScale");

    // The record's five descriptors in the order they are written: the source's, then the stems'.
    struct StemFileSlot { juce::Identifier name; StemFileDescriptor StemCacheRecord::* field; };
    // Built once at start-up: slot 0 is the source's, and stem s takes slot s + 1, so stem 0 lands
    // in slot 1. Five slots leave room for four stems; if stemTable grows beyond that, this array
    // has to grow with it or the loop writes past its end.
    const std::array<StemFileSlot, 5> stemFileSlots = []
    {
        std::array<StemFileSlot, 5> slots { { { "OriginalFile", &StemCacheRecord::OriginalFile } } };

        for (size_t s = 0; s < stemTable.size(); ++s)
            slots[s + 1] = { stemTable[s].entryNode, stemTable[s].entry };

        return slots;
    }();

    const juce::Identifier midiBindingType ("MidiBinding");
    const juce::Identifier target ("target");
    const juce::Identifier source ("source");
    const juce::Identifier cc ("cc");
    const juce::Identifier channel ("channel");
    const juce::Identifier flags ("flags");
    // Indexed by MidiMapping::Target, so the order here must follow that enum. The text is what
    // gets stored, which lets saved bindings survive a renumbering of the targets as long as this
    // array is reordered to match.
    const char* const bindingTargets[MidiMapping::numTargets] = { "speedSemitone", "pitchSemitone", "tempoAdjustment" };

    const juce::Identifier drumPresetEntryType ("DrumPresetEntry");
    const juce::Identifier kind ("kind");
    const juce::Identifier genreIndex ("genreIndex");
    // A drum row is split into two bars of this many steps, so numDrumSteps has to be at least 32
    // for the bar loops to stay inside a row.
    constexpr int stepsPerBar = 16;

    // "row0", "bar2Row0", "row1", ...: each row's first bar, then its second.
    struct DrumRowNames
    {
        std::array<juce::Identifier, numDrumRows> firstBar, secondBar;

        DrumRowNames()
        {
            for (int r = 0; r < numDrumRows; ++r)
            {
                firstBar[(size_t) r] = juce::Identifier ("row" + juce::String (r));
                secondBar[(size_t) r] = juce::Identifier ("bar2Row" + juce::String (r));
            }
        }
    };

    const DrumRowNames& drumRowNames()
    {
        static const DrumRowNames names;
        return names;
    }

    // Ties a lane's element name to its member in SavedChop, so that the writer and the reader
    // loop over the same four lanes. The two ranges are half-widths for the lane's values, chosen
    // by fullRangeAutomation: speed allows -12 to 12 normally and -24 to 24 in full range.
    struct LaneSlot { const juce::Identifier& name; AutomationLane SavedChop::* lane; float normalRange; float fullRange; };

    // Ranges are symmetric except the volume lane's, which the reader handles on its own.
    const LaneSlot laneSlots[] = { { speedLane, &SavedChop::speedLane, 12.0f, 24.0f },
                                   { pitchLane, &SavedChop::pitchLane, 12.0f, 24.0f },
                                   { tempoLane, &SavedChop::tempoLane, 60.0f, 120.0f },
                                   { volumeLane, &SavedChop::volumeLane, 0.0f, 0.0f } };

    float readFloat (const juce::ValueTree& tree, const juce::Identifier& attribute, float fallback)
    {
        if (const auto number = readFinite (tree, attribute))
            return (float) *number;

        return fallback;
    }

    float readClampedFloat (const juce::ValueTree& tree, const juce::Identifier& attribute, float fallback, float low, float high)
    {
        return (float) readClamped (tree, attribute, fallback, low, high);
    }

    // A fade of -1 falls back to the session's; any negative value means that.
    float readChopFade (const juce::ValueTree& tree, const juce::Identifier& attribute, float fallback)
    {
        // For example, -0.2 is read as -1, 0.2 stays as it is, and 3 is cut to 0.5.
        if (const auto seconds = readFinite (tree, attribute))
            return *seconds < 0.0 ? -1.0f : (float) juce::jmin (*seconds, 0.5);

        return fallback;
    }
}

namespace StateItemTrees
{
    //==============================================================================
    void writeChopPoint (StateWriter& out, const ChopPoint& point)
    {
        out.beginElement (chopPointType);
        out.fraction (positionPercent, point.positionPercent, 0.0);
        out.attribute (priority, point.priority);
        out.fraction (originalPositionPercent, point.originalPositionPercent, 0.0);
        out.attribute (locked, point.locked);
        out.attribute (frozen, point.frozen);
        out.endElement();
    }

    // Every entry of the list is written, in order, because readStemComboRanking accepts a ranking
    // only when it finds 64 points.
    void writeChopRanking (StateWriter& out, const juce::Identifier& rankingName, const ChopPointList& ranking)
    {
        out.beginElement (rankingName);

        for (const auto& point : ranking)
            writeChopPoint (out, point);

        out.endElement();
    }

    void writeStemComboRanking (StateWriter& out, const StemComboRanking& combo)
    {
        out.beginElement (stemComboRankingType);
        out.attribute (mask, combo.mask);
        out.attribute (numRealTransients, combo.numRealTransients);
        out.attribute (numRealSpaceyPoints, combo.numRealSpaceyPoints);
        writeChopRanking (out, transientRankingType, combo.transientRanking);
        writeChopRanking (out, spaceyRankingType, combo.spaceyRanking);
        out.endElement();
    }

    void writeAutomationLane (StateWriter& out, const juce::Identifier& laneName, const AutomationLane& lane)
    {
        out.beginElement (laneName);
        // The count is limited to the array's capacity, so the loop cannot read past the points. A
        // negative count writes an empty element, which readAutomationLane turns into a default
        // lane.
        const auto count = juce::jlimit (0, AutomationLane::capacity, lane.count);

        for (int i = 0; i < count; ++i)
        {
            const auto& point = lane.points[(size_t) i];
            out.beginElement (automationPointType);
            out.fraction (positionNormalized, point.positionNormalized, 0.0);
            out.fraction (value, point.value, 0.0);
            out.fraction (tension, point.tension, 0.0);
            out.endElement();
        }

        out.endElement();
    }

    juce::ValueTree createAutomationLaneTree (const juce::Identifier& laneName, const AutomationLane& lane)
    {
        return StateValueTreeWriter::build ([&] (StateWriter& out) { writeAutomationLane (out, laneName, lane); });
    }

    void writeSavedChop (StateWriter& out, const SavedChop& chop)
    {
        const SavedChop defaults;
        out.beginElement (savedChopType);
        out.attribute (id, chop.id);
        out.fraction (startPercent, chop.startPercent, defaults.startPercent);
        out.fraction (endPercent, chop.endPercent, defaults.endPercent);
        out.fraction (speedSemitoneOffset, chop.speedSemitoneOffset, defaults.speedSemitoneOffset);
        out.fraction (pitchSemitoneOffset, chop.pitchSemitoneOffset, defaults.pitchSemitoneOffset);
        out.fraction (bpmPlusMinusOffset, chop.bpmPlusMinusOffset, defaults.bpmPlusMinusOffset);
        out.fraction (volumeDbOffset, chop.volumeDbOffset, defaults.volumeDbOffset);
        out.attribute (isReversed, chop.isReversed);
        out.attribute (shouldLoop, chop.shouldLoop);
        out.attribute (allowOverlap, chop.allowOverlap);
        out.attribute (holdToSustain, chop.holdToSustain);
        out.attribute (useTailFx, chop.useTailFx);
        out.attribute (snapAutomationPoints, chop.snapAutomationPoints);
        out.attribute (fullRangeAutomation, chop.fullRangeAutomation);
        out.fraction (envelopeAttackSeconds, chop.envelopeAttackSeconds, defaults.envelopeAttackSeconds);
        out.fraction (envelopeDecaySeconds, chop.envelopeDecaySeconds, defaults.envelopeDecaySeconds);
        out.fraction (envelopeSustainLevel, chop.envelopeSustainLevel, defaults.envelopeSustainLevel);
        out.fraction (envelopeReleaseSeconds, chop.envelopeReleaseSeconds, defaults.envelopeReleaseSeconds);
        out.fraction (chopFadeInSeconds, chop.chopFadeInSeconds, defaults.chopFadeInSeconds);
        out.fraction (chopFadeOutSeconds, chop.chopFadeOutSeconds, defaults.chopFadeOutSeconds);
        out.attribute (playbackMode, chop.playbackMode);
        // The buffer may be full without a terminator; never read past it.
        out.attribute (name, juce::String::fromUTF8 (chop.name, (int) strnlen (chop.name, sizeof (chop.name))));

        // Lanes still at their default are left out. On reading, a missing lane element leaves the
        // new chop's lane as constructed, so nothing is lost.
        for (const auto& slot : laneSlots)
            if (const auto& lane = chop.*(slot.lane); ! lane.isDefault())
                writeAutomationLane (out, slot.name, lane);

        out.endElement();
    }

    juce::ValueTree createSavedChopTree (const SavedChop& chop)
    {
        return StateValueTreeWriter::build ([&] (StateWriter& out) { writeSavedChop (out, chop); });
    }

    void writeChopFrame (StateWriter& out, const ChopFrame& frame)
    {
        const ChopFrame defaults;
        out.beginElement (chopFrameType);
        out.fraction (startPercent, frame.startPercent, defaults.startPercent);
        out.fraction (spanPercent, frame.spanPercent, defaults.spanPercent);
        out.attribute (lengthId, frame.lengthId);
        out.fraction (targetBpm, frame.targetBpm, defaults.targetBpm);
        out.endElement();
    }

    void writeStemFile (StateWriter& out, const juce::Identifier& descriptorName, const StemFileDescriptor& file)
    {
        const StemFileDescriptor defaults;
        out.beginElement (descriptorName);
        out.attribute (numSamples, file.numSamples);
        out.attribute (md5, file.md5);
        out.fraction (sampleRate, file.sampleRate, defaults.sampleRate);
        out.fraction (peakScale, file.peakScale, defaults.peakScale);
        out.endElement();
    }

    // The track number is stored with the record, so the reader places it by index and the order
    // of the elements does not matter. All five descriptors are written, even those that hold only
    // default values.
    void writeStemCacheTrack (StateWriter& out, int track, const StemCacheRecord& record)
    {
        out.beginElement (stemCacheTrackType);
        out.attribute (trackIndex, track);
        out.attribute (stemsSaved, record.stemsSaved);
        out.attribute (folderPath, record.folderPath);
        out.attribute (identityKey, record.identityKey);

        for (const auto& slot : stemFileSlots)
            writeStemFile (out, slot.name, record.*(slot.field));

        out.endElement();
    }

    void writeMidiBinding (StateWriter& out, MidiMapping::Target slot, const MidiBinding& binding)
    {
        out.beginElement (midiBindingType);
        // The enum value is forced into the table's range before indexing, so an out-of-range
        // target is written under the nearest valid name and never reads past the array.
        out.attribute (target, juce::String (bindingTargets[juce::jlimit (0, MidiMapping::numTargets - 1, (int) slot)]));
        out.attribute (source, binding.source);
        out.attribute (cc, binding.cc);
        out.attribute (channel, binding.channel);
        out.attribute (flags, binding.flags);
        out.endElement();
    }

    void writeDrumPresetEntry (StateWriter& out, const DrumPresetEntry& entry)
    {
        out.beginElement (drumPresetEntryType);
        out.attribute (kind, entry.kind);
        out.attribute (genreIndex, entry.genreIndex);
        out.attribute (name, entry.name);

        // Packs one bar into an integer, with bit i standing for step firstStep + i. Hits on steps
        // 0, 4, 8 and 12 give 1 + 16 + 256 + 4096 = 4369; in the second bar the same beats are
        // steps 16, 20, 24 and 28 and give the same number.
        const auto barMask = [] (const std::array<bool, numDrumSteps>& row, int firstStep)
        {
            int bits = 0;

            for (int i = 0; i < stepsPerBar; ++i)
                if (row[(size_t) (firstStep + i)])
                    bits |= 1 << i;

            return bits;
        };

        for (int r = 0; r < numDrumRows; ++r)
        {
            const auto& row = entry.steps[(size_t) r];
            out.attribute (drumRowNames().firstBar[(size_t) r], barMask (row, 0));
            out.attribute (drumRowNames().secondBar[(size_t) r], barMask (row, stepsPerBar));
        }

        out.endElement();
    }

    juce::ValueTree createDrumPresetEntryTree (const DrumPresetEntry& entry)
    {
        return StateValueTreeWriter::build ([&] (StateWriter& out) { writeDrumPresetEntry (out, entry); });
    }

    //==============================================================================
    std::optional<ChopPoint> readChopPoint (const juce::ValueTree& tree)
    {
        if (! tree.hasProperty (positionPercent) || ! tree.hasProperty (priority))
            return std::nullopt;

        ChopPoint point;
        point.positionPercent = readClamped (tree, positionPercent, 0.0, 0.0, 100.0);
        point.priority = readInt (tree, priority, 0);
        // Without a stored original position the current one, already limited, is used. With 42.5
        // as positionPercent and no original, both become 42.5.
        point.originalPositionPercent = tree.hasProperty (originalPositionPercent)
                                          ? readClamped (tree, originalPositionPercent, 0.0, 0.0, 100.0)
                                          : point.positionPercent;
        point.locked = readBool (tree, locked, false);
        point.frozen = readBool (tree, frozen, false);
        return point;
    }

    // Fills the list from the front and returns how many points were accepted. Other element types
    // and refused points are skipped without using up a slot, so 64 children with two bad ones
    // give 62; entries past the count keep what the list held.
    int readChopRanking (const juce::ValueTree& rankingElement, ChopPointList& ranking)
    {
        size_t count = 0;

        for (const auto& child : rankingElement)
        {
            if (count == ranking.size())
                break;

            if (child.hasType (chopPointType))
                if (const auto point = readChopPoint (child))
                    ranking[count++] = *point;
        }

        return (int) count;
    }

    std::optional<StemComboRanking> readStemComboRanking (const juce::ValueTree& tree)
    {
        if (! tree.hasProperty (mask))
            return std::nullopt;

        const auto stems = readInt (tree, mask, 0);
        const auto count = countStemsInMask (stems);

        // Only combinations of two or three stems are kept. A single stem or a set of four is
        // refused, as is a mask that is negative or above allStemsMask.
        if (stems < 0 || stems > allStemsMask || count < 2 || count > 3)
            return std::nullopt;

        StemComboRanking combo;
        combo.mask = stems;
        combo.numRealTransients = juce::jlimit (0, 64, readInt (tree, numRealTransients, 0));
        combo.numRealSpaceyPoints = juce::jlimit (0, 64, readInt (tree, numRealSpaceyPoints, 0));

        // Both rankings must be complete. A missing element reads as no points and fails the same
        // way as a short one, and the half-filled combo is dropped because it is local.
        if (readChopRanking (tree.getChildWithName (transientRankingType), combo.transientRanking) != 64
            || readChopRanking (tree.getChildWithName (spaceyRankingType), combo.spaceyRanking) != 64)
            return std::nullopt;

        return combo;
    }

    // Builds a lane that runs from 0 to 100 in rising order, whatever order the points were stored
    // in. The arguments lowest and highest limit only the value; positions are held to 0 to 100
    // and tension to -1 to 1. Fewer than two usable points cannot span a chop, so they give a
    // default lane.
    AutomationLane readAutomationLane (const juce::ValueTree& laneElement, float lowest, float highest)
    {
        AutomationLane lane;
        lane.count = 0;

        for (const auto& child : laneElement)
        {
            if (lane.count == AutomationLane::capacity)
                break;

            // Checked before the count is raised, so a skipped point leaves no gap. Tension is
            // optional and reads as 0.
            if (! child.hasType (automationPointType) || ! child.hasProperty (positionNormalized) || ! child.hasProperty (value))
                continue;

            auto& point = lane.points[(size_t) lane.count++];
            point.positionNormalized = readClampedFloat (child, positionNormalized, 0.0f, 0.0f, 100.0f);
            point.value = readClampedFloat (child, value, 0.0f, lowest, highest);
            point.tension = readClampedFloat (child, tension, 0.0f, -1.0f, 1.0f);
        }

        if (lane.count < 2)
            return {};

        // Stable, so points that share a position keep their stored order. Only the first count
        // entries are sorted, since the rest hold no stored points.
        std::stable_sort (lane.points.begin(), lane.points.begin() + lane.count,
                          [] (const AutomationPoint& a, const AutomationPoint& b) { return a.positionNormalized < b.positionNormalized; });

        // A lane spans the whole chop.
        lane.points.front().positionNormalized = 0.0f;
        // The outermost points are moved and no new ones are added: stored positions 80, 20 and 50
        // are sorted to 20, 50 and 80 and end as 0, 50 and 100.
        lane.points[(size_t) lane.count - 1].positionNormalized = 100.0f;

        for (auto i = (size_t) lane.count; i < lane.points.size(); ++i)
            lane.points[i] = {};

        return lane;
    }

    std::optional<SavedChop> readSavedChop (const juce::ValueTree& tree)
    {
        if (! tree.hasProperty (startPercent) || ! tree.hasProperty (endPercent))
            return std::nullopt;

        // An item without a playback mode predates the editor's choice of it and plays as mode 1.
        SavedChop chop;
        chop.id = readInt (tree, id, -1);
        chop.playbackMode = 1;
        chop.startPercent = readClamped (tree, startPercent, 0.0, 0.0, 100.0);
        chop.endPercent = readClamped (tree, endPercent, 0.0, 0.0, 100.0);

        // A reversed pair is put in order and not refused: 70 and 30 become 30 and 70, so later
        // code can rely on the start not being above the end. Equal values are allowed.
        if (chop.startPercent > chop.endPercent)
            std::swap (chop.startPercent, chop.endPercent);

        // From here on each fallback is the value the new chop already holds, so an attribute
        // absent from the stored state leaves that value in place.
        chop.speedSemitoneOffset = readClampedFloat (tree, speedSemitoneOffset, chop.speedSemitoneOffset, -24.0f, 24.0f);
        chop.pitchSemitoneOffset = readClampedFloat (tree, pitchSemitoneOffset, chop.pitchSemitoneOffset, -24.0f, 24.0f);
        chop.bpmPlusMinusOffset = readClampedFloat (tree, bpmPlusMinusOffset, chop.bpmPlusMinusOffset, -120.0f, 120.0f);
        chop.volumeDbOffset = readClampedFloat (tree, volumeDbOffset, chop.volumeDbOffset, -24.0f, 12.0f);
        chop.isReversed = readBool (tree, isReversed, chop.isReversed);
        chop.shouldLoop = readBool (tree, shouldLoop, chop.shouldLoop);
        chop.allowOverlap = readBool (tree, allowOverlap, chop.allowOverlap);
        chop.holdToSustain = readBool (tree, holdToSustain, chop.holdToSustain);
        chop.useTailFx = readBool (tree, useTailFx, chop.useTailFx);
        chop.snapAutomationPoints = readBool (tree, snapAutomationPoints, chop.snapAutomationPoints);
        // Has to be read before the lanes, whose value ranges depend on it.
        chop.fullRangeAutomation = readBool (tree, fullRangeAutomation, chop.fullRangeAutomation);
        chop.envelopeAttackSeconds = readClampedFloat (tree, envelopeAttackSeconds, chop.envelopeAttackSeconds, 0.0f, 5.0f);
        chop.envelopeDecaySeconds = readClampedFloat (tree, envelopeDecaySeconds, chop.envelopeDecaySeconds, 0.0f, 5.0f);
        chop.envelopeSustainLevel = readClampedFloat (tree, envelopeSustainLevel, chop.envelopeSustainLevel, 0.0f, 1.0f);
        chop.envelopeReleaseSeconds = readClampedFloat (tree, envelopeReleaseSeconds, chop.envelopeReleaseSeconds, 0.0f, 5.0f);
        chop.chopFadeInSeconds = readChopFade (tree, chopFadeInSeconds, chop.chopFadeInSeconds);
        chop.chopFadeOutSeconds = readChopFade (tree, chopFadeOutSeconds, chop.chopFadeOutSeconds);
        // The fallback is the 1 set above, not the struct's own default; stored values are limited
        // to 0 to 2.
        chop.playbackMode = juce::jlimit (0, 2, readInt (tree, playbackMode, chop.playbackMode));

        // The raw pointer belongs to a temporary string that is gone after the statement, so
        // setName has to take what it needs during the call.
        if (tree.hasProperty (name))
            chop.setName (tree.getProperty (name).toString().toRawUTF8());

        for (const auto& slot : laneSlots)
        {
            const auto laneElement = tree.getChildWithName (slot.name);

            if (! laneElement.isValid())
                continue;

            // The volume lane is picked out by its member pointer because its range is not
            // symmetric: -12 to 6 normally and -24 to 12 in full range. The tempo lane, by
            // contrast, takes its 60 from the table and gets -60 to 60.
            const auto isVolume = slot.lane == &SavedChop::volumeLane;
            const auto full = chop.fullRangeAutomation;
            const auto lowest = isVolume ? (full ? -24.0f : -12.0f) : -(full ? slot.fullRange : slot.normalRange);
            const auto highest = isVolume ? (full ? 12.0f : 6.0f) : (full ? slot.fullRange : slot.normalRange);
            chop.*(slot.lane) = readAutomationLane (laneElement, lowest, highest);
        }

        return chop;
    }

    std::optional<ChopFrame> readChopFrame (const juce::ValueTree& tree)
    {
        const auto span = readFinite (tree, spanPercent);

        // The span must be present, finite and above zero, and has_value is tested before it is
        // read. A frame also needs a start attribute, although one that is not finite is then read
        // as 0.
        if (! tree.hasProperty (startPercent) || ! span.has_value() || *span <= 0.0)
            return std::nullopt;

        ChopFrame frame;
        frame.spanPercent = juce::jmin (100.0, *span);
        // The span is settled first because it limits the start: a span of 30 leaves starts of 0
        // to 70, so a stored 90 becomes 70 and the frame ends at 100. A span of 150 is cut to 100
        // and forces the start to 0.
        frame.startPercent = juce::jlimit (0.0, 100.0 - frame.spanPercent, readFinite (tree, startPercent).value_or (0.0));
        frame.lengthId = readInt (tree, lengthId, frame.lengthId);
        frame.targetBpm = readFloat (tree, targetBpm, frame.targetBpm);
        return frame;
    }

    // Updates the descriptor in place; an attribute that is absent leaves its field as it was.
    void readStemFile (const juce::ValueTree& tree, StemFileDescriptor& file)
    {
        // Converted straight to 64 bits and not through readInt, so a count above 2147483647 is
        // not cut; a negative one becomes 0.
        if (const auto* samples = tree.getPropertyPointer (numSamples))
            file.numSamples = juce::jmax ((juce::int64) 0, static_cast<juce::int64> (*samples));

        if (tree.hasProperty (md5))
            file.md5 = tree.getProperty (md5).toString();

        // A rate of 0 is let through as it is, and any other finite rate is brought into 8000 to
        // 384000, so 4000 becomes 8000. Limiting 0 as well would turn it into 8000.
        if (const auto rate = readFinite (tree, sampleRate))
            file.sampleRate = *rate == 0.0 ? 0.0 : juce::jlimit (8000.0, 384000.0, *rate);

        if (tree.hasProperty (peakScale))
        {
            const auto scale = readFloat (tree, peakScale, 1.0f);
            file.peakScale = isWrittenStemScale (scale) ? scale : 1.0f;
        }
    }

    // Merges one element into the table at its trackIndex. A missing index reads as -1 and is
    // refused like one past the end, before anything is changed. Absent attributes and descriptors
    // leave the record's earlier content, so a caller that wants only stored values has to pass a
    // fresh table.
    bool readStemCacheTrack (const juce::ValueTree& tree, StemCacheTable& table)
    {
        const auto track = readInt (tree, trackIndex, -1);

        if (track < 0 || track >= (int) table.size())
            return false;

        auto& record = table[(size_t) track];
        record.stemsSaved = readBool (tree, stemsSaved, record.stemsSaved);

        if (tree.hasProperty (folderPath))
            record.folderPath = tree.getProperty (folderPath).toString();

        if (tree.hasProperty (identityKey))
            record.identityKey = tree.getProperty (identityKey).toString();

        for (const auto& slot : stemFileSlots)
            if (const auto file = tree.getChildWithName (slot.name); file.isValid())
                readStemFile (file, record.*(slot.field));

        return true;
    }

    // Finds the slot by the stored target name and fills only that binding. It returns false with
    // the mapping unchanged when the source is missing or the name matches no target.
    bool readMidiBinding (const juce::ValueTree& tree, MidiMapping& mapping)
    {
        const auto targetName = tree.getProperty (target).toString();

        if (! tree.hasProperty (source))
            return false;

        for (int slot = 0; slot < MidiMapping::numTargets; ++slot)
        {
            if (targetName != bindingTargets[slot])
                continue;

            // Absent numbers take the values of a default binding, not those the mapping held
            // before, so the slot is replaced as a whole.
            const MidiBinding defaults;
            auto& binding = mapping.bindings[(size_t) slot];
            binding.source = juce::jlimit ((int) MidiBinding::unbound, (int) MidiBinding::pitchBend, readInt (tree, source, defaults.source));
            binding.cc = juce::jlimit (-1, 127, readInt (tree, cc, defaults.cc));
            binding.channel = juce::jlimit (0, 16, readInt (tree, channel, defaults.channel));
            binding.flags = readInt (tree, flags, defaults.flags);
            return true;
        }

        return false;
    }

    // Nothing is required here, so an entry is always returned: an absent row reads as 0, a bar
    // with no hits, and an absent kind as a built-in genre.
    DrumPresetEntry readDrumPresetEntry (const juce::ValueTree& tree)
    {
        DrumPresetEntry entry;
        entry.kind = juce::jlimit ((int) DrumPresetEntry::builtInGenre, (int) DrumPresetEntry::emptyCustom,
                                   readInt (tree, kind, DrumPresetEntry::builtInGenre));
        // The last genre is the empty custom pattern, which only a kind-2 entry stands for.
        entry.genreIndex = juce::jlimit (-1, numDrumGenres - 2, readInt (tree, genreIndex, 0));
        entry.name = tree.getProperty (name).toString();

        // The inverse of barMask in writeDrumPresetEntry: bit i goes to step firstStep + i. For
        // 17, bits 0 and 4 are set, so the first bar gets steps 0 and 4, or the second bar steps
        // 16 and 20, and the bar's other steps become false. Bits above 15 are ignored.
        const auto setBar = [] (std::array<bool, numDrumSteps>& row, int firstStep, int bits)
        {
            for (int i = 0; i < stepsPerBar; ++i)
                row[(size_t) (firstStep + i)] = ((bits >> i) & 1) != 0;
        };

        for (int r = 0; r < numDrumRows; ++r)
        {
            auto& row = entry.steps[(size_t) r];
            setBar (row, 0, readInt (tree, drumRowNames().firstBar[(size_t) r], 0));
            setBar (row, stepsPerBar, readInt (tree, drumRowNames().secondBar[(size_t) r], 0));
        }

        return entry;
    }
}
