#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

// The files this plug-in's exports wrote in this session, newest last. The drag-to-host card
// offers the newest one and deletes a file only when it is one of these, so that a path that
// reached the card any other way is never removed from the user's disk.
//
// Threads: the export jobs' completion records (any thread, never the audio thread); the views
// read and forget on the message thread. A short lock guards the list.
class ExportedFiles
{
public:
    void record (const juce::File& file)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        paths.removeString (file.getFullPathName());
        paths.add (file.getFullPathName());
    }

    juce::String newest() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return paths.isEmpty() ? juce::String() : paths[paths.size() - 1];
    }

    bool madeByExport (const juce::String& path) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return path.isNotEmpty() && paths.contains (path);
    }

    void forget (const juce::String& path)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        paths.removeString (path);
    }

private:
    mutable std::mutex mutex;
    juce::StringArray paths;
};
