#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

class SessionModel;

// The preset files: "User Presets" (location 0) for the user's own, "Default Presets" (location 1)
// for the built-in ones, each a "PLUGINSTATE" document cut down to one track's sound settings, the
// processing-effects switches and the preset's name. Nothing loads a preset back; the only part
// read is a built-in file's version stamp and the mark that says this plug-in wrote it.
//
// Threads: message thread.
class PresetStore
{
public:
    static constexpr int userLocation = 0;
    static constexpr int defaultLocation = 1;

    struct BuiltInPreset
    {
        juce::String name;
        juce::ValueTree tree;
    };

    // Creates the root and both folders when missing; a failure shows at the next write.
    PresetStore (const juce::File& rootFolder, const juce::String& extension);

    // Surrounding white space and the characters < > : " / \ | ? * removed.
    static juce::String cleanName (const juce::String& name);

    juce::File getFolder (int location) const;
    juce::File getPresetFile (const juce::String& name, int location) const;

    // Replaces the preset file whole or not at all; the failure says which step failed.
    juce::Result writePreset (const juce::String& name, const juce::ValueTree& preset, int location) const;

    // The root element's "pluginVersion"; empty for a missing, unreadable or unstamped file.
    static juce::String readPresetPluginVersion (const juce::File& file);

    // Rewrites every built-in preset whose stamp differs from `runningVersion`, then deletes the
    // built-in files of earlier versions that the list no longer holds. A file this plug-in did not
    // write as a built-in preset under its own name is never deleted.
    void syncBuiltInPresets (const std::vector<BuiltInPreset>& builtIns, const juce::String& runningVersion) const;

    // "Default Preset": every sound setting and switch at its default.
    static BuiltInPreset createDefaultPreset();

    struct SaveOutcome
    {
        bool attempted = false;                 // false when the name cleans to nothing
        juce::Result result = juce::Result::ok();
        juce::String savedName;                 // the name made unique among the user's presets
    };

    // Saves the active track's sound settings as a user preset under a name made unique by " 2",
    // " 3", ... Only a written file renames the session's preset; a failed write keeps the old name.
    SaveOutcome saveUserPreset (SessionModel& session, const juce::String& name) const;

private:
    juce::String uniqueUserPresetName (const juce::String& base) const;

    juce::File rootFolder, userPresetsFolder, defaultPresetsFolder;
    juce::String extension;

    JUCE_DECLARE_NON_COPYABLE (PresetStore)
};
