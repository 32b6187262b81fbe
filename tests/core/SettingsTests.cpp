/*
 * Tests the settings store on disk and the functions that turn stored text into usable values. The
 * store tests use a fixture with a temporary home, because the static getValue and setValue find
 * their file through the environment and need no SettingsManager object. They check results
 * through getValue, the raw file text or the file's state on disk. The SettingsValues tests call
 * parsers on strings, without the fixture. The last test starts a second process that writes to
 * the same store while this one does.
 */
#include "core/SettingsManager.h"
#include "core/SettingsValues.h"
#include "support/ScopedTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// GoogleTest builds a new fixture object for each test, so a value stored by one test cannot make
// another one pass.
class SettingsStoreTest : public ::testing::Test
{
protected:
    ScopedTemporaryHome home;
};

// Reads the file itself, past getValue, to show what has reached the disk. The path is looked up
// on each call, so it follows the current environment.
juce::String fileText()
{
    return SettingsManager::getSettingsFile().loadFileAsString();
}
}

TEST_F (SettingsStoreTest, ConstructionCreatesAnEmptyStoreUnderTheXdgConfigFolder)
{
    const auto file = SettingsManager::getSettingsFile();
    EXPECT_EQ (file.getParentDirectory(), home.getHome().getChildFile (".config/Tavik Sampler"));
    // Asking for the path must not create the file; that is left to the constructor below.
    EXPECT_FALSE (file.exists());

    SettingsManager settings;

    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (SettingsManager::getValue ("lastDirectoryUsedForImport"), "");
}

TEST_F (SettingsStoreTest, XdgConfigHomeMovesTheStore)
{
    const auto config = home.getHome().getChildFile ("elsewhere");
    // The store has to look at the variable when it is used. A path remembered from an earlier
    // call would put the value in the old folder.
    setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);

    SettingsManager::setValue ("k", "v");

    EXPECT_TRUE (config.getChildFile ("Tavik Sampler").isDirectory());
    EXPECT_EQ (SettingsManager::getValue ("k"), "v");
}

TEST_F (SettingsStoreTest, ValuesAreSavedAtOnceAndReadBackExactly)
{
    SettingsManager::setValue (SettingsKeys::lastExportFormat, "flac");
    // These keys differ only in case. A store that ignored case would keep one entry, and both
    // reads below would return "lower".
    SettingsManager::setValue ("Key", "upper");
    SettingsManager::setValue ("key", "lower");

    EXPECT_EQ (SettingsManager::getValue (SettingsKeys::lastExportFormat), "flac");
    EXPECT_EQ (SettingsManager::getValue ("Key"), "upper");
    EXPECT_EQ (SettingsManager::getValue ("key"), "lower");
    EXPECT_TRUE (fileText().contains ("flac"));
}

TEST_F (SettingsStoreTest, RewritingTheSameValueOrAnEmptyKeyLeavesTheFileAlone)
{
    SettingsManager::setValue ("scale", "120");
    const auto before = fileText();
    const auto modified = SettingsManager::getSettingsFile().getLastModificationTime();

    // Time has to pass for a rewrite to show. Identical text leaves the contents equal, and a
    // rewrite within the same millisecond could leave the modification time equal too.
    juce::Thread::sleep (20);
    SettingsManager::setValue ("scale", "120");
    SettingsManager::setValue ("", "anything");

    EXPECT_EQ (fileText(), before);
    EXPECT_EQ (SettingsManager::getSettingsFile().getLastModificationTime(), modified);
}

TEST_F (SettingsStoreTest, AnUnreadableFileReadsEmptyAndIsKeptAsideOnTheNextWrite)
{
    const auto file = SettingsManager::getSettingsFile();
    // Nothing in this test has created the folder yet, and the broken file needs one to be written
    // into.
    file.getParentDirectory().createDirectory();
    // The XML breaks off inside an attribute, so it cannot be parsed.
    file.replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"a\" val=");

    EXPECT_EQ (SettingsManager::getValue ("a"), "");

    SettingsManager::setValue ("b", "2");

    EXPECT_EQ (SettingsManager::getValue ("b"), "2");
    EXPECT_TRUE (file.getSiblingFile (file.getFileName() + ".unreadable").existsAsFile());
}

TEST_F (SettingsStoreTest, BooleanPreferencesWriteTheirDefaultWhenMissing)
{
    // This read also writes: the missing key returns the default and is stored as "true".
    EXPECT_TRUE (SettingsValues::readBoolPreference ("pref", true));
    EXPECT_EQ (SettingsManager::getValue ("pref"), "true");

    // The default applies to a missing key, not to an unknown word: "yes" reads as false although
    // the default is true, and the stored text stays as it was.
    SettingsManager::setValue ("pref", "yes");
    EXPECT_FALSE (SettingsValues::readBoolPreference ("pref", true));
    EXPECT_EQ (SettingsManager::getValue ("pref"), "yes");
}

TEST (SettingsValues, EditorScale)
{
    struct Case { const char* stored; int expected; };   // 0 = automatic fit
    // Numbers are rounded to the nearest ten and held between 50 and 400: 394 gives 390, 395 gives
    // 400, 3 is raised to 50 and 1000 is lowered to 400. Zero, negative numbers and words give the
    // automatic fit.
    const Case cases[] = {
        { "73", 70 }, { "3", 50 }, { "1000", 400 }, { "0", 0 }, { "abc", 0 }, { "", 0 },
        { " 120 ", 120 }, { "45", 50 }, { "394", 390 }, { "395", 400 }, { "-20", 0 }, { "1", 50 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SettingsValues::parseEditorScale (c.stored).value_or (0), c.expected) << "stored " << c.stored;
}

TEST (SettingsValues, RecentImportsMoveToTheFrontWithoutDuplicatesAndKeepTen)
{
    auto list = juce::String();

    for (int i = 0; i < 10; ++i)
        list = SettingsValues::withRecentImport (list, "/a/" + juce::String (i));

    // The list is full, with 9 in front and 0 last. Adding 3 again moves it to the front and keeps
    // ten entries, so the next new path pushes out 0.
    list = SettingsValues::withRecentImport (list, "/a/3");
    auto entries = SettingsValues::splitRecentImports (list);
    ASSERT_EQ (entries.size(), 10);
    EXPECT_EQ (entries[0], "/a/3");
    // The search starts at index 1, behind the front entry, so it would find a second copy.
    EXPECT_EQ (entries.indexOf ("/a/3", false, 1), -1);

    list = SettingsValues::withRecentImport (list, "/a/new");
    entries = SettingsValues::splitRecentImports (list);
    ASSERT_EQ (entries.size(), 10);
    EXPECT_EQ (entries[0], "/a/new");
    EXPECT_FALSE (entries.contains ("/a/0"));   // the oldest one is pushed out
    EXPECT_TRUE (SettingsValues::splitRecentImports ({}).isEmpty());
}

TEST (SettingsValues, ExportChoices)
{
    struct Case { const char* stored; const char* packaging; };   // "" = dialog default
    // Five other words also mean "folder". Case matters: "Zip" is not "zip" and gives no choice.
    const Case cases[] = {
        { "zip", "zip" }, { "folder", "folder" }, { "onebyone", "folder" }, { "individual", "folder" },
        { "replace", "folder" }, { "replace_keep", "folder" }, { "replace_new", "folder" }, { "Zip", "" }, { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SettingsValues::parseExportPackaging (c.stored).value_or (""), juce::String (c.packaging)) << c.stored;

    // The second argument decides whether "mp3" is accepted; when it is not, the result is "wav".
    EXPECT_EQ (SettingsValues::parseExportFormat ("mp3", true), "mp3");
    EXPECT_EQ (SettingsValues::parseExportFormat ("mp3", false), "wav");
    EXPECT_EQ (SettingsValues::parseExportFormat ("", true), "wav");
    EXPECT_EQ (SettingsValues::parseExportFormat ("opus", false), "opus");
    EXPECT_EQ (SettingsValues::parseExportSampleRate ("48000").value_or (""), "48000");
    EXPECT_FALSE (SettingsValues::parseExportSampleRate ("96000").has_value());
    // A depth counts only if the list passed in contains it; 32 is not there, so the result is
    // "match".
    EXPECT_EQ (SettingsValues::parseExportBitDepth ("24", { "16", "24" }), "24");
    EXPECT_EQ (SettingsValues::parseExportBitDepth ("32", { "16", "24" }), "match");
    EXPECT_TRUE (SettingsValues::parseIncludeTails ("true"));
    EXPECT_FALSE (SettingsValues::parseIncludeTails ("1"));
    EXPECT_TRUE (SettingsValues::parseReelHdQuality (""));
    EXPECT_FALSE (SettingsValues::parseReelHdQuality ("false"));
}

// Two processes writing different keys at the same moment: with the store's process lock held
// across each read-modify-write, neither loses the other's values.
TEST_F (SettingsStoreTest, ConcurrentWritersInTwoProcessesKeepEveryValue)
{
    constexpr int writes = 40;
    // Creates the store file before the child starts, so the two processes compete over updates
    // and not over creation.
    SettingsManager settings;

    juce::ChildProcess child;
    // The child inherits this process's environment and so finds the same temporary home. Its
    // arguments are the key prefix and the number of values.
    ASSERT_TRUE (child.start (juce::StringArray { TAVIK_SETTINGS_WRITER, "child", juce::String (writes) },
                              juce::ChildProcess::wantStdErr));

    for (int i = 0; i < writes; ++i)
        SettingsManager::setValue ("parent" + juce::String (i), juce::String (i));

    // The child must have ended before the values are read, or its last ones could still be
    // missing.
    ASSERT_TRUE (child.waitForProcessToFinish (60000));
    ASSERT_EQ (child.getExitCode(), 0u) << child.readAllProcessOutput();

    for (int i = 0; i < writes; ++i)
    {
        // All 80 values must be there. If one process wrote back a copy read before the other
        // saved "child7", that key would be gone.
        EXPECT_EQ (SettingsManager::getValue ("parent" + juce::String (i)), juce::String (i));
        EXPECT_EQ (SettingsManager::getValue ("child" + juce::String (i)), juce::String (i));
    }
}
