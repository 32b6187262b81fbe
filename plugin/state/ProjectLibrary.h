#pragma once

#include <juce_core/juce_core.h>

// Where projects live on disk.
class ProjectLibrary
{
public:
    // The session folder's project file, "Project.tavikproject"; empty for a folder without a path.
    static juce::File getProjectFile (const juce::File& sessionFolder)
    {
        if (sessionFolder.getFullPathName().isEmpty())
            return {};

        return sessionFolder.getChildFile ("Project").withFileExtension ("tavikproject");
    }
};
