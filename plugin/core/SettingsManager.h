#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The user's preferences file. Every call opens the file, reads or writes one value and closes it
// again; nothing is cached, so a value written by one part (or another instance) is seen at once
// everywhere. Message thread only: every call parses and may rewrite the whole file.
//
// It is a component only so that views can hold one as a member, as the rest of the UI does.
class SettingsManager : public juce::Component
{
public:
    // Makes sure the file exists.
    SettingsManager();

    // The stored text, or the empty text when the key is missing or the file cannot be read.
    static juce::String getValue (const juce::String& key);

    // Stores one value and saves at once. An empty key, or the value already stored, changes
    // nothing on disk. Other processes writing the same file are held off for the whole
    // read-modify-write, so no instance loses another's change.
    static void setValue (const juce::String& key, const juce::String& value);

    // The file that backs the store (tests and the diagnostics report read it).
    static juce::File getSettingsFile();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsManager)
};

// Keys of the stored settings. The first three are shared with earlier versions' files.
namespace SettingsKeys
{
    inline constexpr const char* lastImportFolder        = "lastDirectoryUsedForImport";
    inline constexpr const char* lastExportFolder        = "lastDirectoryUsedForExport";
    inline constexpr const char* lastExportFormat        = "lastFormatUsedForExport";
    inline constexpr const char* exportPackaging         = "exportPackaging";
    inline constexpr const char* exportSampleRate        = "exportSampleRate";
    inline constexpr const char* exportBitDepth          = "exportBitDepth";
    inline constexpr const char* exportIncludeTails      = "exportIncludeEffectTails";
    inline constexpr const char* recentImports           = "recentImports";
    inline constexpr const char* fastResampleOnImport    = "fastResampleOnImport";
    inline constexpr const char* alwaysPromptOriginalTempo = "alwaysPromptOriginalTempo";
    inline constexpr const char* editorScale             = "editorScalePercent";
    inline constexpr const char* reelHdQuality           = "reelHdQuality";

    // The advertisement service's base address; empty (the default) turns the feature off. Views of
    // an advertisement are reported only when the client identifier is set too.
    inline constexpr const char* advertisementService    = "advertisementServiceAddress";
    inline constexpr const char* advertisementClientId   = "advertisementClientId";
}
