/*
 * Checks the icon cache on real files in a temporary folder: pruning by number and by age, and
 * writing icons that load back under a key made from the identifier. Each pruning test sets up
 * files that break just one limit, so the other cannot explain a deletion. The current time is
 * passed to prune, which lets files and limit share one clock value.
 */
#include "record/CaptureIconCache.h"

#include "platform/linux/PrivateFiles.h"

#include <gtest/gtest.h>

namespace
{
// Milliseconds in a day: 24 * 60 * 60 * 1000.
constexpr juce::int64 day = 86400000;

juce::Image smallIcon()
{
    juce::Image image (juce::Image::ARGB, 32, 32, true);
    // One coloured pixel keeps the image from being wholly transparent.
    image.setPixelAt (3, 3, juce::Colours::gold);
    return image;
}

// count files named icon-N.png, the newest (N = 0) modified at now minus one minute, each older
// by one more minute, then shifted back by ageDays.
void writeFiles (const juce::File& folder, int count, juce::int64 now, int ageDays, const juce::String& prefix)
{
    for (int i = 0; i < count; ++i)
    {
        const auto file = folder.getChildFile (prefix + juce::String (i) + ".png");
        file.replaceWithText ("x");
        file.setLastModificationTime (juce::Time (now - (i + 1) * 60000 - (juce::int64) ageDays * day));
    }
}
}

TEST (CaptureIconCacheTest, PruningKeepsTheNewestTwoHundredAndFifty)
{
    PrivateTemporaryFolder folder ("tavik-icon-cache-");
    const auto now = juce::Time::currentTimeMillis();
    // The oldest of the 300 files is 300 minutes old, far below the age limit, so the number alone
    // decides. Indexes 0 to 249 are the newest 250.
    writeFiles (folder.getFolder(), 300, now, 0, "icon-");

    CaptureIconCache::prune (folder.getFolder(), now);

    const auto left = folder.getFolder().findChildFiles (juce::File::findFiles, false, "*.png");
    EXPECT_EQ (left.size(), 250);
    EXPECT_TRUE (folder.getFolder().getChildFile ("icon-0.png").existsAsFile());
    EXPECT_TRUE (folder.getFolder().getChildFile ("icon-249.png").existsAsFile());
    EXPECT_FALSE (folder.getFolder().getChildFile ("icon-250.png").existsAsFile());
}

TEST (CaptureIconCacheTest, FilesOlderThanNinetyDaysGoWhateverTheirNumber)
{
    PrivateTemporaryFolder folder ("tavik-icon-cache-");
    const auto now = juce::Time::currentTimeMillis();
    writeFiles (folder.getFolder(), 5, now, 0, "fresh-");
    // Eight icons are far below the limit of 250, so these three can go only because of their 91
    // days.
    writeFiles (folder.getFolder(), 3, now, 91, "stale-");
    folder.getFolder().getChildFile ("notes.txt").replaceWithText ("not an icon");

    CaptureIconCache::prune (folder.getFolder(), now);

    EXPECT_EQ (folder.getFolder().findChildFiles (juce::File::findFiles, false, "*.png").size(), 5);
    EXPECT_TRUE (folder.getFolder().getChildFile ("notes.txt").existsAsFile());
}

TEST (CaptureIconCacheTest, WrittenIconsLoadBackByKey)
{
    PrivateTemporaryFolder folder ("tavik-icon-cache-");
    const auto icons = folder.getFolder().getChildFile ("v1");

    // The v1 folder does not exist yet, so writeIcon has to create it.
    CaptureIconCache::writeIcon (icons, "org.example/player", smallIcon());
    CaptureIconCache::writeIcon (icons, "org.example\"player", smallIcon());   // the same legal name
    CaptureIconCache::writeIcon (icons, "org.example.none", juce::Image());
    icons.getChildFile ("broken.png").replaceWithText ("not a png");

    EXPECT_EQ (CaptureIconCache::keyForIdentifier ("org.example/player"), CaptureIconCache::keyForIdentifier ("org.example\"player"));

    const auto loaded = CaptureIconCache::load (icons);
    // Three writes and one unreadable file leave one icon: the second write lands on the first
    // one's file, the null image adds none, and broken.png is skipped.
    ASSERT_EQ (loaded.size(), 1u);
    EXPECT_EQ (loaded[0].key, CaptureIconCache::keyForIdentifier ("org.example/player"));
    EXPECT_EQ (loaded[0].image.getWidth(), 32);
    EXPECT_TRUE (CaptureIconCache::load (folder.getFolder().getChildFile ("missing")).empty());
}
