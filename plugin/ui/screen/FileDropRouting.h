#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Where dropped audio files go: one file onto the shown track, two to nine onto the tracks from
// the first onward, whatever the page; later files and files of other types are left out.
namespace FileDropRouting
{
    constexpr int maxFiles = 9;

    struct Import
    {
        juce::File file;
        int track;
    };

    struct Plan
    {
        std::vector<Import> imports;
        juce::String hint;   // empty unless the drop needs explaining
    };

    // An audio file the import reads, by its extension in any case.
    bool isAudioFile (const juce::String& path);

    // A drag is welcome when it is empty or holds audio files only.
    bool acceptsDrag (const juce::StringArray& paths);

    Plan plan (const juce::StringArray& paths, int activePage);
}
