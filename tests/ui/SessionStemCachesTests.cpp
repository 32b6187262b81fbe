/*
 * Builds a small tree of session folders on disk, then checks that the search returns the cache
 * folders of the other sessions and that a folder's size is the byte total of its whole tree, with
 * 0 for an absent one.
 */
#include "support/JucePrinters.h"

#include "core/ApplicationPaths.h"
#include "state/SessionStemCaches.h"

#include <gtest/gtest.h>

namespace
{
TEST (SessionStemCaches, ListsTheOtherSessionsCachesAndSizesThem)
{
    juce::TemporaryFile folder;
    const auto root = folder.getFile();
    const auto stems = ApplicationPaths::getStemsFolderName();

    // "Session 2" is passed as the current session and "Other 4" lacks the prefix, so both are
    // left out although each has a cache.
    for (const auto* path : { "Session 1", "Session 2", "Session 3", "Other 4" })
        root.getChildFile (path).getChildFile (stems).createDirectory();

    root.getChildFile ("Session 5").createDirectory();   // no cache
    root.getChildFile ("Session 1").getChildFile (stems).getChildFile ("a.wav").replaceWithData ("12345", 5);
    // create() also makes the "deep" folder, which must exist before data can be written there.
    root.getChildFile ("Session 1").getChildFile (stems).getChildFile ("deep/b.wav").create();
    root.getChildFile ("Session 1").getChildFile (stems).getChildFile ("deep/b.wav").replaceWithData ("123", 3);

    auto found = SessionStemCaches::findOtherSessionStemCacheFolders (root, "Session ", root.getChildFile ("Session 2").getFullPathName());
    // Directory order is not guaranteed; sorting makes found[0] Session 1, with 5 + 3 = 8 bytes.
    found.sort();

    EXPECT_EQ (found, (juce::Array<juce::File> { root.getChildFile ("Session 1").getChildFile (stems),
                                                  root.getChildFile ("Session 3").getChildFile (stems) }));
    EXPECT_EQ (SessionStemCaches::getFolderSizeBytes (found[0]), 8);
    EXPECT_EQ (SessionStemCaches::getFolderSizeBytes (found[1]), 0);
    EXPECT_EQ (SessionStemCaches::getFolderSizeBytes (root.getChildFile ("missing")), 0);
    EXPECT_TRUE (SessionStemCaches::findOtherSessionStemCacheFolders (root.getChildFile ("missing"), "Session ", {}).isEmpty());
}
}
