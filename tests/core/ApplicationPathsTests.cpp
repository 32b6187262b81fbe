/*
 * Checks where the program looks for its helper programs, models, session folders and caches, and
 * that the answers follow the disk and the environment at the moment of asking. Most tests build a
 * small file tree under a temporary home, ask for a path, change the tree and ask again, so the
 * order of steps inside a test matters. An empty juce::File stands for "not available" throughout.
 * The later tests use a real PluginProcessor, whose session number ties it to a folder on disk,
 * and pin down stored names and codes as well as which stem folders a cleanup deletes.
 */
#include "core/ApplicationPaths.h"
#include "core/StemTable.h"
#include "processor/PluginProcessor.h"
#include "support/ScopedTestEnvironment.h"

#include "platform/linux/PlatformFolders.h"
#include "support/EngineParts.h"

#include <gtest/gtest.h>

namespace
{
// Gives each test a fresh home and points the product folder inside it. The product folder is
// named but not created, so a test starts with nothing installed and calls createDirectory when it
// wants one.
class PathsTest : public ::testing::Test
{
protected:
    juce::File product() const { return home.getHome().getChildFile ("product"); }

    // Must stay declared before productFolder: members are constructed in declaration order, and
    // productFolder's initializer already calls home.getHome(). Destruction runs the other way
    // round, so the override ends before the home goes.
    ScopedTemporaryHome home;
    ScopedProductFolder productFolder { home.getHome().getChildFile ("product") };
};

std::vector<juce::File> componentPaths()
{
    using namespace ApplicationPaths;
    // Looked up anew on every call, so the list reflects the files present at that moment.
    return { getLameExecutable(), getFfmpegExecutable(), getMlFolder(), getStemModelXmlFile(), getStemModelBinFile(),
             getOpenVinoFolder(), getOpenVinoRuntimeLibrary(), getStemHelperExecutable(), getCaptureHelperApp() };
}
}

TEST_F (PathsTest, WithoutTheProductFolderEveryComponentIsMissing)
{
    // This file lies in the home itself, beside the missing product folder, so finding it would
    // mean the lookup had searched outside.
    home.getHome().getChildFile ("ffmpeg").replaceWithText ("x");   // components elsewhere do not count

    for (const auto& file : componentPaths())
        EXPECT_EQ (file, juce::File());
}

TEST_F (PathsTest, ComponentsInsideTheProductFolder)
{
    // The folder alone changes several answers. The lame, stem model and stem helper paths are now
    // given although no such files exist, while ffmpeg and the capture helper still need to be
    // found on disk.
    product().createDirectory();

    EXPECT_EQ (ApplicationPaths::getLameExecutable(), product().getChildFile ("lame"));   // not checked itself
    EXPECT_EQ (ApplicationPaths::getFfmpegExecutable(), juce::File());
    EXPECT_EQ (ApplicationPaths::getStemModelXmlFile(), product().getChildFile ("ML/htdemucs_fwd.xml"));
    EXPECT_EQ (ApplicationPaths::getStemModelBinFile(), product().getChildFile ("ML/htdemucs_fwd.bin"));
    EXPECT_EQ (ApplicationPaths::getStemHelperExecutable(), product().getChildFile ("OpenVINO/TavikStemSeparation"));
    EXPECT_EQ (ApplicationPaths::getCaptureHelperApp(), juce::File());

    product().getChildFile ("ffmpeg").createDirectory();
    EXPECT_EQ (ApplicationPaths::getFfmpegExecutable(), juce::File()) << "a folder is no executable";

    // The folder has to go first, because a file cannot take its name while it exists.
    product().getChildFile ("ffmpeg").deleteRecursively();
    product().getChildFile ("ffmpeg").replaceWithText ("#!/bin/sh\n");
    // No execute permission was set, so for the product's own ffmpeg being a regular file is
    // enough. Programs found on PATH or in the system folder must be executable as well.
    EXPECT_EQ (ApplicationPaths::getFfmpegExecutable(), product().getChildFile ("ffmpeg"));
}

TEST_F (PathsTest, SystemEncodersOnPathStandInForMissingOnes)
{
    const auto bin = home.getHome().getChildFile ("bin");
    bin.createDirectory();

    for (auto* name : { "lame", "ffmpeg" })
    {
        bin.getChildFile (name).replaceWithText ("#!/bin/sh\n");
        // The permission is part of the lookup: taking it away from lame further down makes that
        // same file stop counting.
        bin.getChildFile (name).setExecutePermission (true);
    }

    EXPECT_EQ (ApplicationPaths::getLameExecutable(), bin.getChildFile ("lame"));
    EXPECT_EQ (ApplicationPaths::getFfmpegExecutable(), bin.getChildFile ("ffmpeg"));

    // With the product folder present but holding only ffmpeg, the two encoders part ways: ffmpeg
    // now comes from the product, while lame, missing there, still comes from PATH.
    product().createDirectory();
    product().getChildFile ("ffmpeg").replaceWithText ("#!/bin/sh\n");
    EXPECT_EQ (ApplicationPaths::getFfmpegExecutable(), product().getChildFile ("ffmpeg"));
    EXPECT_EQ (ApplicationPaths::getLameExecutable(), bin.getChildFile ("lame"));

    bin.getChildFile ("lame").setExecutePermission (false);
    // With no runnable lame on PATH the answer falls back to the product's path, even though no
    // file is there. A caller therefore cannot take a non-empty lame path as proof that the
    // program exists.
    EXPECT_EQ (ApplicationPaths::getLameExecutable(), product().getChildFile ("lame"));
}

// The video encoder: the product's own, else the first on PATH, else the distribution's.
TEST_F (PathsTest, FfmpegComesFromTheProductFolderThenPathThenTheSystemProgramFolder)
{
    const auto bin = home.getHome().getChildFile ("bin");
    const auto system = home.getHome().getChildFile ("usr-bin");
    // Writes the same script each time, so the folder and the execute permission are the sole
    // differences between the steps below.
    const auto writeProgram = [] (const juce::File& folder, bool executable)
    {
        folder.createDirectory();
        folder.getChildFile ("ffmpeg").replaceWithText ("#!/bin/sh\n");
        folder.getChildFile ("ffmpeg").setExecutePermission (executable);
    };

    EXPECT_EQ (PlatformFolders::getSystemProgramFolder(), system);
    EXPECT_EQ (ApplicationPaths::getFfmpegExecutable(), juce::File()) << "nowhere";

    // The steps go from the lowest priority to the highest and leave the earlier copies in place,
    // so each new answer shows that one place wins over those before it.
    writeProgram (system, false);
    EXPECT_EQ (ApplicationPaths::getFfmpegExecutable(), juce::File()) << "a system file that cannot run does not count";

    writeProgram (system, true);
    EXPECT_EQ (ApplicationPaths::getFfmpegExecutable(), system.getChildFile ("ffmpeg"));

    writeProgram (bin, true);
    EXPECT_EQ (ApplicationPaths::getFfmpegExecutable(), bin.getChildFile ("ffmpeg")) << "PATH before the system folder";

    writeProgram (product(), true);
    EXPECT_EQ (ApplicationPaths::getFfmpegExecutable(), product().getChildFile ("ffmpeg")) << "the product's own first";

    // An executable bin/ffmpeg exists by now, and from usr-bin this relative path would lead
    // straight to it. The empty result therefore comes from refusing the path, not from a missing
    // file.
    EXPECT_EQ (PlatformFolders::findSystemProgram ("../bin/ffmpeg"), juce::File()) << "a name, not a path";
}

// $TAVIK_PRODUCT_FOLDER moves the product folder when it names an absolute path; a
// folder a test set for itself comes first.
TEST (ProductFolder, TheEnvironmentMovesIt)
{
    // Uses no PathsTest fixture, because the product folder it sets would take precedence and hide
    // the environment variable.
    const auto* variable = PlatformFolders::productFolderVariable;
    const auto saved = juce::SystemStats::getEnvironmentVariable (variable, {});

    struct Row { const char* value; const char* expected; const char* name; };
    // The absolute path must stay the last row: its value remains in the environment after the
    // loop, and the check that follows the scoped override relies on it.
    const Row rows[] = {
        { nullptr, "/opt/tavik-sampler", "unset" },
        { "", "/opt/tavik-sampler", "empty" },
        { "relative/folder", "/opt/tavik-sampler", "a relative path" },
        { "/srv/tavik", "/srv/tavik", "an absolute path" },
    };

    for (const auto& row : rows)
    {
        // A null value means the variable is removed, since setenv needs a real string.
        if (row.value == nullptr)
            unsetenv (variable);
        else
            setenv (variable, row.value, 1);

        EXPECT_EQ (PlatformFolders::getProductFolder(), juce::File (row.expected)) << row.name;
    }

    {
        // The override lasts for this block. Its destructor runs at the closing brace, before the
        // environment's folder is expected again.
        const ScopedProductFolder chosen { juce::File ("/srv/chosen") };
        EXPECT_EQ (PlatformFolders::getProductFolder(), juce::File ("/srv/chosen")) << "the test's own first";
    }

    EXPECT_EQ (PlatformFolders::getProductFolder(), juce::File ("/srv/tavik")) << "then the environment's again";
    // The environment belongs to the whole process, so later tests would see the change. The
    // checks above are EXPECTs, which carry on after a failure, so this line is still reached.
    setenv (variable, saved.toRawUTF8(), 1);
}

// Every test program runs in folders of its own: nothing installed on the machine, no user's files.
TEST (ProductFolder, ATestProgramSeesNeitherTheInstalledProductNorTheUsersHome)
{
    // Runs without the fixture on purpose: what it sees is the folders the test program itself
    // starts with.
    const auto product = PlatformFolders::getProductFolder();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    EXPECT_NE (product, juce::File ("/opt/tavik-sampler"));
    EXPECT_FALSE (product.exists()) << "nothing is installed";
    EXPECT_EQ (product.getParentDirectory(), home.getParentDirectory()) << "both in the program's private folder";
    EXPECT_TRUE (ApplicationPaths::getDataRootFolder().isAChildOf (home));
    EXPECT_TRUE (PlatformFolders::getUserConfigFolder().isAChildOf (home));
    EXPECT_TRUE (PlatformFolders::getUserCacheFolder().isAChildOf (home));
}

TEST_F (PathsTest, NonEmptyFile)
{
    const auto empty = home.getHome().getChildFile ("empty");
    const auto full = home.getHome().getChildFile ("full");
    empty.create();
    full.replaceWithText ("data");

    // Four ways to be no usable file: an empty path, a file of zero bytes, a folder and a path
    // with nothing behind it.
    EXPECT_FALSE (ApplicationPaths::isNonEmptyFile ({}));
    EXPECT_FALSE (ApplicationPaths::isNonEmptyFile (empty));
    EXPECT_FALSE (ApplicationPaths::isNonEmptyFile (home.getHome()));
    EXPECT_FALSE (ApplicationPaths::isNonEmptyFile (home.getHome().getChildFile ("missing")));
    EXPECT_TRUE (ApplicationPaths::isNonEmptyFile (full));
}

TEST_F (PathsTest, DataRootAndSessionFolders)
{
    const auto root = home.getHome().getChildFile ("Documents/Kelvarine DSP/Tavik Sampler");
    EXPECT_EQ (ApplicationPaths::getDataRootFolder(), root);
    // Session numbers of zero and below mean that no session has been chosen, so they give no
    // folder instead of one named "Session 0".
    EXPECT_EQ (ApplicationPaths::getSessionFolder (0), juce::File());
    EXPECT_EQ (ApplicationPaths::getSessionFolder (-3), juce::File());
    EXPECT_EQ (ApplicationPaths::getSessionFolder (12345), root.getChildFile ("Session 12345"));
    EXPECT_FALSE (root.exists()) << "nothing is created by asking";
}

TEST_F (PathsTest, XdgDocumentsFolderIsFollowed)
{
    home.getHome().getChildFile ("Papers").createDirectory();
    // create() also makes the missing .config folder, which has to exist before the text can be
    // written into it.
    home.getHome().getChildFile (".config/user-dirs.dirs").create();
    // $HOME is written literally, so the expected path below is reached only if the reader of the
    // file expands it to the temporary home.
    home.getHome().getChildFile (".config/user-dirs.dirs").replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");

    EXPECT_EQ (ApplicationPaths::getDataRootFolder(), home.getHome().getChildFile ("Papers/Kelvarine DSP/Tavik Sampler"));
}

TEST_F (PathsTest, CaptureIconCacheLivesInTheXdgCache)
{
    EXPECT_EQ (ApplicationPaths::getCaptureIconCacheFolder(),
               home.getHome().getChildFile (".cache/Kelvarine DSP/Tavik Sampler/Icon Cache/v1"));

    // The variable replaces the .cache part alone; the subfolders below it stay the same. It is
    // read again on the second call, not remembered from the first.
    setenv ("XDG_CACHE_HOME", "/var/cache/test-user", 1);
    EXPECT_EQ (ApplicationPaths::getCaptureIconCacheFolder(),
               juce::File ("/var/cache/test-user/Kelvarine DSP/Tavik Sampler/Icon Cache/v1"));
}

TEST_F (PathsTest, SessionFolderIsChosenOnceAndRecreatedWhenDeleted)
{
    auto owner = std::make_unique<PluginProcessor>();   // too large for the stack
    auto& processor = *owner;
    // Without a session number there is no folder to put a child in, so the result is empty.
    EXPECT_EQ (processor.getSessionChildFile ("Reels"), juce::File());

    const auto folder = ApplicationPaths::getOrCreateSessionFolder (processor);
    // Kept as a plain copy to compare with the processor's number after the folder has been
    // deleted and made again.
    const auto number = processor.sessionNumber.load();

    ASSERT_TRUE (folder.isDirectory());
    EXPECT_GE (number, 10000);
    EXPECT_LE (number, 99999);
    EXPECT_EQ (folder, ApplicationPaths::getSessionFolder (number));
    EXPECT_EQ (processor.getSessionChildFile ("Stems.nosync"), folder.getChildFile ("Stems.nosync"));

    // Deleting the folder must not lead to a new number: the processor keeps its own, so paths
    // already built from it stay valid once the folder is back.
    folder.deleteRecursively();
    EXPECT_EQ (ApplicationPaths::getOrCreateSessionFolder (processor), folder);
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (processor.sessionNumber, number);

    // Unlike getSessionChildFile, which gives a path, this call also creates the subfolder on
    // disk.
    const auto reels = ApplicationPaths::getSessionSubfolder (processor, "Reels");
    EXPECT_EQ (reels, folder.getChildFile ("Reels"));
    EXPECT_TRUE (reels.isDirectory());
}

TEST_F (PathsTest, SessionFolderThatCannotBeCreatedGivesNothing)
{
    auto owner = std::make_unique<PluginProcessor>();   // too large for the stack
    auto& processor = *owner;
    const auto documents = home.getHome().getChildFile ("Documents");
    // The data root lies below Documents, so a regular file of that name makes creating any folder
    // there fail.
    documents.replaceWithText ("a file where the folder should be");

    EXPECT_EQ (ApplicationPaths::getOrCreateSessionFolder (processor), juce::File());
    // A failed attempt leaves the number at 0, so the processor does not claim a session whose
    // folder was never made.
    EXPECT_EQ (processor.sessionNumber, 0);
    EXPECT_EQ (ApplicationPaths::getSessionSubfolder (processor, "Recordings"), juce::File());
}

TEST (ApplicationPathNames, TrackLettersAndEffectIds)
{
    const std::pair<int, const char*> letters[] = { { -1, "A" }, { 0, "A" }, { 4, "E" }, { 7, "H" }, { 8, "I" }, { 12, "I" } };

    for (const auto& [track, letter] : letters)
        EXPECT_EQ (ApplicationPaths::getTrackLetter (track), letter) << track;

    // Ids must match exactly. A different case or a trailing space gives -1, the answer for an
    // unknown effect.
    const std::pair<const char*, int> ids[] = { { "filter", 0 }, { "reverb", 4 }, { "tapesat", 7 }, { "freqshift", 10 },
                                                { "formant", 16 }, { "noise", 17 }, { "Filter", -1 }, { "", -1 }, { "noise ", -1 } };

    for (const auto& [id, type] : ids)
        EXPECT_EQ (ApplicationPaths::effectTypeFromId (id), type) << id;

    EXPECT_EQ (ApplicationPaths::getReelSessionsFolderName(), "Tavik Sampler Reel Sessions");
    EXPECT_EQ (ApplicationPaths::getStemsFolderName(), "Stems.nosync");
    EXPECT_EQ (ApplicationPaths::getUntitledProjectName(), "Untitled Project");
}

// The stems' names, codes and saved nodes are stored formats (file names, Model::StemMode, state).
TEST (ApplicationPathNames, TheStemTableKeepsItsStoredNamesAndCodes)
{
    juce::StringArray stems;

    for (const auto& stem : stemTable)
        stems.add (juce::String (stem.name) + " " + juce::String (stem.code) + " " + stem.entryNode);

    // The table's order is not the order of its codes: Bass, code 4, comes before Other, code 3.
    // Code must look a stem up by its code and not use the code as a position.
    EXPECT_EQ (stems.joinIntoString (","), "Vocals 1 VocalsFile,Drums 2 DrumsFile,Bass 4 BassFile,Other 3 OtherFile");

    StemCacheRecord record;

    // Writes each stem's code through entryOf into the record. Reading the fields by name as
    // vocals, drums, other, bass must then give 1, 2, 3, 4; two swapped entries would change the
    // string.
    for (const auto& stem : stemTable)
        stem.entryOf (record).numSamples = stem.code;

    EXPECT_EQ (juce::String (record.VocalsFile.numSamples) + juce::String (record.DrumsFile.numSamples)
                   + juce::String (record.OtherFile.numSamples) + juce::String (record.BassFile.numSamples), "1234");

    // Codes outside 1 to 4 must give a null pointer, on both sides of the range, so callers have
    // to check before using the result.
    for (int code = -1; code <= 17; ++code)
        EXPECT_EQ (stemOfCode (code) != nullptr ? stemOfCode (code)->code : 0, code >= 1 && code <= 4 ? code : 0) << code;

    // The bit follows the code, not the table position: code 3 gives 1 << 2 = 4 and code 4 gives 1
    // << 3 = 8.
    EXPECT_EQ (stemOfCode (3)->maskBit(), 4) << "a combination's mask: bit 0 vocals, 1 drums, 2 other, 3 bass";
    EXPECT_EQ (stemOfCode (4)->maskBit(), 8);
}

TEST (ApplicationPathNames, SessionStemCacheFolder)
{
    const juce::File root ("/home/u/Documents/Kelvarine DSP/Tavik Sampler");

    // The root is stored per row because the last case passes none. The check works on names
    // alone; these folders need not exist on disk.
    struct Case { juce::File folder; juce::File root; bool expected; const char* name; };
    const Case cases[] = {
        { root.getChildFile ("Session 12345/Stems.nosync"), root, true, "a session's stem cache" },
        { root.getChildFile ("x/Session 12345/Stems.nosync"), root, false, "one level deeper" },
        { root.getChildFile ("Session 12345/stems.nosync"), root, false, "name differs in case" },
        { root.getChildFile ("session 12345/Stems.nosync"), root, false, "prefix differs in case" },
        { root.getChildFile ("Project/Stems.nosync"), root, false, "not a session folder" },
        { juce::File ("/home/u/documents/Kelvarine DSP/Tavik Sampler/Session 1/Stems.nosync"), root, false, "root differs in case" },
        { juce::File(), root, false, "no folder" },
        { root.getChildFile ("Session 1/Stems.nosync"), juce::File(), false, "no root" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ApplicationPaths::isSessionStemCacheFolder (c.folder, c.root, "Session "), c.expected) << c.name;
}

TEST_F (PathsTest, OpeningAProjectCleansTheSessionStemCache)
{
    auto owner = std::make_unique<PluginProcessor>();
    auto& processor = *owner;
    // Gives the processor its session number first, so that the cleanup has a session folder to
    // work on.
    const auto session = ApplicationPaths::getOrCreateSessionFolder (processor);
    const auto cache = session.getChildFile ("Stems.nosync");

    // Without a saved project the whole cache goes.
    cache.getChildFile ("Track 1/Vocals.wav").create();
    cache.getChildFile ("Track 2/Drums.wav").create();
    // Marks a track as being written, to show that the cleanup also resets this to -1, meaning
    // none.
    EngineParts (*processor.engine).jobs().stemJobs.writingTrack = 4;
    processor.cleanUpSessionStemCache();
    EXPECT_FALSE (cache.exists());
    EXPECT_EQ (EngineParts (*processor.engine).jobs().stemJobs.writingTrack, -1);

    // With one, only the folders of tracks whose stems nothing keeps.
    session.getChildFile ("Project.tavikproject").create();
    // The first cleanup removed the whole cache, and create() builds the missing parent folders
    // again along with the file.
    cache.getChildFile ("Track 1/Vocals.wav").create();
    cache.getChildFile ("Track 2/Drums.wav").create();
    processor.stemCacheTable[0].folderPath = cache.getChildFile ("Track 1").getFullPathName();
    processor.stemCacheTable[1].folderPath = cache.getChildFile ("Track 2").getFullPathName();
    // Both tracks have a recorded cache folder, but only the second has a stem mode chosen, and
    // that is what keeps its folder. Arrays count from 0 and folder names from 1, so tracks[1]
    // belongs to "Track 2".
    processor.tracks[1].stemMode.stemMode = 2;

    processor.cleanUpSessionStemCache();

    EXPECT_FALSE (cache.getChildFile ("Track 1").exists());
    EXPECT_TRUE (cache.getChildFile ("Track 2/Drums.wav").existsAsFile());
}
