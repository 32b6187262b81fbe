/*
 * Reads and writes single preferences through a short-lived PropertiesFile, opened afresh in each
 * call. The calls share one static lock, handed to the file through its options, and the path is
 * built from those same options. A write locks, loads, compares, changes and saves in that order,
 * so its comparison is made on what the disk holds at that moment.
 */
#include "SettingsManager.h"

#include "ApplicationPaths.h"
#include "platform/linux/PlatformFolders.h"

namespace
{
    // One lock for every instance in this process; across processes it is a file lock.
    juce::InterProcessLock& settingsProcessLock()
    {
        // Static because the options carry only a pointer to it: it must outlive each
        // PropertiesFile.
        static juce::InterProcessLock lock ("TavikSamplerSettings");
        return lock;
    }

    juce::PropertiesFile::Options settingsOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = ApplicationPaths::getProductName();
        options.folderName = ApplicationPaths::getProductName();
        options.filenameSuffix = "settings";
        options.commonToAllUsers = false;
        options.ignoreCaseOfKeyNames = false;
        options.doNotSave = false;
        options.millisecondsBeforeSaving = 3000;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.processLock = &settingsProcessLock();
        return options;
    }

    // A file that exists but does not parse is kept beside the new one instead of being overwritten.
    void setAsideUnreadableFile (const juce::File& file)
    {
        // Only the newest unreadable file is kept; an earlier one is deleted to free the name.
        const auto aside = file.getSiblingFile (file.getFileName() + ".unreadable");
        aside.deleteFile();
        file.moveFileTo (aside);
    }
}

SettingsManager::SettingsManager()
{
    const auto file = getSettingsFile();

    if (file.getFullPathName().isEmpty() || file.exists())
        return;

    const juce::InterProcessLock::ScopedLockType lock (settingsProcessLock());
    file.getParentDirectory().createDirectory();
    // Constructing the PropertiesFile loads what another instance may have written since the check
    // above, so the save keeps those values.
    juce::PropertiesFile (file, settingsOptions()).save();
}

juce::File SettingsManager::getSettingsFile()
{
    const auto options = settingsOptions();
    return PlatformFolders::getUserConfigFolder()
               .getChildFile (options.folderName)
               .getChildFile (options.applicationName)
               .withFileExtension (options.filenameSuffix);
}

juce::String SettingsManager::getValue (const juce::String& key)
{
    try
    {
        juce::PropertiesFile properties (getSettingsFile(), settingsOptions());
        return properties.getValue (key);
    }
    catch (...)
    {
        return {};
    }
}

void SettingsManager::setValue (const juce::String& key, const juce::String& value)
{
    if (key.isEmpty())
        return;

    try
    {
        // The lock counts nested entries, so PropertiesFile can take it again while this scope
        // holds it.
        const juce::InterProcessLock::ScopedLockType lock (settingsProcessLock());

        if (! lock.isLocked())
            return;

        const auto file = getSettingsFile();
        juce::PropertiesFile properties (file, settingsOptions());

        // A file that does not exist counts as valid, so a first write skips this. After the move
        // the reload finds no file and starts empty.
        if (! properties.isValidFile())
        {
            setAsideUnreadableFile (file);
            properties.reload();
        }

        // containsKey is needed because getValue returns empty text for a missing key too; without
        // it, storing an empty value under a new key would be skipped.
        if (properties.containsKey (key) && properties.getValue (key) == value)
            return;

        file.getParentDirectory().createDirectory();
        properties.setValue (key, value);
        // Saves now instead of waiting for the 3000 ms delay in the options.
        properties.saveIfNeeded();
    }
    catch (...)
    {
    }
}
