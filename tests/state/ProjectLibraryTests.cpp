/*
 * Checks ProjectLibrary against real files under a temporary home folder: how a folder name yields
 * a session number, how a listing entry is read from a project's start tag, how the list is
 * ordered, and how loading reports failure. Most cases are rows of a table, each tagged with its
 * name or folder so that a failure points to its row. Listing and loading are held to different
 * rules: a listing entry needs a PLUGINSTATE root in either case, while loading takes any root
 * that parses. The fixture gives each test its own home and library.
 */
#include "core/ApplicationPaths.h"
#include "state/ProjectLibrary.h"
#include "support/ScopedTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
class ProjectLibraryTest : public ::testing::Test
{
protected:
    // Only names the folder; nothing here creates it, so a test that has written no project runs
    // against a root that does not exist.
    juce::File root() const { return home.getHome().getChildFile ("Data"); }

    // A session folder's project file with `startTag` as its root element's start tag.
    juce::File writeProject (const juce::String& folderName, const juce::String& startTag)
    {
        const auto file = ProjectLibrary::getProjectFile (root().getChildFile (folderName));
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and this
        // method has to return a file.
        EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        // The closing tag is always PLUGINSTATE, so a start tag such as <OTHER> or <pluginstate>
        // gives a document that is not well formed as a whole. That suits the listing, which is
        // expected to judge the start tag alone.
        EXPECT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + startTag
                                           + "<ParameterState version=\"1\"/></PLUGINSTATE>"));
        return file;
    }

    std::vector<int> listedSessions() const
    {
        std::vector<int> sessions;

        for (const auto& entry : library.listProjects())
            sessions.push_back (entry.sessionNumber);

        return sessions;
    }

    // Must be declared before library: members are initialised in declaration order, and library's
    // initialiser calls root(), which reads home.
    ScopedTemporaryHome home;
    ProjectLibrary library { root(), "Session " };
};
}

TEST_F (ProjectLibraryTest, SessionNumbersAreFiveDigitsAfterTheExactPrefix)
{
    struct Row { const char* folder; int expected; };
    // 0 stands for "not a session folder". Exactly five digits must follow the prefix, so 10000
    // and 99999 are the outer values accepted. "Session -1234" and "Session 12a45" also have five
    // characters there, but not five digits.
    const Row rows[] = {
        { "Session 10000", 10000 }, { "Session 99999", 99999 }, { "Session 1234", 0 }, { "Session 100000", 0 },
        { "session 12345", 0 }, { "Session ", 0 }, { "Session 12a45", 0 }, { "Session -1234", 0 },
        { "Session 012345", 0 }, { "Other 12345", 0 },
    };

    for (const auto& row : rows)
        EXPECT_EQ (ProjectLibrary::parseSessionNumber (root().getChildFile (row.folder), "Session "), row.expected) << row.folder;

    EXPECT_EQ (ProjectLibrary::getProjectFile ({}), juce::File());
    EXPECT_EQ (ProjectLibrary::getProjectFile (root()).getFileName(), "Project.tavikproject");
}

TEST_F (ProjectLibraryTest, AnEntryIsReadFromTheStartTagAlone)
{
    struct Row { const char* name; juce::String startTag; bool valid; juce::String projectName; juce::int64 savedAtMs; juce::String tracks; };
    // juce::Time counts months from 0, so 3 is April, and the final false means UTC; together they
    // match 2026-04-04T12:00:00.000Z in the first row.
    const auto noon = juce::Time (2026, 3, 4, 12, 0, 0, 0, false);
    const Row rows[] = {
        { "full", "<PLUGINSTATE version=\"1\" projectName=\"Groove\" projectSavedAt=\"2026-04-04T12:00:00.000Z\" projectTracks=\"kick, snare\">",
          true, "Groove", noon.toMilliseconds(), "kick, snare" },
        { "other case of the tag", "<pluginstate projectName=\"x\">", true, "x", -1, {} },
        { "empty name stays empty", "<PLUGINSTATE projectName=\"\">", true, "", -1, {} },
        { "missing name", "<PLUGINSTATE>", true, "Untitled Project", -1, {} },
        { "unreadable time", "<PLUGINSTATE projectSavedAt=\"yesterday\">", true, "Untitled Project", 0, {} },
        { "another root", "<SOMETHING projectName=\"x\">", false, {}, 0, {} },
        { "not XML", "PLUGINSTATE", false, {}, 0, {} },
    };

    for (const auto& row : rows)
    {
        const auto file = writeProject ("Session 12345", row.startTag);
        const auto entry = ProjectLibrary::readProjectListEntry (file);
        // An entry that is not valid still carries the file it was asked about, so both checks
        // come before the skip.
        EXPECT_EQ (entry.valid, row.valid) << row.name;
        EXPECT_EQ (entry.projectFile, file) << row.name;

        if (! row.valid)
            continue;

        EXPECT_EQ (entry.sessionNumber, 12345) << row.name;
        EXPECT_EQ (entry.projectName, row.projectName) << row.name;
        EXPECT_EQ (entry.projectTracks, row.tracks) << row.name;
        // A row's -1 means the time attribute is absent and the file's own modification time is
        // expected. An attribute that is present but unreadable gives 0 instead, with no fallback
        // to the file.
        const auto expectedMs = row.savedAtMs >= 0 ? row.savedAtMs : file.getLastModificationTime().toMilliseconds();
        EXPECT_EQ (entry.savedAtMs, expectedMs) << row.name;
    }

    EXPECT_FALSE (ProjectLibrary::readProjectListEntry (root().getChildFile ("Session 12345")).valid);   // a folder
    EXPECT_FALSE (ProjectLibrary::readProjectListEntry ({}).valid);
}

namespace
{
// A project whose listing read (its first 64 KB) ends inside the three-byte character that follows
// the start tag.
juce::MemoryBlock projectCutInsideACharacter()
{
    const juce::String start ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PLUGINSTATE projectName=\"Groove\"><Note text=\"");
    // start is plain ASCII, so start and padding fill 65,534 bytes. The three-byte character then
    // takes offsets 65,534 to 65,536, and a read of 65,536 bytes ends with two of its three bytes.
    const auto pad = 64 * 1024 - 2 - (int) start.getNumBytesAsUTF8();
    const auto text = start + juce::String::repeatedString ("x", pad) + juce::String::fromUTF8 ("\xe2\x82\xac") + "\"/></PLUGINSTATE>";
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}
}

TEST_F (ProjectLibraryTest, OnlyWholeValidTextReachesTheStartTagParser)
{
    // Broken characters after an XML declaration's start: the parser stepped over them past the
    // text's end (a coverage-guided fuzzer's finding, minimised).
    const juce::uint8 broken[] = { '<', '?', 'x', 'e', 0xd7, 0xd7, 0xd7, 0xd7, 0xd0, 0xfd, 0xff, 0xff, 0xfd, 0xff, 0xff,
                                   '>', 'A', '?', '>', 0xd0, 0xfd, 0xff, 0xff };
    const juce::uint8 strayByte[] = { '<', 'P', 'L', 'U', 'G', 'I', 'N', 'S', 'T', 'A', 'T', 'E', 0x82, '/', '>' };

    struct Row { const char* name; juce::MemoryBlock bytes; bool valid; };
    const Row rows[] = {
        { "broken characters", { broken, sizeof (broken) }, false },
        { "a stray continuation byte in the tag", { strayByte, sizeof (strayByte) }, false },
        { "the read ends inside a character", projectCutInsideACharacter(), true },
    };

    for (const auto& row : rows)
    {
        const auto file = ProjectLibrary::getProjectFile (root().getChildFile ("Session 12345"));
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        // Written as raw bytes, since these sequences are not valid UTF-8 and have to reach the
        // file unchanged.
        ASSERT_TRUE (file.replaceWithData (row.bytes.getData(), row.bytes.getSize()));

        const auto entry = ProjectLibrary::readProjectListEntry (file);
        EXPECT_EQ (entry.valid, row.valid) << row.name;
        EXPECT_EQ (entry.projectName, row.valid ? "Groove" : "") << row.name;
    }
}

TEST_F (ProjectLibraryTest, TheListHoldsValidProjectsNewestFirst)
{
    EXPECT_TRUE (library.listProjects().empty());   // no root folder yet

    writeProject ("Session 10000", "<PLUGINSTATE projectSavedAt=\"2026-01-01T00:00:00.000Z\">");
    writeProject ("Session 99999", "<PLUGINSTATE projectSavedAt=\"2026-01-01T00:00:00.000Z\">");
    // With its offset this is 23:00 UTC on 31 January, still later than the two projects dated 1
    // January.
    writeProject ("Session 20000", "<PLUGINSTATE projectSavedAt=\"2026-02-01T00:00:00.000+01:00\">");
    writeProject ("Session 30000", "<PLUGINSTATE projectSavedAt=\"not a time\">");
    writeProject ("Session 1234", "<PLUGINSTATE>");
    writeProject ("Session 100000", "<PLUGINSTATE>");
    writeProject ("Session 40000", "<OTHER>");
    // A session folder without a project file, then one where a directory stands at the project
    // file's path; neither may be listed.
    root().getChildFile ("Session 50000").createDirectory();
    ProjectLibrary::getProjectFile (root().getChildFile ("Session 60000")).createDirectory();

    // Undated: the file's own time, which is now.
    writeProject ("Session 70000", "<PLUGINSTATE>");

    // 99999 and 10000 carry the same time, so the higher session number comes first. 30000 has an
    // unreadable time, which counts as 0 and puts it last.
    EXPECT_EQ (listedSessions(), (std::vector<int> { 70000, 20000, 99999, 10000, 30000 }));
}

TEST_F (ProjectLibraryTest, LoadingNamesWhatFailed)
{
    const auto folder = root().getChildFile ("Session 12345");
    const auto file = ProjectLibrary::getProjectFile (folder);
    const juce::ValueTree kept ("Kept");

    struct Row { const char* name; juce::String text; bool createFile; juce::String error; juce::String loadedType; };
    const Row rows[] = {
        { "missing", {}, false, "Project file does not exist: " + file.getFullPathName(), {} },
        { "truncated", "<PLUGINSTATE version=\"1\"><ParameterState", true, "XML parse error in: " + file.getFullPathName(), {} },
        { "nested past the bounds", juce::String ("<a>").repeatedString ("<a>", 40), true, "XML parse error in: " + file.getFullPathName(), {} },
        { "a processing instruction the parser loops on", "<PLUGINSTATE><?x?>b</PLUGINSTATE>", true, "XML parse error in: " + file.getFullPathName(), {} },
        { "another root loads", "<OTHER a=\"1\"><B/></OTHER>", true, {}, "OTHER" },
        { "a project", "<PLUGINSTATE version=\"1\"><ParameterState version=\"1\"/></PLUGINSTATE>", true, {}, "PLUGINSTATE" },
    };

    for (const auto& row : rows)
    {
        // Each row starts without a project file, so no row can load the text left by the one
        // before.
        file.deleteFile();

        if (row.createFile)
        {
            folder.createDirectory();
            file.replaceWithText (row.text);
        }

        // Points state back at the Kept tree for each row; finding that type afterwards shows that
        // a failed load left the caller's state alone.
        auto state = kept;
        const auto result = ProjectLibrary::loadProjectState (folder, state);
        EXPECT_EQ (result.getErrorMessage(), row.error) << row.name;
        EXPECT_EQ (state.getType().toString(), row.loadedType.isEmpty() ? juce::String ("Kept") : row.loadedType) << row.name;
    }

    juce::ValueTree none;
    // An empty folder gives an empty project file, so the message ends with no path.
    EXPECT_EQ (ProjectLibrary::loadProjectState ({}, none).getErrorMessage(), "Project file does not exist: ");
}
