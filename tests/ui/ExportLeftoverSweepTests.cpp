#include "support/JucePrinters.h"

#include "core/ApplicationPaths.h"
#include "ui/shell/ExportLeftoverSweep.h"

#include <gtest/gtest.h>

namespace
{
constexpr juce::int64 hourMs = 3600000;

class ExportLeftoverSweepTest : public ::testing::Test
{
protected:
    // Creates a file or (asFolder) a folder with something inside, last modified hoursAgo before now.
    juce::File make (const juce::String& relativePath, bool asFolder, int hoursAgo)
    {
        const auto item = temp.getChildFile (relativePath);
        item.getParentDirectory().createDirectory();

        if (asFolder)
        {
            item.createDirectory();
            item.getChildFile ("part.wav").replaceWithText ("x");
        }
        else
        {
            item.replaceWithText ("x");
        }

        item.setLastModificationTime (juce::Time (now - hoursAgo * hourMs));
        return item;
    }

    juce::TemporaryFile folder;
    juce::File temp = folder.getFile();
    juce::int64 now = juce::Time::currentTimeMillis();
};

TEST_F (ExportLeftoverSweepTest, RemovesOnlyStagingItemsOlderThanADay)
{
    ASSERT_TRUE (temp.createDirectory());
    const auto reel = ApplicationPaths::getReelSessionsFolderName();

    struct Case { juce::String path; bool folder; int hoursAgo; bool removed; };
    const Case cases[] = {
        { "TavikChopExport_1", true, 25, true },
        { "TavikChopExport_2", true, 23, false },
        { "TavikFullExport_1", true, 25, true },
        { "TavikFullExport_2", true, 23, false },
        { "TavikChopExport_file", false, 25, false },     // files of the export kinds are not staging folders
        { "TavikMp3Stage_1.wav", false, 25, true },
        { "TavikMp3Stage_2.wav", false, 23, false },
        { "TavikMp3Stage_folder", true, 25, false },      // the MP3 stage is files only
        { reel + "/any name", true, 25, true },
        { reel + "/recent", true, 23, false },
        { reel + "/loose file", false, 25, false },
        { "Other/TavikChopExport_1", true, 25, false },   // other subfolders are never touched
        { "SomethingElse", true, 25, false },
    };

    for (const auto& c : cases)
        make (c.path, c.folder, c.hoursAgo);

    ExportLeftoverSweep::sweep (temp, now);

    for (const auto& c : cases)
        EXPECT_EQ (! temp.getChildFile (c.path).exists(), c.removed) << c.path;
}

TEST_F (ExportLeftoverSweepTest, AMissingTemporaryFolderIsLeftAlone)
{
    ExportLeftoverSweep::sweep (temp, now);
    ExportLeftoverSweep::sweep ({}, now);
    EXPECT_FALSE (temp.exists());
}

TEST (ExportLeftoverSweepPosting, PostsOncePerProcess)
{
    // The editors opened earlier in this run may have posted it already; from now on nothing posts.
    ExportLeftoverSweep::postOncePerProcess();
    EXPECT_FALSE (ExportLeftoverSweep::postOncePerProcess());
    EXPECT_FALSE (ExportLeftoverSweep::postOncePerProcess());
}
}
