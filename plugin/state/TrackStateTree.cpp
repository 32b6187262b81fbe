#include "TrackStateTree.h"

#include "EffectsRackStateTree.h"
#include "StateItemTrees.h"
#include "StateTreeValues.h"

#include "core/SessionModel.h"

#include <algorithm>
#include <vector>

using namespace StateTreeValues;

namespace
{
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
    const juce::Identifier velocityTree ("TrackVelocityToVolumeTree"), enabled ("enabled");
    const juce::Identifier autoRoundTree ("TrackAutoRoundTempoTree");
    const juce::Identifier savedChopsTree ("SavedChopsTree");
    const juce::Identifier chopFramesTree ("ChopFramesTree");

    // Per stem s (0..3, stem number s + 1): its two count attributes and two ranking elements.
    struct StemNames
    {
        juce::Identifier numTransients, numSpacey, transients, spacey;
    };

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

    const std::array<juce::Identifier, SessionModel::numTracks>& trackNames()
    {
        static const auto names = []
        {
            std::array<juce::Identifier, SessionModel::numTracks> n;

            for (int t = 0; t < SessionModel::numTracks; ++t)
                n[(size_t) t] = juce::Identifier ("TrackState_" + juce::String (t + 1));

            return n;
        }();

        return names;
    }

    juce::ValueTree fractionSection (const juce::Identifier& type, const juce::Identifier& attribute, float value, float fallback)
    {
        auto tree = createSection (type);
        setDouble (tree, attribute, value, fallback);
        return tree;
    }

    juce::ValueTree createChopPointsTree (const Model::ChopPoints& points)
    {
        auto tree = createSection (chopPointsTree, 2);
        tree.setProperty (numRealTransients, points.numRealTransients, nullptr);
        tree.setProperty (numRealSpaceyPoints, points.numRealSpaceyPoints, nullptr);
        tree.setProperty (analysisValid, points.analysisValid, nullptr);
        tree.setProperty (mirroredForReverse, points.mirroredForReverse, nullptr);

        for (const auto& point : points.points)
            tree.appendChild (StateItemTrees::createChopPointTree (point), nullptr);

        StateItemTrees::createChopRankingTree (tree, transientRanking, points.transientRanking);
        StateItemTrees::createChopRankingTree (tree, spaceyRanking, points.spaceyRanking);

        for (size_t s = 0; s < (size_t) Model::ChopPoints::numStems; ++s)
        {
            if (! points.stemRankingValid[s])
                continue;

            const auto& names = stemNames()[s];
            tree.setProperty (names.numTransients, points.stemNumRealTransients[s], nullptr);
            tree.setProperty (names.numSpacey, points.stemNumRealSpacey[s], nullptr);
            StateItemTrees::createChopRankingTree (tree, names.transients, points.stemTransientRankings[s]);
            StateItemTrees::createChopRankingTree (tree, names.spacey, points.stemSpaceyRankings[s]);
        }

        // Oldest use first: a reader numbers them in the order it finds them.
        std::vector<const StemComboRanking*> combos;

        for (const auto& combo : points.stemCombos)
            if (combo.mask != 0)
                combos.push_back (&combo);

        std::stable_sort (combos.begin(), combos.end(), [] (const auto* a, const auto* b) { return a->lastUse < b->lastUse; });

        for (const auto* combo : combos)
            tree.appendChild (StateItemTrees::createStemComboRankingTree (*combo), nullptr);

        return tree;
    }

    // A section of the first `count` items (count clamped to the table's size), in table order.
    template <typename Items, typename WriteItem>
    juce::ValueTree createListSection (const juce::Identifier& type, const Items& items, int count, WriteItem&& writeItem)
    {
        auto tree = createSection (type);

        for (int i = 0; i < juce::jlimit (0, (int) items.size(), count); ++i)
            tree.appendChild (writeItem (items[(size_t) i]), nullptr);

        return tree;
    }
}

namespace TrackStateTree
{
    juce::Identifier getTrackStateTreeName (int track)
    {
        return trackNames()[(size_t) SessionModel::clampTrack (track)];
    }

    juce::ValueTree createSavedChopsTree (const Model::SavedChops& saved)
    {
        return createListSection (savedChopsTree, saved.chops, saved.count, StateItemTrees::createSavedChopTree);
    }

    juce::ValueTree createTrackStateTree (const SessionModel& session, int track)
    {
        const auto& record = session.getTrack (track);
        juce::ValueTree tree (getTrackStateTreeName (track));
        tree.appendChild (fractionSection (speedTree, speedSemitone, record.speed.speedSemitone.load(), 0.0f), nullptr);
        tree.appendChild (fractionSection (pitchTree, pitchSemitone, record.pitch.pitchSemitone.load(), 0.0f), nullptr);
        tree.appendChild (fractionSection (tempoTree, bpmPlusMinus, record.tempo.bpmPlusMinus.load(), 0.0f), nullptr);

        auto reverb = createSection (reverbTree, useReverb, record.reverb.UseReverb.load());
        reverb.setProperty (reverbType, record.reverb.ReverbType.load(), nullptr);
        tree.appendChild (reverb, nullptr);

        auto key = createSection (keyTree, originalKey, record.key.originalKey.load());
        key.setProperty (isMinor, record.key.isMinor.load(), nullptr);
        tree.appendChild (key, nullptr);

        tree.appendChild (fractionSection (originalTempoTree, originalTempo, record.originalTempo.originalTempo.load(), 120.0f), nullptr);
        tree.appendChild (createSection (lastImportTree, lastImportPath, record.lastImportPath.get()), nullptr);
        tree.appendChild (createSection (displayNameTree, displayName, record.displayName.get()), nullptr);
        tree.appendChild (createSection (reverseTree, isReversed, record.reverse.isReversed.load()), nullptr);
        tree.appendChild (createSection (stemModeTree, stemMode, record.stemMode.stemMode.load()), nullptr);
        tree.appendChild (createChopPointsTree (record.chopPoints.get()), nullptr);
        tree.appendChild (createSection (chopCountTree, chopCount, record.chopCount.chopCount.load()), nullptr);
        tree.appendChild (createSection (chopModeTree, chopMode, record.chopMode.chopMode.load()), nullptr);
        tree.appendChild (createSection (polyphonyTree, isPolyphonic, record.polyphony.isPolyphonic.load()), nullptr);
        tree.appendChild (createSection (triggerModeTree, mode, record.triggerMode.mode.load()), nullptr);
        tree.appendChild (createSection (velocityTree, enabled, record.velocityToVolume.enabled.load()), nullptr);
        tree.appendChild (createSection (autoRoundTree, enabled, record.autoRoundTempo.enabled.load()), nullptr);
        tree.appendChild (createSavedChopsTree (record.savedChops.get()), nullptr);
        const auto& frames = record.chopFrames.get();
        tree.appendChild (createListSection (chopFramesTree, frames.frames, frames.count, StateItemTrees::createChopFrameTree), nullptr);
        tree.appendChild (EffectsRackStateTree::createEffectsRackTree (record.effectsRack.get()), nullptr);
        return tree;
    }
}
