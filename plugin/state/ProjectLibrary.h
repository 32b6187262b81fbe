#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// A short summary of one saved project, read from its project file's start tag alone.
struct ProjectListEntry
{
    int sessionNumber = 0;              // from the name of the project file's folder; 0 when it does not parse
    juce::String projectName;
    juce::String projectSavedAt;        // as stored
    juce::int64 savedAtMs = 0;          // 0 when it cannot be determined
    juce::String projectTracks;
    juce::File projectFile;             // the file the entry was read from, also for an invalid entry
    bool valid = false;                 // the file exists and its root element is "PLUGINSTATE"
};

// Where projects live on disk: each "Session n" folder under the data root holds one project file,
// the session's whole "PLUGINSTATE" document with its name, save time and track names on the root.
// The library only reads; the project commands write.
//
// Threads: message thread.
class ProjectLibrary
{
public:
    ProjectLibrary (const juce::File& rootFolder, const juce::String& folderPrefix);

    // The session folder's project file, "Project.tavikproject"; empty for a folder without a path.
    static juce::File getProjectFile (const juce::File& sessionFolder);

    // The number after `prefix` in the folder's own name when it lies in 10000..99999, else 0.
    static int parseSessionNumber (const juce::File& folder, const juce::String& prefix);

    static ProjectListEntry readProjectListEntry (const juce::File& projectFile);

    // The valid projects under the root, newest first (equal times: the higher session first).
    std::vector<ProjectListEntry> listProjects() const;

    // The whole project document as a tree; on failure `state` keeps what it held.
    static juce::Result loadProjectState (const juce::File& sessionFolder, juce::ValueTree& state);

private:
    juce::File rootFolder;
    juce::String folderPrefix;

    JUCE_DECLARE_NON_COPYABLE (ProjectLibrary)
};
