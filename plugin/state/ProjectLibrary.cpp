/*
 * Finds and reads saved projects: one project file per session folder, with the session number in
 * the folder's name. The listing walks the root's folders, reads only the head of each project
 * file and sorts the valid entries by save time, newest first. Opening takes another path and
 * parses the whole file into a value tree. Nothing here writes to disk.
 */
#include "ProjectLibrary.h"

#include "BoundedXml.h"

#include "core/ApplicationPaths.h"

#include <algorithm>

namespace
{
    // The start tag with its three summary attributes fits well within this; the listing never
    // reads the state tree behind it.
    constexpr int startTagBytes = 64 * 1024;

    std::unique_ptr<juce::XmlElement> readStartTag (const juce::File& file)
    {
        juce::FileInputStream in (file);

        if (! in.openedOk())
            return nullptr;

        juce::MemoryBlock head;
        // A shorter file simply fills less of the block, so its real size is passed on rather than
        // the limit.
        in.readIntoMemoryBlock (head, startTagBytes);
        return BoundedXml::parseStartTag (static_cast<const char*> (head.getData()), head.getSize());
    }

    juce::int64 savedAtMillis (const juce::String& savedAt, const juce::File& file)
    {
        // A file without a saved time sorts by its modification time; one with an unreadable time
        // gets 0 and sorts last.
        if (savedAt.isEmpty())
            return file.getLastModificationTime().toMilliseconds();

        // The framework's reader gives time 0 for a text it cannot read.
        return juce::Time::fromISO8601 (savedAt).toMilliseconds();
    }
}

ProjectLibrary::ProjectLibrary (const juce::File& root, const juce::String& prefix)
    : rootFolder (root), folderPrefix (prefix)
{
}

juce::File ProjectLibrary::getProjectFile (const juce::File& sessionFolder)
{
    if (sessionFolder.getFullPathName().isEmpty())
        return {};

    return sessionFolder.getChildFile ("Project").withFileExtension ("tavikproject");
}

// Returns 0 for a name that is not a session folder. After the prefix, "12345" gives 12345, while
// "01234" reads as 1234 and is refused by the range check.
int ProjectLibrary::parseSessionNumber (const juce::File& folder, const juce::String& prefix)
{
    const auto name = folder.getFileName();

    if (! name.startsWith (prefix))
        return 0;

    const auto digits = name.substring (prefix.length());

    // The limit of five digits keeps the number well within an int before it is converted.
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 5)
        return 0;

    const auto number = digits.getIntValue();
    return number >= 10000 && number <= 99999 ? number : 0;
}

ProjectListEntry ProjectLibrary::readProjectListEntry (const juce::File& projectFile)
{
    ProjectListEntry entry;
    entry.projectFile = projectFile;

    // The early returns leave the entry invalid, with only its file filled in.
    if (projectFile.getFullPathName().isEmpty() || ! projectFile.existsAsFile())
        return entry;

    const auto root = readStartTag (projectFile);

    if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("PLUGINSTATE"))
        return entry;

    // The method is static, so the prefix comes from ApplicationPaths and not from a library's own
    // folderPrefix.
    entry.sessionNumber = parseSessionNumber (projectFile.getParentDirectory(), ApplicationPaths::getSessionFolderPrefix());
    entry.projectName = root->hasAttribute ("projectName") ? root->getStringAttribute ("projectName")
                                                           : ApplicationPaths::getUntitledProjectName();
    entry.projectSavedAt = root->getStringAttribute ("projectSavedAt");
    entry.savedAtMs = savedAtMillis (entry.projectSavedAt, projectFile);
    entry.projectTracks = root->getStringAttribute ("projectTracks");
    entry.valid = true;
    return entry;
}

std::vector<ProjectListEntry> ProjectLibrary::listProjects() const
{
    std::vector<ProjectListEntry> entries;

    if (rootFolder.getFullPathName().isEmpty() || ! rootFolder.isDirectory())
        return entries;

    // The wildcard only narrows the search; parseSessionNumber decides which folders count.
    for (const auto& folder : rootFolder.findChildFiles (juce::File::findDirectories, false, folderPrefix + "*"))
    {
        if (parseSessionNumber (folder, folderPrefix) == 0)
            continue;

        if (auto entry = readProjectListEntry (getProjectFile (folder)); entry.valid)
            entries.push_back (std::move (entry));
    }

    std::sort (entries.begin(), entries.end(), [] (const ProjectListEntry& a, const ProjectListEntry& b)
    {
        // Equal times fall back to the higher session number, so the order does not depend on how
        // the file system lists folders.
        return a.savedAtMs != b.savedAtMs ? a.savedAtMs > b.savedAtMs : a.sessionNumber > b.sessionNumber;
    });

    return entries;
}

juce::Result ProjectLibrary::loadProjectState (const juce::File& sessionFolder, juce::ValueTree& state)
{
    const auto file = getProjectFile (sessionFolder);

    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return juce::Result::fail ("Project file does not exist: " + file.getFullPathName());

    // Outside XML: measured against the bounds before the framework parses it.
    const auto root = BoundedXml::parseFile (file);

    // The caller's tree is assigned only after each check has passed, so a failure leaves it
    // untouched.
    if (root == nullptr)
        return juce::Result::fail ("XML parse error in: " + file.getFullPathName());

    auto tree = juce::ValueTree::fromXml (*root);

    if (! tree.isValid())
        return juce::Result::fail ("File does not contain a valid project: " + file.getFullPathName());

    state = tree;
    return juce::Result::ok();
}
