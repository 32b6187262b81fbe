/*
 * Builds archives from generated files in temporary folders and has them read back by independent
 * tools, python3 and unzip, rather than by the project's own code. A writer takes files through
 * addFile and publishes the archive with finish; until then the destination keeps its old content.
 * The failure cases check that one refused file spoils the whole archive and that nothing is left
 * behind.
 */
#include "ExportTestKit.h"

#include "export/writers/ZipBundleWriter.h"

#include <gtest/gtest.h>

using ExportTestKit::TestFolder;

namespace
{
    // Lists every entry as python3's zipfile reads it, after it checked every CRC:
    // "name|method|size|date time|data descriptor flag", then "ok" when every entry tested good.
    const char* const listEntries = R"(
import sys, zipfile
archive = zipfile.ZipFile(sys.argv[1])
for i in archive.infolist():
    print('%s|%d|%d|%04d-%02d-%02d %02d:%02d:%02d|%d' % ((i.filename, i.compress_type, i.file_size) + i.date_time + (i.flag_bits & 8,)))
print('ok' if archive.testzip() is None else 'bad')
)";

    // Trimming drops the last newline, which leaves one line for each entry plus the verdict.
    juce::StringArray pythonEntries (const juce::File& zip)
    {
        return juce::StringArray::fromLines (ExportTestKit::runTool ("python3", { "-c", listEntries, zip.getFullPathName() }).text.trim());
    }

    juce::File sourceFile (const TestFolder& folder, const juce::String& name, int bytes, juce::Time modified)
    {
        const auto file = folder / name;
        juce::MemoryBlock data ((size_t) bytes);

        // The product's low byte repeats every 256 bytes, so the shifted index is mixed in to make
        // neighbouring blocks differ: byte 0 is 0, byte 256 is 1.
        for (int i = 0; i < bytes; ++i)
            static_cast<char*> (data.getData())[i] = (char) ((i * 31) ^ (i >> 8));

        file.replaceWithData (data.getData(), data.getSize());
        file.setLastModificationTime (modified);
        return file;
    }

    // juce::Time counts months from 0, hence the 2 for March. The seconds are even because classic
    // zip times advance in steps of two seconds.
    const juce::Time modified (2024, 2, 3, 4, 5, 6);   // 3 March 2024, 04:05:06
}

TEST (ZipBundleWriter, ThreeFilesListInOrderStoredWithTheirTimesAndCheckGood)
{
    REQUIRE_TOOL ("python3");
    REQUIRE_TOOL ("unzip");
    const TestFolder sources, exports;
    const auto zip = exports / "Chops.zip";
    {
        ZipBundleWriter writer (zip);
        ASSERT_TRUE (writer.isOk());
        // While it is being written, the archive goes by a name with a leading dot, not by its
        // final one.
        EXPECT_TRUE (writer.getTemporaryFile().getFileName().startsWith ("."));

        // The second spans several copy chunks; the third has a name beyond ASCII.
        for (const auto& [name, bytes] : { std::pair<const char*, int> { "Chop 1.wav", 1000 }, { "Chop 2.wav", 200000 },
                                           { "Chop \xe2\x99\xaa.wav", 10 } })
            ASSERT_TRUE (writer.addFile (sourceFile (sources, juce::String::fromUTF8 (name), bytes, modified),
                                         juce::String::fromUTF8 (name), {}));

        ASSERT_TRUE (writer.finish());
    }

    // Read after the writer is gone, so a leftover temporary file would show up as a second name.
    EXPECT_EQ (exports.names(), juce::StringArray ("Chops.zip"));
    // The first 0 in a line is the stored method, meaning no compression. The last 0 means flag
    // bit 3 is clear, so sizes and CRC stand in the local header instead of in a descriptor after
    // the data.
    EXPECT_EQ (pythonEntries (zip).joinIntoString ("\n"),
               juce::String::fromUTF8 ("Chop 1.wav|0|1000|2024-03-03 04:05:06|0\n"
                                       "Chop 2.wav|0|200000|2024-03-03 04:05:06|0\n"
                                       "Chop \xe2\x99\xaa.wav|0|10|2024-03-03 04:05:06|0\n"
                                       "ok"));

    const auto tested = ExportTestKit::runTool ("unzip", { "-t", zip.getFullPathName() });
    EXPECT_EQ (tested.exitCode, 0) << tested.text;
    const auto listed = ExportTestKit::runTool ("python3", { "-m", "zipfile", "-l", zip.getFullPathName() });
    EXPECT_EQ (listed.exitCode, 0) << listed.text;
    const auto names = juce::StringArray::fromLines (listed.text.trim());
    ASSERT_EQ (names.size(), 4) << listed.text;   // a heading, then the entries in order
    EXPECT_TRUE (names[1].startsWith ("Chop 1.wav"));
    EXPECT_TRUE (names[2].startsWith ("Chop 2.wav"));
    EXPECT_TRUE (names[3].startsWith (juce::String::fromUTF8 ("Chop \xe2\x99\xaa.wav")));
}

TEST (ZipBundleWriter, BackslashesInNamesBecomeSlashes)
{
    REQUIRE_TOOL ("python3");
    const TestFolder sources, exports;
    ZipBundleWriter writer (exports / "Chops.zip");

    ASSERT_TRUE (writer.addFile (sourceFile (sources, "a.wav", 10, modified), "Chops\\Chop 1.wav", {}));
    ASSERT_TRUE (writer.finish());
    // The trailing bar is the listing's separator, so it pins the end of the name as well as its
    // start.
    EXPECT_TRUE (pythonEntries (exports / "Chops.zip")[0].startsWith ("Chops/Chop 1.wav|"));
}

TEST (ZipBundleWriter, AnArchiveWithoutEntriesIsEmptyAndValid)
{
    REQUIRE_TOOL ("python3");
    const TestFolder exports;
    ZipBundleWriter writer (exports / "Empty.zip");

    ASSERT_TRUE (writer.finish());
    // With no entries the script's loop prints nothing, and testzip finds nothing bad, which
    // leaves the verdict alone.
    EXPECT_EQ (pythonEntries (exports / "Empty.zip"), juce::StringArray ("ok"));
}

TEST (ZipBundleWriter, BeyondTheClassicLimitsTheZip64RecordsAreWrittenAndRead)
{
    REQUIRE_TOOL ("python3");
    REQUIRE_TOOL ("unzip");
    const TestFolder sources, exports;
    const auto zip = exports / "Big.zip";
    {
        // 1,000 bytes stand in for 4 GiB: every size, offset and the directory pass the limit.
        ZipBundleWriter writer (zip);
        // Each 3,000-byte source is over the lowered limit, and b.wav and c.wav begin more than
        // 3,000 and 6,000 bytes in, so sizes and offsets cross it without gigabytes on disk.
        writer.setZip64LimitForTests (1000);

        for (const auto* name : { "a.wav", "b.wav", "c.wav" })
            ASSERT_TRUE (writer.addFile (sourceFile (sources, name, 3000, modified), name, {}));

        ASSERT_TRUE (writer.finish());
    }

    EXPECT_EQ (pythonEntries (zip).joinIntoString ("\n"),
               "a.wav|0|3000|2024-03-03 04:05:06|0\nb.wav|0|3000|2024-03-03 04:05:06|0\n"
               "c.wav|0|3000|2024-03-03 04:05:06|0\nok");
    const auto tested = ExportTestKit::runTool ("unzip", { "-t", zip.getFullPathName() });
    EXPECT_EQ (tested.exitCode, 0) << tested.text;
}

TEST (ZipBundleWriter, AFailedArchiveLeavesTheOldDestinationAndNoTemporaryFile)
{
    const TestFolder sources, exports;
    const auto zip = exports / "Chops.zip";
    // Written once for all the cases, so each one also relies on those before it having left this
    // text alone.
    zip.replaceWithText ("old archive");

    // Every add has to return false, each for its own reason; the checks below are the same for
    // all.
    struct Case { const char* name; std::function<bool (ZipBundleWriter&)> add; };
    const Case cases[] = {
        { "missing source", [&] (ZipBundleWriter& w) { return w.addFile (sources / "missing.wav", "missing.wav", {}); } },
        { "a folder as source", [&] (ZipBundleWriter& w) { return w.addFile (sources.get(), "folder", {}); } },
        { "cancelled at the first chunk", [&] (ZipBundleWriter& w)
          {
              // The source is complete and readable, so only the callback's true, which means
              // cancel, can make this fail.
              return w.addFile (sourceFile (sources, "c.wav", 100000, modified), "c.wav", [] { return true; });
          } },
        { "source cut short while it is read", [&] (ZipBundleWriter& w)
          {
              const auto source = sourceFile (sources, "t.wav", 200000, modified);
              int chunks = 0;
              return w.addFile (source, "t.wav", [&]
              {
                  // The first call leaves the source whole; the second cuts it from 200,000 to
                  // 70,000 bytes while addFile is still busy with it.
                  if (++chunks == 2)
                  {
                      juce::FileOutputStream cutter (source);
                      cutter.setPosition (70000);
                      cutter.truncate();
                  }
                  // False means carry on, so the failure has to come from the missing bytes and
                  // not from a cancellation.
                  return false;
              });
          } },
    };

    for (const auto& c : cases)
    {
        {
            ZipBundleWriter writer (zip);
            ASSERT_TRUE (writer.isOk()) << c.name;
            EXPECT_FALSE (c.add (writer)) << c.name;
            // A failure sticks: even a good file is refused afterwards, and finish can't publish a
            // partial archive.
            EXPECT_FALSE (writer.addFile (sourceFile (sources, "good.wav", 10, modified), "good.wav", {})) << c.name;
            EXPECT_FALSE (writer.finish()) << c.name;
        }

        EXPECT_EQ (exports.names(), juce::StringArray ("Chops.zip")) << c.name;
        EXPECT_EQ (zip.loadFileAsString(), "old archive") << c.name;
    }
}

TEST (ZipBundleWriter, ASuccessfulArchiveReplacesTheOldDestination)
{
    REQUIRE_TOOL ("python3");
    const TestFolder sources, exports;
    const auto zip = exports / "Chops.zip";
    zip.replaceWithText ("old archive");

    ZipBundleWriter writer (zip);
    ASSERT_TRUE (writer.addFile (sourceFile (sources, "a.wav", 10, modified), "a.wav", {}));
    EXPECT_EQ (zip.loadFileAsString(), "old archive");   // untouched until the archive is complete
    ASSERT_TRUE (writer.finish());

    EXPECT_EQ (exports.names(), juce::StringArray ("Chops.zip"));
    // One line for a.wav and one for the verdict.
    EXPECT_EQ (pythonEntries (zip).size(), 2);
}

TEST (ZipBundleWriter, ADestinationWhoseFolderCannotHoldFilesIsRefusedAtOnce)
{
    const TestFolder exports;
    (exports / "plain").replaceWithText ("a file where the folder should be");
    // Here plain is a file, so no path below it can be created. The constructor can't return a
    // result, so isOk carries the refusal.
    ZipBundleWriter writer ((exports / "plain").getChildFile ("Chops.zip"));

    EXPECT_FALSE (writer.isOk());
    EXPECT_FALSE (writer.finish());
    EXPECT_EQ (exports.names(), juce::StringArray ("plain"));
}
