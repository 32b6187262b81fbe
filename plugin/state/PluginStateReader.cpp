/*
 * Restores a session from a saved tree by looking up each section by name and moving its values
 * into the model, with defaults and ranges applied on the way. Small sections are stored value by
 * value; the drum machine, MIDI mapping and stem-cache table are built completely first and then
 * stored. Later steps depend on earlier ones: the stem-cache check uses the restored session
 * number, and a state with only one track's sections uses the restored page. The stem-cache reader
 * also serves callers that want the table without touching a session.
 */
#include "PluginStateReader.h"

#include "StateItemTrees.h"
#include "StateSection.h"
#include "StateTreeValues.h"
#include "TrackStateTree.h"
#include "TrackStateReader.h"

#include "core/ApplicationPaths.h"
#include "core/SessionModel.h"
#include "core/StemCacheFolders.h"

using namespace StateTreeValues;

namespace
{
    // Without a version the machine comes back as constructed, and the caller still stores it,
    // replacing the one the session had.
    Model::DrumMachine readDrumMachine (const StateSection& section)
    {
        Model::DrumMachine machine;

        if (! section.versioned())
            return machine;

        machine.activeIndex = section.integer ("activeIndex", machine.activeIndex);
        machine.selectionRevision = section.integer ("selectionRevision", machine.selectionRevision);
        machine.swing = section.number ("swing", 0.0f, 0.0f, 1.0f);
        machine.snareIsClap = section.flag ("snareIsClap", false);
        // Only two lengths exist in the model, so other numbers are moved to one of them: 8 or -5
        // gives 16, while 17, 24 or 64 gives 32.
        machine.stepCount = section.integer ("stepCount", 16) > 16 ? 32 : 16;
        machine.syncToDaw = section.flag ("syncToDaw", false);

        // One entry per built-in genre and a custom one make the full list; a longer list is a
        // hostile one and is cut there.
        constexpr size_t maxEntries = 256;

        // Children of another type are passed over and do not count towards the limit.
        for (const auto& child : section.tree)
            if (machine.entries.size() < maxEntries && child.hasType ("DrumPresetEntry"))
                machine.entries.push_back (StateItemTrees::readDrumPresetEntry (child));

        if (machine.entries.empty())
            machine.entries = makeDefaultDrumPresetEntries();

        // Comes last because the index, the revision and the final list, default entries included,
        // have to be in place before the selection is resolved.
        machine.resolveSelection();
        return machine;
    }

    // Starts from a default mapping and not from the session's, so bindings the session had before
    // do not survive a restore that contains this section.
    MidiMapping readMidiMapping (const StateSection& section)
    {
        MidiMapping mapping;

        if (section.versioned())
            for (const auto& child : section.tree)
                if (child.hasType ("MidiBinding"))
                    StateItemTrees::readMidiBinding (child, mapping);

        return mapping;
    }

    // Works in two passes: the first fills the table from the saved tracks, the second takes the
    // folder away from each record that may not keep it. The remaining fields of such a record
    // stay as read.
    StemCacheTable readStemCacheSection (const StateSection& section, const juce::File& stemCacheRoot)
    {
        StemCacheTable table;

        if (! section.versioned())
            return table;

        for (const auto& child : section.tree)
            if (child.hasType ("StemCacheTrack"))
                StateItemTrees::readStemCacheTrack (child, table);

        // Resetting a track deletes its cache folder: a folder from outside is kept only when it is
        // one of this session's own track folders, and not a link planted in its place (asked
        // without following it). Without it the stems are not cached.
        const auto root = StemCacheFolders::openRoot (stemCacheRoot, false);

        for (auto& record : table)
        {
            if (record.folderPath.isEmpty())
                continue;

            const auto ownFolder = StemCacheFolders::isTrackFolderPath (record.folderPath, stemCacheRoot);
            // The path test comes first, so the folder is looked up by its bare name under the
            // root only once the path is known to be a track folder of that root.
            const auto linked = ownFolder && root.kindOf (juce::File (record.folderPath).getFileName()) == FolderEntryKind::link;

            if (ownFolder && ! linked)
                continue;

            // A link's stems are refused as the cache reader would refuse them, and the track says so.
            if (linked && record.stemsSaved)
                record.refusal = juce::String ("the track's cached stems could not be used: ") + StemCacheFolders::linkedFolderClause;

            // Both fields change together: with no folder left, a record still marked as saved
            // would promise stems that cannot be found. A path outside the root is dropped without
            // a refusal text; only a link whose stems were marked as saved gets one.
            record.folderPath = {};
            record.stemsSaved = false;
        }

        return table;
    }
}

namespace PluginStateReader
{
    void restoreInternalState (SessionModel& session, const juce::ValueTree& state)
    {
        const auto section = [&state] (const char* name) { return StateSection (state, name); };

        if (const auto s = section ("PresetTree"); s.present())
        {
            // The name counts only when the dirty flag was saved with it. A section holding a
            // preset name but no flag therefore restores as "Unnamed Preset" and not dirty.
            const auto hasDirtyFlag = s.versioned() && s.tree.hasProperty ("isPresetDirty");
            session.isPresetDirty = hasDirtyFlag && readBool (s.tree, "isPresetDirty", false);
            session.presetName.set (hasDirtyFlag ? s.text ("presetName", "Unnamed Preset") : juce::String ("Unnamed Preset"));
        }

        // A mode outside 0 to 3 moves to the nearest end, so 7 becomes 3 and -1 becomes 0; a
        // missing one becomes 1.
        if (const auto s = section ("PlaybackModeTree"); s.present())
            session.playbackMode = juce::jlimit (0, 3, s.integer ("playbackMode", 1));

        if (const auto s = section ("ProcessingEffectsTree"); s.present())
        {
            session.disableGainReduction = s.flag ("disableGainReduction", false);
            session.disableLimiter = s.flag ("disableLimiter", false);
        }

        if (const auto s = section ("SamplerEngineConfigTree"); s.present())
        {
            // Each call names the default first, then the lowest and highest value. These defaults
            // are literals, separate from those in the model, so a change to one has to be carried
            // over to the other.
            auto& config = session.samplerEngineConfig;
            config.chopFadeInSeconds = s.number ("chopFadeInSeconds", 0.0f, 0.0f, 0.5f);
            config.chopFadeOutSeconds = s.number ("chopFadeOutSeconds", 0.005f, 0.0f, 0.5f);
            config.declickFadeSeconds = s.number ("declickFadeSeconds", 0.015f, 0.0f, 0.1f);
            config.loopCrossfadeSeconds = s.number ("loopCrossfadeSeconds", 0.003f, 0.0f, 0.1f);
            config.retriggerCrossfadeSeconds = s.number ("retriggerCrossfadeSeconds", 0.005f, 0.0f, 0.05f);
        }

        if (const auto s = section ("ClickTrackTree"); s.present())
        {
            session.clickTrack.bpm = s.number ("bpm", 120.0f, 1.0f, 999.0f);
            session.clickTrack.volume = s.number ("volume", 0.6f, 0.0f, 1.0f);
        }

        // A restored session never starts clicking by itself.
        session.clickTrack.enabled = false;

        if (const auto s = section ("DrumMachineTree"); s.present())
            session.drumMachine.store (readDrumMachine (s));

        if (const auto s = section ("MidiMappingTree"); s.present())
            session.midiMapping.store (readMidiMapping (s));

        // Has to be read before the tracks, since a state with one track's sections goes to the
        // track shown on this page.
        if (const auto s = section ("ActivePageTree"); s.present())
            session.activePage = juce::jlimit (0, 9, s.integer ("activePage", 1));

        if (const auto s = section ("PerformancePolyphonyTree"); s.present())
            session.performancePolyphony.isPolyphonic = s.flag ("isPolyphonic", false);

        // Missing means on here, unlike the other performance switches, which default to off.
        if (const auto s = section ("PerformanceForceMidiHoldTree"); s.present())
            session.performanceForceMidiHold.isEnabled = s.flag ("isEnabled", true);

        if (const auto s = section ("PerformancePlayWithDawTree"); s.present())
            session.performancePlayWithDaw.isEnabled = s.flag ("isEnabled", false);

        if (const auto s = section ("PerformanceBypassSpacebarTree"); s.present())
            session.performanceBypassSpacebar.isEnabled = s.flag ("isEnabled", false);

        // Any positive number selects shift with the space bar; zero, a negative number or a
        // missing attribute selects the space bar alone.
        if (const auto s = section ("StopKeyTree"); s.present())
            session.stopKey.key = s.integer ("key", 0) > 0 ? Model::StopKey::shiftSpacebar : Model::StopKey::spacebar;

        if (const auto s = section ("ReelTitleTree"); s.present())
        {
            session.reelTitle.set (s.text ("reelTitle", "Song Name"));
            session.producerTag.set (s.text ("producerTag", {}));
        }

        // The session number names a folder: only a positive one does.
        if (const auto s = section ("SessionTree"); s.present())
            session.sessionNumber = juce::jmax (0, s.integer ("sessionNumber", 0));

        // Must follow the session number: the root that saved folders are checked against belongs
        // to the restored session, and under the previous number its own folders would be dropped.
        if (const auto s = section ("StemCacheTree"); s.present())
            session.stemCacheTable = readStemCacheSection (s, session.getSessionChildFile (ApplicationPaths::getStemsFolderName()));

        // The first track's element alone decides. Without it the sections are read from `state`
        // itself into one track, the other tracks keep their content, and elements for later
        // tracks are not looked at.
        if (! state.getChildWithName (TrackStateTree::getTrackStateTreeName (0)).isValid())
        {
            TrackStateReader::restoreTrackState (session.getTrack (SessionModel::trackShownOnPage (session.activePage.load())), state);
            return;
        }

        // A track whose element is missing keeps what the session had.
        for (int t = 0; t < numTracks; ++t)
            if (const auto element = state.getChildWithName (TrackStateTree::getTrackStateTreeName (t)); element.isValid())
                TrackStateReader::restoreTrackState (session.getTrack (t), element);
    }

    // A missing section gives an empty table here, whereas a restore leaves the session's table as
    // it was.
    StemCacheTable readStemCacheTable (const juce::ValueTree& internalState, const juce::File& stemCacheRoot)
    {
        const StateSection section (internalState, "StemCacheTree");
        return section.present() ? readStemCacheSection (section, stemCacheRoot) : StemCacheTable();
    }
}
