#pragma once

#include <juce_core/juce_core.h>

class SessionModel;

// Every file and folder the plug-in uses outside the host's song: the installed components in the
// product folder, the user's data root with its numbered session folders, and the fixed names that
// the plug-in, its helpers and the project files share. Nothing here creates anything except
// getOrCreateSessionFolder and getSessionSubfolder.
namespace ApplicationPaths
{
    // Components in the product folder; an empty file when the condition is not met. The two
    // encoders fall back to the system's own on PATH, the video encoder then to /usr/bin/ffmpeg.
    juce::File getLameExecutable();
    juce::File getFfmpegExecutable();
    juce::File getMlFolder();
    juce::File getStemModelXmlFile();
    juce::File getStemModelBinFile();
    juce::File getOpenVinoFolder();
    juce::File getOpenVinoRuntimeLibrary();
    juce::File getStemHelperExecutable();
    juce::File getCaptureHelperApp();

    // The path is set, exists, is not a folder and is not empty.
    bool isNonEmptyFile (const juce::File& file);

    // The user's data: Documents/Kelvarine DSP/Tavik Sampler, with one "Session n" folder each.
    juce::File getDataRootFolder();
    juce::File getSessionFolder (int sessionNumber);
    juce::File getOrCreateSessionFolder (SessionModel& session);
    juce::File getSessionSubfolder (SessionModel& session, const juce::String& name);

    juce::File getCaptureIconCacheFolder();

    // The preset root under the data root, the preset files' extension (without its dot) and the
    // running version stamped into the built-in presets.
    juce::File getPresetRootFolder();
    juce::String getPresetExtension();
    juce::String getRunningVersion();

    juce::String getProductName();
    juce::String getMakerName();
    juce::String getStemsFolderName();
    juce::String getUntitledProjectName();
    juce::String getReelSessionsFolderName();
    juce::String getSessionFolderPrefix();

    // "A" for track 0 and below, up to "I" for track 8 and above.
    juce::String getTrackLetter (int track);

    // The effect type (0..17) of an effect identifier such as "reverb"; -1 for anything else.
    int effectTypeFromId (const juce::String& id);

    // The identifier of an effect type ("filter" for 0 .. "noise" for 17); empty for anything else.
    juce::String getEffectId (int effectType);

    // A "Stems.nosync" folder directly inside a folder named prefix... directly inside root.
    bool isSessionStemCacheFolder (const juce::File& folder, const juce::File& root, const juce::String& prefix);
}
