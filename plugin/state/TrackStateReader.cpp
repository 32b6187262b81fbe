/*
 * Restores one track's record from its element in the saved state. restoreTrackState walks the
 * sections in a fixed order, reads each through StateSection or the item readers, and stores the
 * result in the track before it moves on. Chop points, frames and saved chops are first collected
 * in local values, repaired or bounded there, and then stored whole. Unusable items are skipped
 * without leaving gaps, so the arrays fill from slot 0.
 */
#include "TrackStateReader.h"

#include "EffectsRackStateTree.h"
#include "StateItemTrees.h"
#include "StateSection.h"
#include "StateTreeValues.h"

#include "core/StemSelectionCode.h"
#include "core/TrackRecord.h"

#include <cstring>

using namespace StateTreeValues;

namespace
{
    const juce::Identifier versionName ("version");
    const juce::Identifier chopPointType ("ChopPoint");
    const juce::Identifier savedChopType ("SavedChop");
    const juce::Identifier chopFrameType ("ChopFrame");
    const juce::Identifier stemComboType ("StemComboRanking");

    // The fallback passes through the clamp as well, and so does any integer the state holds,
    // however far out of range.
    int readInteger (const StateSection& section, const char* attribute, int fallback, int low, int high)
    {
        return juce::jlimit (low, high, section.integer (attribute, fallback));
    }

    // Builds the points from defaults and overwrites what a versioned section supplies. The
    // track's reverse flag only stands in where the section does not say whether its points are
    // mirrored.
    Model::ChopPoints readChopPoints (const StateSection& section, bool trackIsReversed)
    {
        Model::ChopPoints points;
        const auto& tree = section.tree;

        if (section.versioned())
        {
            points.numRealTransients = juce::jlimit (0, 64, readInt (tree, "numRealTransients", 0));
            points.numRealSpaceyPoints = juce::jlimit (0, 64, readInt (tree, "numRealSpaceyPoints", 0));
            points.analysisValid = readBool (tree, "analysisValid", false);
            points.mirroredForReverse = readBool (tree, "mirroredForReverse", trackIsReversed);

            // The working points are the section's own "ChopPoint" children.
            size_t count = 0;

            // The count moves only for an accepted point, so a refused child leaves no hole and
            // later ones close up.
            for (const auto& child : tree)
                if (count < points.points.size() && child.hasType (chopPointType))
                    if (const auto point = StateItemTrees::readChopPoint (child))
                        points.points[count++] = *point;

            // A short list has default points in its tail, so the analysis cannot count as valid
            // whatever the attribute said.
            if (count < points.points.size())
                points.analysisValid = false;

            // A partial ranking is replaced whole, not topped up: with 63 accepted points, those
            // 63 slots are overwritten too, so the ranking never mixes read and default points.
            if (StateItemTrees::readChopRanking (tree.getChildWithName ("TransientRanking"), points.transientRanking) != 64)
                points.transientRanking = points.points;

            if (StateItemTrees::readChopRanking (tree.getChildWithName ("SpaceyRanking"), points.spaceyRanking) != 64)
                points.spaceyRanking = points.points;

            for (size_t s = 0; s < (size_t) Model::ChopPoints::numStems; ++s)
            {
                // Attribute and element names count stems from 1, the arrays from 0: index 0 reads
                // "StemTransientRanking1".
                const auto stem = juce::String ((int) s + 1);
                const auto transients = StateItemTrees::readChopRanking (tree.getChildWithName ("StemTransientRanking" + stem),
                                                                         points.stemTransientRankings[s]);
                const auto spacey = StateItemTrees::readChopRanking (tree.getChildWithName ("StemSpaceyRanking" + stem),
                                                                     points.stemSpaceyRankings[s]);
                // Stem rankings get no substitute. A short one may stay partly filled, and this
                // flag marks it as not usable; both rankings of the stem must be complete.
                points.stemRankingValid[s] = transients == 64 && spacey == 64;
                points.stemNumRealTransients[s] = juce::jlimit (0, 64, readInt (tree, "stemNumRealTransients" + stem, 0));
                points.stemNumRealSpacey[s] = juce::jlimit (0, 64, readInt (tree, "stemNumRealSpacey" + stem, 0));
            }

            // The combinations come in their order of use: they are stamped 1, 2, ... as read.
            size_t slot = 0;

            for (const auto& child : tree)
            {
                if (slot == points.stemCombos.size())
                    break;

                if (! child.hasType (stemComboType))
                    continue;

                if (auto combo = StateItemTrees::readStemComboRanking (child))
                {
                    // Stamps follow accepted combinations, not children: if the second of three is
                    // refused, the others get 1 and 2.
                    combo->lastUse = (unsigned int) (slot + 1);
                    points.stemCombos[slot++] = *combo;
                }
            }

            // The highest stamp given out, or 0 when no combination was accepted.
            points.comboStamp = (int) slot;

            // A state from before the third stem's rankings were kept right: they are analysed again.
            if (readInt (tree, versionName, 0) < 2)
            {
                points.stemRankingValid[2] = false;
                points.stemNumRealTransients[2] = 0;
                points.stemNumRealSpacey[2] = 0;
            }
        }
        else
        {
            // Without a version nothing else is read: the points stay at their defaults and are
            // taken to match the track's direction.
            points.mirroredForReverse = trackIsReversed;
        }

        // A frozen point belongs to a playing voice of the session that saved it; none plays here.
        const auto thaw = [] (ChopPointList& list) { for (auto& point : list) point.frozen = false; };
        // Each ranking holds its own copies of the points, so the flag must be cleared in every
        // list, including those just copied from the working points.
        thaw (points.points);
        thaw (points.transientRanking);
        thaw (points.spaceyRanking);

        for (size_t s = 0; s < (size_t) Model::ChopPoints::numStems; ++s)
        {
            thaw (points.stemTransientRankings[s]);
            thaw (points.stemSpaceyRankings[s]);
        }

        for (auto& combo : points.stemCombos)
        {
            thaw (combo.transientRanking);
            thaw (combo.spaceyRanking);
        }

        return points;
    }

    // Without a version the result is the default set of frames, which the caller then stores over
    // the track's current ones.
    Model::ChopFrames readChopFrames (const StateSection& section)
    {
        Model::ChopFrames frames;

        if (! section.versioned())
            return frames;

        for (const auto& child : section.tree)
        {
            // Only accepted frames count towards the capacity, so refused children do not use up
            // room for later ones.
            if (frames.count == Model::ChopFrames::capacity)
                break;

            if (child.hasType (chopFrameType))
                if (const auto frame = StateItemTrees::readChopFrame (child))
                    frames.frames[(size_t) frames.count++] = *frame;
        }

        return frames;
    }

    // The comparison is exact, so "chop 1" does not take "Chop 1", and it is bounded by the size
    // of the name field.
    bool nameTaken (const Model::SavedChops& pool, const char* name)
    {
        for (int i = 0; i < pool.count; ++i)
            if (std::strncmp (pool.chops[(size_t) i].name, name, SavedChop::nameCapacity) == 0)
                return true;

        return false;
    }

    // Gives each chop in the pool a unique id within range, then a name to each that has none.
    // Valid ids and existing names stay as they are, and two chops may still share a name that was
    // saved that way.
    void repairIdsAndNames (Model::SavedChops& pool)
    {
        const auto idTaken = [&pool] (int id, int except)
        {
            for (int i = 0; i < pool.count; ++i)
                if (i != except && pool.chops[(size_t) i].id == id)
                    return true;

            return false;
        };

        for (int i = 0; i < pool.count; ++i)
        {
            auto& chop = pool.chops[(size_t) i];
            auto bad = chop.id < 0 || chop.id >= Model::SavedChops::capacity;

            // Only earlier chops are compared, so the first holder of an id keeps it and the later
            // duplicate moves.
            for (int earlier = 0; earlier < i && ! bad; ++earlier)
                bad = pool.chops[(size_t) earlier].id == chop.id;

            if (! bad)
                continue;

            // The search looks at the whole pool, later chops included: ids 0, 0, 1 become 0, 2,
            // 1, so the third keeps its own. A free id exists, because the other chops hold at
            // most capacity - 1 of them.
            for (int id = 0; id < Model::SavedChops::capacity; ++id)
                if (! idTaken (id, i))
                {
                    chop.id = id;
                    break;
                }
        }

        for (int i = 0; i < pool.count; ++i)
        {
            auto& chop = pool.chops[(size_t) i];

            if (chop.name[0] != 0)
                continue;

            // At most count - 1 other chops have names, so a free number turns up within this
            // range. Each name is set at once and seen by the next search: "Chop 1" and two empty
            // names become "Chop 1", "Chop 2" and "Chop 3".
            for (int n = 1; n <= pool.count + 1; ++n)
            {
                const auto candidate = "Chop " + juce::String (n);

                if (! nameTaken (pool, candidate.toRawUTF8()))
                {
                    chop.setName (candidate.toRawUTF8());
                    break;
                }
            }
        }
    }
}

namespace TrackStateReader
{
    // Nothing means that the tree is not a versioned saved-chops section; a proper section without
    // usable chops gives an empty pool, so callers can tell the two apart.
    std::optional<Model::SavedChops> restoreSavedChops (const juce::ValueTree& section)
    {
        if (! section.hasType ("SavedChopsTree") || ! section.hasProperty (versionName))
            return std::nullopt;

        Model::SavedChops pool;

        for (const auto& child : section)
        {
            if (pool.count == Model::SavedChops::capacity)
                break;

            if (child.hasType (savedChopType))
                if (const auto chop = StateItemTrees::readSavedChop (child))
                    pool.chops[(size_t) pool.count++] = *chop;
        }

        // The repair waits until the pool is full, since a free id can only be chosen once all the
        // others are known.
        repairIdsAndNames (pool);
        return pool;
    }

    // Changes the track in place, so a section absent from the element leaves what the track held
    // before, while one without a version resets its values to the defaults given here.
    void restoreTrackState (TrackRecord& track, const juce::ValueTree& element)
    {
        // Each section is stored as soon as it is read, in this order: the chop points take the
        // track's reverse flag as the reverse section has just left it.
        if (const auto s = StateSection (element, "SpeedTree"); s.present())
            track.speed.speedSemitone = s.number ("speedSemitone", 0.0f, -24.0f, 24.0f);

        if (const auto s = StateSection (element, "PitchTree"); s.present())
            track.pitch.pitchSemitone = s.number ("pitchSemitone", 0.0f, -24.0f, 24.0f);

        if (const auto s = StateSection (element, "TempoTree"); s.present())
            track.tempo.bpmPlusMinus = s.number ("bpmPlusMinus", 0.0f, -120.0f, 120.0f);

        if (const auto s = StateSection (element, "ReverbTree"); s.present())
        {
            // The type counts only beside the switch: a section with "ReverbType" but no
            // "UseReverb" gives reverb off and type 1.
            const auto hasSwitch = s.versioned() && s.tree.hasProperty ("UseReverb");
            track.reverb.UseReverb = hasSwitch && readBool (s.tree, "UseReverb", false);
            track.reverb.ReverbType = hasSwitch ? readInt (s.tree, "ReverbType", 1) : 1;
        }

        if (const auto s = StateSection (element, "KeyTree"); s.present())
        {
            track.key.originalKey = readInteger (s, "originalKey", 0, 0, 11);
            track.key.isMinor = s.flag ("isMinor", false);
        }

        // The lower bound keeps the tempo above zero: a saved 0 becomes 0.001, while a text that
        // is not a number gives 120.
        if (const auto s = StateSection (element, "OriginalTempoTree"); s.present())
            track.originalTempo.originalTempo = s.number ("originalTempo", 120.0f, 0.001f, 9000.0f);

        // A section without a version or without the attribute clears the path instead of keeping
        // the old one.
        if (const auto s = StateSection (element, "LastImportTree"); s.present())
            track.lastImportPath.set (s.text ("lastImportPath"));

        if (const auto s = StateSection (element, "TrackDisplayNameTree"); s.present())
            track.displayName.set (s.text ("displayName"));

        if (const auto s = StateSection (element, "ReverseTree"); s.present())
            track.reverse.isReversed = s.flag ("isReversed", false);

        if (const auto s = StateSection (element, "StemModeTree"); s.present())
            track.stemMode.stemMode = normaliseStemSelection (s.integer ("stemMode", 0));

        // If the element has no reverse section, the flag passed here is the one the track already
        // had.
        if (const auto s = StateSection (element, "ChopPointsTree"); s.present())
            track.chopPoints.store (readChopPoints (s, track.reverse.isReversed.load()));

        // Zero is accepted; a missing count gives 12, and one above the capacity of the point list
        // is cut to it.
        if (const auto s = StateSection (element, "ChopCountTree"); s.present())
            track.chopCount.chopCount = readInteger (s, "chopCount", 12, 0, Model::ChopPoints::capacity);

        if (const auto s = StateSection (element, "ChopModeTree"); s.present())
            track.chopMode.chopMode = readInteger (s, "chopMode", 0, 0, 1);

        if (const auto s = StateSection (element, "TrackPolyphonyTree"); s.present())
            track.polyphony.isPolyphonic = s.flag ("isPolyphonic", false);

        if (const auto s = StateSection (element, "TrackTriggerModeTree"); s.present())
            track.triggerMode.mode = readInteger (s, "mode", Model::TrackTriggerMode::hybrid, 0, 2);

        if (const auto s = StateSection (element, "TrackVelocityToVolumeTree"); s.present())
            track.velocityToVolume.enabled = s.flag ("enabled", true);

        if (const auto s = StateSection (element, "TrackAutoRoundTempoTree"); s.present())
            track.autoRoundTempo.enabled = s.flag ("enabled", true);

        // A present section without a version empties the pool; only a missing section keeps the
        // track's chops.
        if (const auto s = StateSection (element, "SavedChopsTree"); s.present())
            track.savedChops.store (restoreSavedChops (s.tree).value_or (Model::SavedChops {}));

        if (const auto s = StateSection (element, "ChopFramesTree"); s.present())
            track.chopFrames.store (readChopFrames (s));

        if (const auto s = StateSection (element, "EffectsRackTree"); s.present())
        {
            // Restoring starts from a default rack, not from the track's current one, and the
            // track receives it in a single store once it is filled.
            Model::EffectsRack rack;
            EffectsRackStateTree::restoreEffectsRack (s.tree, rack);
            track.effectsRack.store (rack);
        }
    }
}
