/*
 * Drives MP3 export through ExportFileWriter and judges it by what is left in the output folder
 * and in the redirected temporary folder. Except in the last test, a writer is configured, fed a
 * sine and then finished, and the result of finish tells whether the encoder delivered. The
 * encoder is either a shell script planted as "lame", which lets a test choose how it fails, hangs
 * or records its arguments, or the real tool where actual MP3 files are needed. The last test
 * starts no process and checks the argument list alone.
 */
#include "ExportTestKit.h"

#include "export/writers/ExportFileWriter.h"
#include "export/writers/LameEncoder.h"
#include "support/ScopedTestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>
#include <sys/stat.h>

using ExportTestKit::OwnerThread;
using ExportTestKit::TestFolder;

namespace
{
    using Clock = std::chrono::steady_clock;

    // The system's temporary folder pointed at a folder of the test's own, so what the writer
    // keeps there can be watched.
    class ScopedTemporaryFolder
    {
    public:
        // The old value is read in the initialiser list, before the body overwrites it. TMPDIR
        // belongs to the whole process, so nested objects must be destroyed in reverse order.
        explicit ScopedTemporaryFolder (const juce::File& folder)
            : saved (juce::SystemStats::getEnvironmentVariable ("TMPDIR", {}))
        {
            folder.createDirectory();
            setenv ("TMPDIR", folder.getFullPathName().toRawUTF8(), 1);
        }

        ~ScopedTemporaryFolder()
        {
            // An empty saved value stands for a variable that was not set, so it is removed
            // instead of being set to an empty string.
            if (saved.isEmpty())
                unsetenv ("TMPDIR");
            else
                setenv ("TMPDIR", saved.toRawUTF8(), 1);
        }

    private:
        juce::String saved;
    };

    // A product folder whose "lame" is the given shell script.
    struct FakeEncoder
    {
        explicit FakeEncoder (const juce::String& script)
        {
            const auto lame = product / "lame";
            // The line ending is given because JUCE's default is CRLF, and a carriage return after
            // "#!/bin/sh" would become part of the interpreter's name.
            lame.replaceWithText ("#!/bin/sh\n" + script + "\n", false, false, "\n");
            lame.setExecutePermission (true);
        }

        TestFolder product;
        // Declared after product because it is built from that folder; both exist before the
        // constructor body writes the script.
        ScopedProductFolder installed { product.get() };
    };

    // An MP3 export of one second to folder/Song.mp3, over an old file there.
    struct Mp3Export
    {
        explicit Mp3Export (juce::Thread* owner = nullptr)
        {
            (output / "Song.mp3").replaceWithText ("old song");
            writer.configure (true, (output / "Song.mp3").getFullPathName(), "mp3", "made here", 2, 44100.0f, 24, owner);
        }

        bool write()   { return writer.writeBufferChunked (ExportTestKit::sine (2, 44100), 0); }

        TestFolder output, temporary;
        // Member order matters: TMPDIR is redirected before the constructor body configures the
        // writer, and the writer, declared last, is destroyed first, while the redirection and
        // both folders still stand.
        ScopedTemporaryFolder temporaryFolder { temporary.get() };
        ExportFileWriter writer;
    };
}

// In each case the write succeeds and the failure shows in finish. The case that exits with 0 but
// writes nothing shows that a good exit code is not enough: the output must exist too.
TEST (Mp3Encoding, AnEncoderThatFailsLeavesNeitherMp3NorStageAndKeepsTheOldFile)
{
    struct Case { const char* name; const char* script; };
    const Case cases[] = {
        { "exits with 2",            "exit 2" },
        { "exits with 0, no output", "exit 0" },
        { "ends by a signal",        "kill -KILL $$" },
        { "is not executable",       nullptr },
    };

    for (const auto& c : cases)
    {
        FakeEncoder encoder (c.script != nullptr ? c.script : "exit 0");

        // A null script marks the permission case. The constructor has just set the execute bit,
        // so it can be taken away only after the encoder is built.
        if (c.script == nullptr)
            (encoder.product / "lame").setExecutePermission (false);

        Mp3Export exported;
        ASSERT_TRUE (exported.write()) << c.name;
        EXPECT_FALSE (exported.writer.finish()) << c.name;

        EXPECT_EQ (exported.output.names(), juce::StringArray ("Song.mp3")) << c.name;
        EXPECT_EQ ((exported.output / "Song.mp3").loadFileAsString(), "old song") << c.name;
        EXPECT_TRUE (exported.temporary.names().isEmpty()) << c.name << ": " << exported.temporary.names().joinIntoString (", ");
    }
}

TEST (Mp3Encoding, AHangingEncoderIsKilledSoonAfterTheOwnerThreadIsAskedToExit)
{
    // The encoder's own two minutes are only a last guard against a hang: a finish that waited for
    // the encoder rather than killing it would return once they ran out, and not before (read on the
    // steady clock from before the encoder started).
    constexpr double encoderOwnMs = 120000.0;
    FakeEncoder encoder ("sleep " + juce::String ((int) (encoderOwnMs / 1000.0)));
    OwnerThread owner;
    Mp3Export exported (&owner);
    const auto beforeTheEncoder = Clock::now().time_since_epoch().count();
    ASSERT_TRUE (exported.write());

    std::atomic<juce::int64> signalledAt { 0 };
    auto signaller = std::async (std::launch::async, [&]
    {
        // The pause gives finish, running on the test's thread, time to be waiting on the encoder
        // when the request arrives.
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        signalledAt = Clock::now().time_since_epoch().count();
        owner.signalThreadShouldExit();
    });

    EXPECT_FALSE (exported.writer.finish());
    const auto returned = Clock::now().time_since_epoch().count();
    // Waiting here makes sure signalledAt has been stored before it is read. The return time was
    // taken earlier, so this wait does not lengthen the measured reaction, which is printed but
    // not checked.
    signaller.wait();
    const auto reaction = std::chrono::duration<double, std::milli> (Clock::duration (returned - signalledAt)).count();

    const auto sinceTheEncoderStarted = std::chrono::duration<double, std::milli> (Clock::duration (returned - beforeTheEncoder)).count();
    EXPECT_LT (sinceTheEncoderStarted, encoderOwnMs) << "hang guard: the encoder's own time ran out";
    std::printf ("owner signalled to finish returning: %.1f ms\n", reaction);
    EXPECT_EQ (exported.output.names(), juce::StringArray ("Song.mp3"));
    EXPECT_EQ ((exported.output / "Song.mp3").loadFileAsString(), "old song");
    EXPECT_TRUE (exported.temporary.names().isEmpty());
}

TEST (Mp3Encoding, TheEncoderGetsItsArgumentsAsTheyAreWithAnEmptyCommentKept)
{
    const TestFolder record;
    const auto argsFile = record / "args.txt";
    // The script writes each argument in brackets on its own line, so an empty one shows as "[]".
    // The second loop leaves the last argument in $last, and writing to that path gives finish the
    // output it needs to succeed.
    FakeEncoder encoder ("for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" + argsFile.getFullPathName()
                         + "'; for last; do :; done; printf mp3 > \"$last\"");
    const TestFolder output;
    ExportFileWriter writer;
    // The spaces, quotes, $HOME and * would all be changed by a shell, so an unaltered name proves
    // that none came between.
    writer.configure (false, (output / "It's \"$HOME\" *.mp3").getFullPathName(), "mp3", "", 1, 44100.0f, 16, nullptr);

    ASSERT_TRUE (writer.writeBufferChunked (ExportTestKit::sine (1, 100), 0));
    ASSERT_TRUE (writer.finish());

    const auto args = juce::StringArray::fromLines (argsFile.loadFileAsString().trim());
    // Eleven is what the script sees, without the program's own name: seven up to the title, then
    // --tc, its empty value, the WAV and the MP3.
    ASSERT_EQ (args.size(), 11) << args.joinIntoString ("\n");
    EXPECT_EQ (args.joinIntoString (" ", 0, 7), "[--silent] [--cbr] [-b] [320] [--id3v2-latin1] [--tt] [It's \"$HOME\" *]");
    EXPECT_EQ (args[7] + args[8], "[--tc][]");
    EXPECT_TRUE (args[9].endsWith (".wav]"));
    EXPECT_EQ (output.names(), juce::StringArray ("It's \"$HOME\" *.mp3"));
}

TEST (Mp3Encoding, TheStageLivesInAPrivateFolderUntilTheMp3IsInPlace)
{
    REQUIRE_TOOL ("lame");
    Mp3Export exported;
    ASSERT_TRUE (exported.write());

    // The stage must be inspected between write and finish, since a successful finish removes it
    // along with its folder.
    const auto stageFolders = exported.temporary.names();
    ASSERT_EQ (stageFolders.size(), 1);
    EXPECT_TRUE (stageFolders[0].startsWith ("TavikExport_"));
    struct stat info {};
    ASSERT_EQ (stat ((exported.temporary / stageFolders[0]).getFullPathName().toRawUTF8(), &info), 0);
    // The mask drops the file type bits from st_mode; 0700 leaves access to the owner alone.
    EXPECT_EQ (info.st_mode & 0777, 0700u);
    const auto stages = (exported.temporary / stageFolders[0]).findChildFiles (juce::File::findFiles, false);
    ASSERT_EQ (stages.size(), 1);
    EXPECT_TRUE (stages[0].getFileName().matchesWildcard ("TavikMp3Stage_*.wav", false)) << stages[0].getFileName();

    ASSERT_TRUE (exported.writer.finish());
    EXPECT_EQ (exported.output.names(), juce::StringArray ("Song.mp3"));
    // The old file held the 8 bytes of "old song", so a size above 1000 shows that it was
    // replaced.
    EXPECT_TRUE ((exported.output / "Song.mp3").getSize() > 1000);
    EXPECT_TRUE (exported.temporary.names().isEmpty());
}

TEST (Mp3Encoding, ASplitOutputBecomesNumberedMp3sTitledAfterTheirNames)
{
    REQUIRE_TOOL ("lame");
    REQUIRE_TOOL ("ffprobe");
    const TestFolder output;
    ExportFileWriter writer;
    writer.setMaxPartBytes (44100 * 2 * 3);   // one second of 24-bit stereo per part
    writer.configure (true, (output / "Song.mp3").getFullPathName(), "mp3", "parts", 2, 44100.0f, 24, nullptr);

    // 110250 frames are 2.5 seconds, or 661500 bytes at 6 bytes a frame. With 264600 bytes to a
    // part, that makes two full parts and a half one; the first keeps the plain name.
    ASSERT_TRUE (writer.writeBufferChunked (ExportTestKit::sine (2, 110250), 0));
    ASSERT_TRUE (writer.finish());

    EXPECT_EQ (output.names(), juce::StringArray ({ "Song.mp3", "Song_p2.mp3", "Song_p3.mp3" }));

    for (const auto& title : { "Song", "Song_p2", "Song_p3" })
        EXPECT_EQ (ExportTestKit::probe (output / (juce::String (title) + ".mp3"))["tag:title"], title);
}

// The flag depends on both tags being ASCII, not on whether Latin-1 could hold them: "é" exists in
// Latin-1, yet "Café" goes without the flag.
TEST (Mp3Encoding, OnlyPlainAsciiTagsAskForLatin1Frames)
{
    struct Case { const char* title; const char* comment; bool latin1; };
    const Case cases[] = {
        { "Song", "made here", true },
        { "Song", "", true },
        { "Café", "made here", false },
        { "Song", "Ünïcode ♪", false },
    };

    for (const auto& c : cases)
    {
        const LameEncoder::Job job { juce::File ("/usr/bin/lame"), juce::File ("/tmp/in.wav"), juce::File ("/tmp/out.mp3"),
                                     juce::String::fromUTF8 (c.title), juce::String::fromUTF8 (c.comment) };
        const auto arguments = LameEncoder::commandLine (job);

        EXPECT_EQ (arguments.contains ("--id3v2-latin1"), c.latin1) << c.title << " / " << c.comment;
        // The list includes the program itself, so it is one longer than what the encoder
        // receives: 12 with the Latin-1 flag and 11 without.
        EXPECT_EQ (arguments.size(), c.latin1 ? 12 : 11);
        EXPECT_EQ (arguments[arguments.indexOf ("--tc") + 1], juce::String::fromUTF8 (c.comment));
        EXPECT_EQ (arguments[arguments.size() - 1], "/tmp/out.mp3");
    }
}
