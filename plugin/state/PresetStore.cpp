/*
 * Writes presets as XML files into two folders under one root, one for the user's saves and one
 * for the built-in set. A preset starts as a value tree made by the state writers; saving and
 * syncing both pass it to writePreset, which converts it and hands it to the atomic writer.
 * Reading back is limited to two root attributes, which decide whether a built-in file is current
 * and whether it may be deleted. The object holds only paths and the extension, so the folders
 * themselves are the record of which presets exist.
 */
#include "PresetStore.h"

#include "AtomicXmlFile.h"
#include "BoundedXml.h"
#include "PluginStateTree.h"
#include "StateValueTreeWriter.h"
#include "TrackStateTree.h"

#include "core/SessionModel.h"

#include <memory>

namespace
{
    const juce::Identifier pluginStateType ("PLUGINSTATE"), internalStateType ("InternalState");
    const juce::Identifier parameterStateType ("ParameterState");
    const juce::Identifier pluginVersionName ("pluginVersion");

    // Written beside the version stamp of a built-in preset: the name it was written under. A file
    // whose mark does not name the file itself (a user's own, or a copy a user renamed) is not ours.
    const juce::Identifier builtInPresetName ("builtInPreset");

    // An empty root has to stay empty, because the later checks recognise "no folder" by an empty
    // path and getChildFile would turn it into a real-looking one.
    juce::File folderOrEmpty (const juce::File& root, const juce::String& name)
    {
        return root.getFullPathName().isEmpty() ? juce::File() : root.getChildFile (name);
    }

    void createWhenMissing (const juce::File& folder)
    {
        if (folder.getFullPathName().isNotEmpty() && ! folder.isDirectory())
            folder.createDirectory();
    }

    // Names without extension of the files directly in `folder` that end in `extension`.
    juce::StringArray presetNamesIn (const juce::File& folder, const juce::String& extension)
    {
        juce::StringArray names;

        if (folder.getFullPathName().isEmpty())
            return names;

        // The search does not recurse, so a file in a subfolder does not count as a taken name.
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*" + extension))
            names.add (file.getFileNameWithoutExtension());

        return names;
    }

    // The caller's sections land inside InternalState, which writePluginState's callback opens and
    // closes; the callback must leave every section it opens closed again.
    juce::ValueTree buildPreset (const std::function<void (StateWriter&)>& writeInternalSections)
    {
        return StateValueTreeWriter::build ([&] (StateWriter& out)
        {
            PluginStateTree::writePluginState (out, [&] (StateWriter& o)
            {
                o.beginSection (internalStateType);
                writeInternalSections (o);
                o.endElement();
            });
        });
    }
}

// The extension is stored with its dot whether or not the caller gave one: "abc" and ".abc" both
// turn the preset "Lead" into "Lead.abc".
PresetStore::PresetStore (const juce::File& root, const juce::String& extensionText)
    : rootFolder (root),
      userPresetsFolder (folderOrEmpty (root, "User Presets")),
      defaultPresetsFolder (folderOrEmpty (root, "Default Presets")),
      extension (extensionText.startsWithChar ('.') ? extensionText : "." + extensionText)
{
    createWhenMissing (rootFolder);
    createWhenMissing (userPresetsFolder);
    createWhenMissing (defaultPresetsFolder);
}

juce::String PresetStore::cleanName (const juce::String& name)
{
    // Trimming comes before the removal, so "? Lead" comes out as " Lead" with its space still in
    // front; a second pass gives "Lead".
    const auto trimmed = name.trim();
    return trimmed.isEmpty() ? trimmed : trimmed.removeCharacters ("<>:\"/\\|?*");
}

juce::File PresetStore::getFolder (int location) const
{
    // Any value other than defaultLocation selects the user folder.
    return location == defaultLocation ? defaultPresetsFolder : userPresetsFolder;
}

juce::File PresetStore::getPresetFile (const juce::String& name, int location) const
{
    // The name is cleaned here again, so a slash in it cannot point into another folder.
    const auto folder = getFolder (location);
    return folder.getFullPathName().isEmpty() ? juce::File() : folder.getChildFile (cleanName (name) + extension);
}

juce::Result PresetStore::writePreset (const juce::String& name, const juce::ValueTree& preset, int location) const
{
    if (name.isEmpty())
        return juce::Result::fail ("Preset name is empty");

    const auto folder = getFolder (location);

    // A missing folder is made on demand, so one deleted while the editor is open comes back at
    // the next write. An empty path fails before createDirectory is tried.
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        if (folder.getFullPathName().isEmpty() || ! folder.createDirectory().wasOk())
            return juce::Result::fail ("Cannot create preset folder: " + folder.getFullPathName());

    if (! preset.isValid())
        return juce::Result::fail ("Could not convert ValueTree to XML");

    const auto xml = preset.createXml();
    const auto file = getPresetFile (name, location);

    // The null test has to come first, as the write dereferences the XML. Any outcome other than
    // written counts as a failure.
    if (xml == nullptr || AtomicXmlFile::write (*xml, file) != AtomicXmlFile::Outcome::written)
        return juce::Result::fail ("Failed to write preset file: " + file.getFullPathName());

    return juce::Result::ok();
}

juce::String PresetStore::readPresetPluginVersion (const juce::File& file)
{
    // A file that cannot be parsed gives an empty version, which differs from any non-empty
    // running version, so syncBuiltInPresets writes that preset anew.
    if (const auto root = BoundedXml::parseFile (file))
        return root->getStringAttribute (pluginVersionName);

    return {};
}

void PresetStore::syncBuiltInPresets (const std::vector<BuiltInPreset>& builtIns, const juce::String& runningVersion) const
{
    juce::StringArray builtInNames;

    for (const auto& preset : builtIns)
    {
        const auto name = cleanName (preset.name);
        // Collected before the version check, so a preset that is already current is also kept out
        // of the deletion below.
        builtInNames.add (name);

        // Only the stamp is compared. A changed preset tree under an unchanged version does not
        // reach the disk.
        if (readPresetPluginVersion (getPresetFile (name, defaultLocation)) == runningVersion)
            continue;

        // Value trees share their data when copied by assignment, so without createCopy the stamps
        // would also appear in the caller's tree.
        auto stamped = preset.tree.createCopy();
        stamped.setProperty (pluginVersionName, runningVersion, nullptr);
        stamped.setProperty (builtInPresetName, name, nullptr);
        writePreset (name, stamped, defaultLocation);   // tried again at the next editor open
    }

    if (defaultPresetsFolder.getFullPathName().isEmpty())
        return;

    // The list of files is complete before the loop starts, so deleting a file does not disturb
    // the walk.
    for (const auto& file : defaultPresetsFolder.findChildFiles (juce::File::findFiles, false, "*" + extension))
    {
        const auto name = file.getFileNameWithoutExtension();

        if (builtInNames.contains (name))
            continue;

        // A renamed copy shows why the mark is compared: "Bass" copied to "My Bass" still carries
        // the mark "Bass", so it stays on disk.
        const auto root = BoundedXml::parseFile (file);

        if (root != nullptr && root->getStringAttribute (pluginVersionName).isNotEmpty()
            && root->getStringAttribute (builtInPresetName) == name)
            file.deleteFile();
    }
}

PresetStore::BuiltInPreset PresetStore::createDefaultPreset()
{
    const juce::String name ("Default Preset");
    // The values come from a freshly constructed record, so a changed default in TrackRecord
    // reaches this preset without an edit here.
    const auto defaults = std::make_unique<TrackRecord>();

    auto tree = StateValueTreeWriter::build ([&] (StateWriter& out)
    {
        // The sections are nested by hand: the first endElement closes InternalState, the second
        // the empty ParameterState and the last the root.
        out.beginSection (pluginStateType);
        out.beginSection (internalStateType);
        TrackStateTree::writeSoundSections (out, *defaults);
        PluginStateTree::writeProcessingEffectsSection (out, false, false);
        PluginStateTree::writePresetSection (out, false, name);
        out.endElement();
        out.beginSection (parameterStateType);
        out.endElement();
        out.endElement();
    });

    return { name, tree };
}

juce::String PresetStore::uniqueUserPresetName (const juce::String& base) const
{
    const auto taken = presetNamesIn (userPresetsFolder, extension);
    auto candidate = base;

    // With "Lead" and "Lead 2" on disk, k = 2 gives a taken name and k = 3 gives "Lead 3". The
    // list is finite, so the loop ends.
    for (int k = 2; taken.contains (candidate); ++k)   // case-sensitive, as the files are
        candidate = base + " " + juce::String (k);

    return candidate;
}

PresetStore::SaveOutcome PresetStore::saveUserPreset (SessionModel& session, const juce::String& name) const
{
    SaveOutcome outcome;
    const auto first = cleanName (name);

    if (first.isEmpty())
        return outcome;

    // Cleaned twice: removing characters can uncover white space at either end.
    const auto base = cleanName (first);
    // A name such as "? ?" passes the check above as a single space and becomes empty only here;
    // writePreset then reports the empty name as a failure.
    const auto candidate = base.isEmpty() ? juce::String() : uniqueUserPresetName (base);
    const auto& track = session.getTrack (SessionModel::trackShownOnPage (session.activePage.load()));

    const auto preset = buildPreset ([&] (StateWriter& out)
    {
        // The tree carries the final unique name, not the one typed, so the file's name and its
        // content agree.
        PluginStateTree::writePresetSection (out, false, candidate);
        PluginStateTree::writeProcessingEffectsSection (out, session.disableGainReduction.load(), session.disableLimiter.load());
        TrackStateTree::writeSoundSections (out, track);
    });

    outcome.attempted = true;
    outcome.result = writePreset (candidate, preset, userLocation);

    if (outcome.result.failed())
        return outcome;

    outcome.savedName = candidate;
    session.isPresetDirty = false;
    session.presetName.set (candidate);
    // The host is told last, once the name and the dirty flag hold their new values.
    session.notifyHostStateChanged();
    return outcome;
}
