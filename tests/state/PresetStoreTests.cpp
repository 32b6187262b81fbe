/*
 * Saves, overwrites and syncs presets in real folders below a temporary home, then reads the files
 * back to check names, contents and error messages. Saving goes from a session through the store
 * to a file, and the session's preset name and dirty flag follow only when the write succeeds.
 * Built-in presets take another path: a list is compared with the stamps in the default folder,
 * and files are written, left alone or deleted. Several tests build on files left by their own
 * earlier steps, so the order of calls within them matters.
 */
#include "SessionStateSupport.h"
#include "WriteFailures.h"

#include "core/SessionModel.h"
#include "state/PresetStore.h"
#include "support/ScopedTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using SessionStateSupport::childTypes;

// A file that does not parse gives an invalid tree, whose children and properties read as empty,
// so the comparisons fail without a crash.
juce::ValueTree readTree (const juce::File& file)
{
    const auto xml = juce::parseXML (file);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

class PresetStoreTest : public ::testing::Test
{
protected:
    juce::File root() const { return home.getHome().getChildFile ("Presets"); }

    // Must stay ahead of store, whose initialiser calls root() and so reads home.
    ScopedTemporaryHome home;
    std::unique_ptr<SessionModel> session = SessionStateSupport::makeDefaultSession();
    // The extension is passed without its dot; the store adds it, as the expected paths ending in
    // ".tvp" show.
    PresetStore store { root(), "tvp" };
};
}

TEST_F (PresetStoreTest, ConstructionCreatesBothFoldersAndDotsTheExtension)
{
    EXPECT_TRUE (root().getChildFile ("User Presets").isDirectory());
    EXPECT_TRUE (root().getChildFile ("Default Presets").isDirectory());
    // Cleaning drops the slash and trims the ends, so " a/b " becomes "ab" and cannot point into a
    // subfolder.
    EXPECT_EQ (store.getPresetFile (" a/b ", PresetStore::userLocation), root().getChildFile ("User Presets/ab.tvp"));
    EXPECT_EQ (store.getPresetFile ("x", PresetStore::defaultLocation), root().getChildFile ("Default Presets/x.tvp"));
    // A location number that is not the default one, here 7, falls back to the user folder.
    EXPECT_EQ (store.getPresetFile ("x", 7).getParentDirectory(), root().getChildFile ("User Presets"));
}

TEST_F (PresetStoreTest, NamesAreCleanedAndMadeUniqueCaseSensitively)
{
    struct Row { const char* typed; const char* expectedName; };
    // The rows share one store and depend on their order: the third "My Kit" becomes "My Kit 3"
    // because the two before it left files. "my kit" stays as typed since the name comparison
    // respects case.
    const Row rows[] = {
        { "My Kit", "My Kit" },
        { "My Kit", "My Kit 2" },
        { "  My Kit  ", "My Kit 3" },
        { "my kit", "my kit" },
        { " Lo/Fi ", "LoFi" },
        { "\" Dusty \"", "Dusty" },      // spaces uncovered by the removal go too
    };

    for (const auto& row : rows)
    {
        const auto outcome = store.saveUserPreset (*session, row.typed);
        ASSERT_TRUE (outcome.attempted) << row.typed;
        ASSERT_TRUE (outcome.result.wasOk()) << outcome.result.getErrorMessage();
        // The name has to agree in three places: the outcome, the session and the file on disk.
        EXPECT_EQ (outcome.savedName, row.expectedName);
        EXPECT_EQ (session->presetName.get(), row.expectedName);
        EXPECT_TRUE (store.getPresetFile (row.expectedName, PresetStore::userLocation).existsAsFile()) << row.expectedName;
    }
}

TEST_F (PresetStoreTest, ANameOfOnlyForbiddenCharactersSavesNothing)
{
    session->presetName.set ("Before");

    // Nothing is left of these names after cleaning. The outcome then says the save was not
    // attempted, which is different from an attempt that failed.
    for (const auto* typed : { "", "   ", "<>:\"/\\|?*" })
    {
        const auto outcome = store.saveUserPreset (*session, typed);
        EXPECT_FALSE (outcome.attempted) << typed;
        EXPECT_EQ (session->presetName.get(), "Before");
    }

    // Also rules out a file made of the bare extension.
    EXPECT_EQ (root().getChildFile ("User Presets").getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST_F (PresetStoreTest, AUserPresetHoldsTheShownTracksSoundSettingsAndNothingElse)
{
    // The page number is not the track index: page 5 shows track 4 and page 12 shows track 8.
    struct Row { int page; int track; };

    for (const auto row : { Row { 0, 0 }, Row { 5, 4 }, Row { 12, 8 } })
    {
        // Each track's speed is its own index, so the stored value tells which track was saved:
        // page 5 must give 4.
        for (int t = 0; t < numTracks; ++t)
            session->tracks[(size_t) t].speed.speedSemitone = (float) t;

        session->activePage = row.page;
        // Set beforehand so that both the 0 in the file and the cleared flag in the session must
        // come from the save.
        session->isPresetDirty = true;
        session->disableLimiter = true;
        const auto outcome = store.saveUserPreset (*session, "Page " + juce::String (row.page));
        ASSERT_TRUE (outcome.result.wasOk());

        const auto tree = readTree (store.getPresetFile (outcome.savedName, PresetStore::userLocation));
        // The lists are compared in order, so a reordered or additional child fails too.
        EXPECT_EQ (childTypes (tree), juce::StringArray ({ "ParameterState", "InternalState" }));
        // User presets carry no version stamp; the sync of the built-in ones works with that
        // stamp.
        EXPECT_FALSE (tree.hasProperty ("pluginVersion"));
        const auto internal = tree.getChildWithName ("InternalState");
        EXPECT_EQ (childTypes (internal), juce::StringArray ({ "PresetTree", "ProcessingEffectsTree", "SpeedTree", "PitchTree",
                                                                "TempoTree", "ReverbTree", "ReverseTree", "ChopModeTree" }));
        EXPECT_EQ ((int) internal.getChildWithName ("PresetTree")["isPresetDirty"], 0);
        EXPECT_EQ (internal.getChildWithName ("PresetTree")["presetName"].toString(), outcome.savedName);
        EXPECT_EQ ((int) internal.getChildWithName ("ProcessingEffectsTree")["disableLimiter"], 1);
        EXPECT_EQ ((float) internal.getChildWithName ("SpeedTree")["speedSemitone"], (float) row.track) << row.page;
        EXPECT_FALSE (session->isPresetDirty.load());
    }
}

TEST_F (PresetStoreTest, WriteFailuresNameTheirStep)
{
    // On Linux no folder can be created under /proc. Construction still succeeds, and the failure
    // is reported by the later write.
    const PresetStore unreachable (juce::File ("/proc/no-such-root"), ".tvp");
    const auto valid = PresetStore::createDefaultPreset().tree;

    struct Row { const PresetStore* target; const char* name; juce::ValueTree tree; juce::String expected; };
    // Each row spoils one input and keeps the others valid, so the message can only come from that
    // step.
    const Row rows[] = {
        { &store, "", valid, "Preset name is empty" },
        { &unreachable, "A", valid, "Cannot create preset folder: /proc/no-such-root/User Presets" },
        { &store, "A", {}, "Could not convert ValueTree to XML" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (row.target->writePreset (row.name, row.tree, PresetStore::userLocation).getErrorMessage(), row.expected);
}

TEST_F (PresetStoreTest, AFailedWriteKeepsTheOldFileAndTheOldName)
{
    ASSERT_TRUE (store.saveUserPreset (*session, "Kept").result.wasOk());
    const auto file = store.getPresetFile ("Kept", PresetStore::userLocation);
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    // A way that returns null from begin is skipped. Otherwise the fault lasts until the returned
    // object is reset.
    for (const auto& way : WriteFailures::ways)
    {
        // Renewed in each round, so a name changed by the failed save would show.
        session->presetName.set ("Old Name");
        auto failing = way.begin (file.getParentDirectory());

        if (failing == nullptr)
            continue;

        // Two cases under the same fault: overwriting an existing preset and creating a new one.
        const auto written = store.writePreset ("Kept", PresetStore::createDefaultPreset().tree, PresetStore::userLocation);
        const auto saved = store.saveUserPreset (*session, "Another");
        // The fault has to end before the file is read back and the folder is counted.
        failing.reset();

        EXPECT_EQ (written.getErrorMessage(), "Failed to write preset file: " + file.getFullPathName()) << way.name;
        EXPECT_EQ (saved.result.getErrorMessage(), "Failed to write preset file: " + store.getPresetFile ("Another", 0).getFullPathName());
        EXPECT_EQ (session->presetName.get(), "Old Name") << way.name;
        juce::MemoryBlock after;
        ASSERT_TRUE (file.loadFileAsData (after));
        EXPECT_EQ (after, before) << way.name;
        EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1) << way.name;   // no temporary left
    }
}

TEST_F (PresetStoreTest, TheBuiltInPresetIsKeptAtTheRunningVersion)
{
    const auto file = store.getPresetFile ("Default Preset", PresetStore::defaultLocation);
    const std::vector<PresetStore::BuiltInPreset> builtIns { PresetStore::createDefaultPreset() };

    store.syncBuiltInPresets (builtIns, "1.0");
    EXPECT_EQ (PresetStore::readPresetPluginVersion (file), "1.0");
    const auto tree = readTree (file);
    // Built-in files list InternalState first, the reverse of the order in user presets.
    EXPECT_EQ (childTypes (tree), juce::StringArray ({ "InternalState", "ParameterState" }));
    EXPECT_EQ (childTypes (tree.getChildWithName ("InternalState")),
               juce::StringArray ({ "SpeedTree", "PitchTree", "TempoTree", "ReverbTree", "ReverseTree", "ChopModeTree",
                                    "ProcessingEffectsTree", "PresetTree" }));
    EXPECT_EQ ((int) tree.getChildWithName ("InternalState").getChildWithName ("ReverbTree")["ReverbType"], 1);

    // The same version leaves the file alone; another one rewrites it.
    file.replaceWithText (file.loadFileAsString().replace ("SpeedTree", "SpeedTreeMarked"));
    // The marker is an edit that only a rewrite would remove, so its presence tells whether the
    // sync wrote the file.
    store.syncBuiltInPresets (builtIns, "1.0");
    EXPECT_TRUE (file.loadFileAsString().contains ("SpeedTreeMarked"));
    store.syncBuiltInPresets (builtIns, "1.1");
    EXPECT_FALSE (file.loadFileAsString().contains ("SpeedTreeMarked"));
    EXPECT_EQ (PresetStore::readPresetPluginVersion (file), "1.1");

    // An unreadable stamp counts as none.
    file.replaceWithText ("<PLUGINSTATE pluginVersion=\"1.1\"");
    // The text does show 1.1, but it is cut short and does not parse, so the version reads as
    // empty and the next sync at 1.1 writes the file again.
    EXPECT_EQ (PresetStore::readPresetPluginVersion (file), "");
    store.syncBuiltInPresets (builtIns, "1.1");
    EXPECT_EQ (PresetStore::readPresetPluginVersion (file), "1.1");
}

TEST_F (PresetStoreTest, SyncDeletesOnlyBuiltInFilesItWroteThatTheListDropped)
{
    const auto folder = root().getChildFile ("Default Presets");
    // Writes a genuine stamped "Old Kit", which the second sync no longer finds in its list.
    store.syncBuiltInPresets ({ { "Old Kit", PresetStore::createDefaultPreset().tree }, PresetStore::createDefaultPreset() }, "1.0");
    ASSERT_TRUE (folder.getChildFile ("Old Kit.tvp").existsAsFile());

    struct Row { const char* file; juce::String text; bool kept; };
    // The texts are read here, while "Old Kit.tvp" still exists. The same bytes are deleted under
    // their own name and kept as "Renamed Copy.tvp", so a stamp alone does not condemn a file.
    // "Other.txt" is kept although its stamp matches its name, because the extension differs.
    const Row rows[] = {
        { "Old Kit.tvp", folder.getChildFile ("Old Kit.tvp").loadFileAsString(), false },
        { "Renamed Copy.tvp", folder.getChildFile ("Old Kit.tvp").loadFileAsString(), true },
        { "Mine.tvp", "<PLUGINSTATE version=\"1\" pluginVersion=\"0.9\"/>", true },
        { "Unstamped.tvp", "<PLUGINSTATE version=\"1\"/>", true },
        { "Broken.tvp", "<PLUGINSTATE", true },
        { "Other.txt", "<PLUGINSTATE pluginVersion=\"1.0\" builtInPreset=\"Other\"/>", true },
    };

    for (const auto& row : rows)
        ASSERT_TRUE (folder.getChildFile (row.file).replaceWithText (row.text));

    // The version is unchanged, so the deletion depends on the list and not on an upgrade.
    store.syncBuiltInPresets ({ PresetStore::createDefaultPreset() }, "1.0");

    for (const auto& row : rows)
        EXPECT_EQ (folder.getChildFile (row.file).existsAsFile(), row.kept) << row.file;

    EXPECT_TRUE (folder.getChildFile ("Default Preset.tvp").existsAsFile());
}
