#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// How stored setting texts turn into values. The store itself keeps only text (SettingsManager);
// these rules are shared by every reader so that one file means the same thing everywhere.
namespace SettingsValues
{
    inline constexpr int maxRecentImports = 10;

    // "true" is true, any other non-empty text false; nullopt for a missing (empty) value.
    std::optional<bool> parseBool (const juce::String& stored);
    juce::String formatBool (bool value);

    // Reads a boolean preference; a missing value is written back as the default.
    bool readBoolPreference (const juce::String& key, bool defaultValue);

    // The editor scale in percent (50, 60, ..., 390, 400), or nullopt for the automatic fit.
    std::optional<int> parseEditorScale (const juce::String& stored);

    // The recent-imports list with path moved to the front, without duplicates, at most ten entries.
    juce::String withRecentImport (const juce::String& storedList, const juce::String& path);
    juce::StringArray splitRecentImports (const juce::String& storedList);

    // Export packaging: "zip" or "folder"; older values read as "folder"; nullopt keeps the default.
    std::optional<juce::String> parseExportPackaging (const juce::String& stored);

    // Export sample rate: "match", "44100" or "48000"; nullopt keeps the default.
    std::optional<juce::String> parseExportSampleRate (const juce::String& stored);

    // Export bit depth: the stored depth when the format offers it, else "match".
    juce::String parseExportBitDepth (const juce::String& stored, const juce::StringArray& depthsOfFormat);

    // Export format: a word of the export formats' table, "wav" for any other; "mp3" only when the
    // MP3 encoder is installed.
    juce::String parseExportFormat (const juce::String& stored, bool mp3EncoderInstalled);

    // Include effect tails: exactly "true" turns it on.
    bool parseIncludeTails (const juce::String& stored);

    // Reel HD quality: on when missing or exactly "true".
    bool parseReelHdQuality (const juce::String& stored);
}
