/*
 * Turns stored setting texts into values and back without keeping any state. The parsers are pure
 * functions; where a missing or unknown text has no fixed fallback they return nullopt and leave
 * the choice to the caller. Only readBoolPreference touches the store.
 */
#include "SettingsValues.h"

#include "ExportFormatTable.h"
#include "SettingsManager.h"

namespace SettingsValues
{
std::optional<bool> parseBool (const juce::String& stored)
{
    if (stored.isEmpty())
        return std::nullopt;

    return stored == "true";
}

juce::String formatBool (bool value)
{
    return value ? "true" : "false";
}

bool readBoolPreference (const juce::String& key, bool defaultValue)
{
    // Tests whether a value is present, not whether it is true: a stored "false" is returned as
    // false even when the default is true.
    if (const auto value = parseBool (SettingsManager::getValue (key)))
        return *value;

    SettingsManager::setValue (key, formatBool (defaultValue));
    return defaultValue;
}

std::optional<int> parseEditorScale (const juce::String& stored)
{
    // Text without a leading number reads as 0 and so ends as nullopt.
    const auto value = stored.trim().getIntValue();

    if (value < 1)
        return std::nullopt;

    // Rounds to the nearest ten, then limits to 50..400: 127 gives 13 tens and 130, 32 gives 3
    // tens and 50, 900 gives 400.
    const auto tens = juce::roundToInt (value / 10.0);

    if (tens < 5)
        return 50;

    return 10 * tens < 399 ? 10 * tens : 400;
}

juce::StringArray splitRecentImports (const juce::String& storedList)
{
    juce::StringArray entries;

    if (storedList.isNotEmpty())
        entries.addTokens (storedList, "\n", {});

    return entries;
}

juce::String withRecentImport (const juce::String& storedList, const juce::String& path)
{
    auto entries = splitRecentImports (storedList);
    // Removing before inserting moves a known path: A, B, C with C becomes C, A, B. Case matters,
    // so paths differing only in case both stay.
    entries.removeString (path, false);
    entries.insert (0, path);

    // With ten entries stored, a new path makes eleven and the last, the least recent, goes.
    if (entries.size() > maxRecentImports)
        entries.removeRange (maxRecentImports, entries.size() - maxRecentImports);

    return entries.joinIntoString ("\n");
}

std::optional<juce::String> parseExportPackaging (const juce::String& stored)
{
    if (stored == "zip" || stored == "folder")
        return stored;

    for (auto* older : { "onebyone", "individual", "replace", "replace_keep", "replace_new" })
        if (stored == older)
            return juce::String ("folder");

    return std::nullopt;
}

std::optional<juce::String> parseExportSampleRate (const juce::String& stored)
{
    if (stored == "match" || stored == "44100" || stored == "48000")
        return stored;

    return std::nullopt;
}

juce::String parseExportBitDepth (const juce::String& stored, const juce::StringArray& depthsOfFormat)
{
    return depthsOfFormat.contains (stored, false) ? stored : juce::String ("match");
}

juce::String parseExportFormat (const juce::String& stored, bool mp3EncoderInstalled)
{
    const auto* format = exportFormatOfWord (stored);
    // The null test must come first, as an unknown word has no format to ask. The fallback is the
    // table's first row, so reordering the table changes it.
    return format != nullptr && format->isOffered (mp3EncoderInstalled) ? stored : juce::String (exportFormatTable[0].word);
}

bool parseIncludeTails (const juce::String& stored)
{
    return stored == "true";
}

bool parseReelHdQuality (const juce::String& stored)
{
    // Unlike parseIncludeTails, a missing value means on.
    return stored.isEmpty() || stored == "true";
}
}
