/*
 * Filters stem records down to their folder paths; a project file is first parsed into the same
 * kind of table, so both sources pass one filter.
 */
#include "SavedStemFolders.h"

#include "PluginStateReader.h"
#include "ProjectLibrary.h"

namespace SavedStemFolders
{
juce::StringArray ofTable (const StemCacheTable& table)
{
    juce::StringArray folders;

    for (const auto& record : table)
        if (record.stemsSaved && record.folderPath.isNotEmpty())
            folders.addIfNotAlreadyThere (record.folderPath);

    return folders;
}

juce::StringArray ofProject (const juce::File& sessionFolder, const juce::File& stemCacheRoot)
{
    juce::ValueTree project;

    // An empty path is tested first, so no load is tried for it.
    if (sessionFolder.getFullPathName().isEmpty() || ProjectLibrary::loadProjectState (sessionFolder, project).failed())
        return {};

    return ofTable (PluginStateReader::readStemCacheTable (project.getChildWithName ("InternalState"), stemCacheRoot));
}
}
