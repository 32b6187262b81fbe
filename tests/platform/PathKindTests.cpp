/*
 * Checks the sorting of paths into regular file, other and missing, using one real example of each
 * sort in a temporary folder.
 */
#include "platform/linux/PathKind.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

// Imports open only what this says is a regular file; everything else must be told apart without
// opening it (a FIFO would block the opener).
TEST (PathKind, TellsRegularFilesFromEverythingElseWithoutOpeningThem)
{
    // Only the unique name is used; the test makes a folder there and deletes it at the end.
    const juce::TemporaryFile folderHolder;
    const auto folder = folderHolder.getFile();
    ASSERT_TRUE (folder.createDirectory());

    const auto file = folder.getChildFile ("loop.wav");
    ASSERT_TRUE (file.replaceWithText ("RIFF"));
    const auto fifo = folder.getChildFile ("pipe");
    // Nothing ever writes to this pipe, so code that opened it for reading in the usual blocking
    // way would hang the test here.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto linkToFile = folder.getChildFile ("link.wav");
    ASSERT_TRUE (file.createSymbolicLink (linkToFile, true));

    struct Case { juce::String path; PathKind expected; };
    // A link takes the kind of its target, so link.wav counts as regular. The null device and the
    // folder exist but are not regular files. The bare name "loop.wav" is missing although the
    // folder holds such a file: a relative path is not looked up.
    const Case cases[] = {
        { file.getFullPathName(),                              PathKind::regularFile },
        { linkToFile.getFullPathName(),                        PathKind::regularFile },
        { folder.getFullPathName(),                            PathKind::other },
        { fifo.getFullPathName(),                              PathKind::other },
        { "/dev/null",                                         PathKind::other },
        { folder.getChildFile ("gone.wav").getFullPathName(), PathKind::missing },
        { "loop.wav",                                          PathKind::missing },   // relative
        { {},                                                  PathKind::missing },
    };

    for (const auto& c : cases)
        EXPECT_EQ (kindOfPath (c.path), c.expected) << c.path;

    folder.deleteRecursively();
}
