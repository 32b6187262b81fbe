/*
 * Filters dropped paths by extension and pairs each kept file with a track index; plan() only
 * decides, and its caller does the importing.
 */
#include "FileDropRouting.h"

#include "core/SessionModel.h"

namespace
{
    constexpr const char* audioExtensions[] = { ".wav", ".mp3", ".aif", ".aiff", ".aifc", ".flac", ".ogg", ".opus" };
}

namespace FileDropRouting
{
bool isAudioFile (const juce::String& path)
{
    for (const auto* extension : audioExtensions)
        if (path.endsWithIgnoreCase (extension))
            return true;

    return false;
}

bool acceptsDrag (const juce::StringArray& paths)
{
    for (const auto& path : paths)
        if (! isAudioFile (path))
            return false;

    return true;
}

Plan plan (const juce::StringArray& paths, int activePage)
{
    Plan result;

    for (const auto& path : paths)
    {
        // Counts kept files, not paths: a.wav, notes.txt, b.mp3 give tracks 0 and 1, so a skipped
        // file uses up no track.
        if ((int) result.imports.size() == maxFiles)
            break;

        if (isAudioFile (path))
            result.imports.push_back ({ juce::File (path), (int) result.imports.size() });
    }

    if (result.imports.size() == 1)
    {
        // A lone file was numbered 0 in the loop; the shown page's track replaces that.
        result.imports.front().track = SessionModel::trackShownOnPage (activePage);

        if (activePage == 0)
            result.hint = "Imported into Audio Track 1 (drop on a track page to target it)";
    }

    return result;
}
}
