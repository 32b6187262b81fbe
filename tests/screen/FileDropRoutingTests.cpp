/*
 * Checks the two decisions about dropped files as plain functions of paths and a page number. The
 * drag check is all or nothing, while the import plan leaves out what is not audio and places the
 * rest, so a mixed set can be refused as a drag and still give imports when delivered.
 */
#include "ui/screen/FileDropRouting.h"

#include <gtest/gtest.h>

namespace
{
juce::StringArray audioFiles (int count)
{
    juce::StringArray files;

    // The index in the name lets a test see the order; nothing is written to disk, so the rules
    // must hold for paths alone.
    for (int i = 0; i < count; ++i)
        files.add ("/tmp/loop" + juce::String (i) + ".wav");

    return files;
}

TEST (FileDropRouting, OneFileGoesToTheShownTrackAndSeveralToTheTracksInOrder)
{
    // Page 0 is the performance page and page n shows track n - 1, so one file on page 6 goes to
    // track 5, and page 12 is held to the last track, 8.
    struct Row { juce::StringArray files; int page; std::vector<int> tracks; juce::String hint; const char* name; };
    const Row rows[] = {
        { audioFiles (1), 0, { 0 }, "Imported into Audio Track 1 (drop on a track page to target it)", "one file on the performance page" },
        { audioFiles (1), 6, { 5 }, {}, "one file on the page of track 5" },
        { audioFiles (1), 12, { 8 }, {}, "a page past the last track" },
        { audioFiles (3), 6, { 0, 1, 2 }, {}, "three files from track 0 whatever the page" },
        { audioFiles (12), 0, { 0, 1, 2, 3, 4, 5, 6, 7, 8 }, {}, "twelve files: the first nine" },
        { { "/tmp/a.txt", "/tmp/b.WAV", "/tmp/c.flac" }, 3, { 0, 1 }, {}, "a delivered mixed drop imports only the audio" },
        { { "/tmp/a.txt" }, 3, {}, {}, "no audio file" },
    };

    for (const auto& row : rows)
    {
        const auto plan = FileDropRouting::plan (row.files, row.page);
        std::vector<int> tracks;

        for (const auto& import : plan.imports)
            tracks.push_back (import.track);

        EXPECT_EQ (tracks, row.tracks) << row.name;
        EXPECT_EQ (plan.hint, row.hint) << row.name;
    }

    const auto twelve = FileDropRouting::plan (audioFiles (12), 4);
    EXPECT_EQ (twelve.imports.back().file.getFileName(), "loop8.wav") << "in drop order";
}

TEST (FileDropRouting, ADragIsWelcomeOnlyWhenEveryFileIsAudio)
{
    struct Row { juce::StringArray files; bool accepted; const char* name; };
    const Row rows[] = {
        { {}, true, "nothing named yet" },
        { { "/x/LOOP.WAV" }, true, "capitals" },
        { { "/x/a.mp3", "/x/b.aif", "/x/c.aiff", "/x/d.ogg", "/x/e.opus", "/x/f.flac", "/x/g.aifc" }, true, "every type" },
        { { "/x/a.wav", "/x/notes.txt" }, false, "a text file among them" },
        { { "/x/wav" }, false, "no extension" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (FileDropRouting::acceptsDrag (row.files), row.accepted) << row.name;
}
}
