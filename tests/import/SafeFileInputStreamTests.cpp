/*
 * Checks that a file stream tells an ordinary end from a failure, and that a failure is final:
 * reads then give 0, a seek is refused and the position stands at the total length, so a loop
 * waiting for the end still stops. The fixture writes one known file of 10000 bytes, which the
 * tests read back whole, in small steps, through a window, after a cancel and after shrinking it
 * on disk. Two helpers supply a juce::Thread and a pool job, because a stream also obeys the stop
 * flag of the thread or job it runs on.
 */
#include "audio/SafeFileInputStream.h"
#include "import/ImportTestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using SafeAudioFileStreams::SafeFileInputStream;

namespace
{
class SafeFileInputStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        content.resize (10000);

        // 7 is odd, so the pattern repeats only after 256 bytes and a read from a slightly wrong
        // place does not match.
        for (size_t i = 0; i < content.size(); ++i)
            content[i] = (char) (i * 7 + 3);

        data.replaceWithData (content.data(), content.size());
    }

    // Declared before data, whose initialiser asks it for a path.
    ImportTestFiles::TemporaryFolder folder;
    juce::File data = folder.file ("data.bin");
    std::vector<char> content;
};

// Runs body on a juce::Thread and waits for it.
void runOnJuceThread (std::function<void (juce::Thread&)> body)
{
    struct Runner final : juce::Thread
    {
        explicit Runner (std::function<void (juce::Thread&)> f) : juce::Thread ("stream test"), fn (std::move (f)) {}
        void run() override { fn (*this); }
        std::function<void (juce::Thread&)> fn;
    };

    Runner runner (std::move (body));
    runner.startThread();
    // The runner and whatever body captured live on the stack, so the thread has to finish before
    // this returns. A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_TRUE (runner.waitForThreadToExit (10000));
}

void runOnPoolJob (std::function<void (juce::ThreadPoolJob&)> body)
{
    struct Job final : juce::ThreadPoolJob
    {
        explicit Job (std::function<void (juce::ThreadPoolJob&)> f) : juce::ThreadPoolJob ("stream test"), fn (std::move (f)) {}
        JobStatus runJob() override { fn (*this); return jobHasFinished; }
        std::function<void (juce::ThreadPoolJob&)> fn;
    };

    juce::ThreadPool pool (1);
    Job job (std::move (body));
    // false leaves ownership here: the job is a local, so the pool must not delete it. It is
    // destroyed before the pool, so it has to be finished first.
    pool.addJob (&job, false);
    ASSERT_TRUE (pool.waitForJobToFinish (&job, 10000));
}
}

TEST_F (SafeFileInputStreamTest, ReadsEveryByteInBlocksAndEndsWithoutFailing)
{
    SafeFileInputStream stream (data, {});
    ASSERT_TRUE (stream.openedOk());
    EXPECT_EQ (stream.getTotalLength(), 10000);

    std::vector<char> read;
    char block[512];

    while (! stream.isExhausted())
    {
        const auto count = stream.read (block, (int) sizeof (block));
        // A read of 0 before the end would loop for ever. There are 19 full blocks (9728 bytes)
        // and a last one of 272, so just count bytes are appended.
        ASSERT_GT (count, 0);
        read.insert (read.end(), block, block + count);
    }

    EXPECT_EQ (read, content);
    EXPECT_EQ (stream.read (block, (int) sizeof (block)), 0) << "reading at the end is the ordinary end";
    EXPECT_FALSE (stream.hasFailed());
    EXPECT_TRUE (stream.setPosition (100));
    EXPECT_EQ (stream.readByte(), content[100]);
}

TEST_F (SafeFileInputStreamTest, EveryCancellationSourceMakesTheFailureStick)
{
    // Each row opens a stream on its own kind of thread and hands it to the check together with
    // the way to raise its cancellation source.
    using Check = std::function<void (SafeFileInputStream&, std::function<void()> cancel)>;
    // run takes the check instead of returning a stream, because the stream has to live and be
    // read on the thread whose flag is raised.
    struct Row { const char* name; std::function<void (Check)> run; };

    const Row rows[] = {
        { "callback", [this] (Check check)
          {
              std::atomic<bool> cancel { false };
              SafeFileInputStream stream (data, [&] { return cancel.load(); });
              check (stream, [&] { cancel = true; });
          } },
        { "thread exit", [this] (Check check)
          {
              runOnJuceThread ([&] (juce::Thread& thread)
              {
                  SafeFileInputStream stream (data, {});
                  check (stream, [&] { thread.signalThreadShouldExit(); });
              });
          } },
        { "pool job stop", [this] (Check check)
          {
              runOnPoolJob ([&] (juce::ThreadPoolJob& job)
              {
                  SafeFileInputStream stream (data, {});
                  check (stream, [&] { job.signalJobShouldExit(); });
              });
          } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // Set at the end of the check, so a helper that never ran its body does not pass as a
        // success.
        bool checked = false;

        row.run ([&] (SafeFileInputStream& stream, std::function<void()> cancel)
        {
            char block[512];
            EXPECT_EQ (stream.read (block, 512), 512);
            EXPECT_FALSE (stream.hasFailed());

            cancel();

            EXPECT_EQ (stream.read (block, 512), 0);
            EXPECT_TRUE (stream.hasFailed());
            EXPECT_TRUE (stream.isExhausted());
            EXPECT_EQ (stream.getPosition(), stream.getTotalLength());
            // A failed stream cannot be rewound: the seek is refused and the next read still gives
            // 0, though the file itself is intact.
            EXPECT_FALSE (stream.setPosition (0));
            EXPECT_EQ (stream.read (block, 512), 0);
            checked = true;
        });

        EXPECT_TRUE (checked);
    }
}

// The length is taken at opening and does not follow the file. With 1000 bytes read and the file
// cut to 500, the next read starts beyond the new end. As 10000 bytes were announced, getting none
// is a failure, and the position jumps from 1000 to 10000.
TEST_F (SafeFileInputStreamTest, AFileTruncatedWhileReadFailsInsteadOfEnding)
{
    SafeFileInputStream stream (data, {});
    char block[1000];
    ASSERT_EQ (stream.read (block, 1000), 1000);

    ASSERT_EQ (::truncate (data.getFullPathName().toRawUTF8(), 500), 0);   // behind the stream's back

    EXPECT_EQ (stream.read (block, 1000), 0);
    EXPECT_TRUE (stream.hasFailed());
    EXPECT_TRUE (stream.isExhausted());
    EXPECT_EQ (stream.getPosition(), 10000);
}

TEST_F (SafeFileInputStreamTest, SmallReadsAndSeeksReadTheSameBytesAsBlocks)
{
    // A decoder peeking at headers and searching byte by byte, forwards and back, across the
    // stretches read ahead, up to the end.
    SafeFileInputStream stream (data, {});

    // Each pair is a start and a step, and from the second pair on the seek leaves from the end of
    // the file. The last read of a run may be short: steps of 3 from 0 end with 1 byte at 9999,
    // steps of 7 from 9990 give 7 bytes and then 3.
    for (const auto& [from, step] : { std::pair { 0, 3 }, { 9000, 1 }, { 4090, 13 }, { 100, 64 }, { 9990, 7 } })
    {
        ASSERT_TRUE (stream.setPosition (from));

        for (auto at = from; at < (int) content.size(); at += step)
        {
            char bytes[64] {};
            const auto expected = juce::jmin (step, (int) content.size() - at);
            ASSERT_EQ (stream.read (bytes, step), expected) << "at " << at;
            ASSERT_TRUE (std::equal (bytes, bytes + expected, content.begin() + at)) << "at " << at;
        }
    }

    EXPECT_FALSE (stream.hasFailed());
}

TEST_F (SafeFileInputStreamTest, AFileTruncatedWhileReadInSmallReadsFailsPastWhatWasRead)
{
    SafeFileInputStream stream (data, {});
    char bytes[4];
    ASSERT_EQ (stream.read (bytes, 4), 4);

    ASSERT_EQ (::truncate (data.getFullPathName().toRawUTF8(), 500), 0);   // behind the stream's back

    // What was read before the file shrank is the file's; past it, the stream fails.
    for (int i = 0; i < 3000 && ! stream.hasFailed(); ++i)
        stream.read (bytes, 4);

    // Where the failure comes depends on how much was read ahead, so just its arrival is checked.
    // The loop may ask for 12000 bytes, more than the 10000 the stream reports, which takes it
    // past anything held.
    EXPECT_TRUE (stream.hasFailed());
    EXPECT_EQ (stream.getPosition(), 10000);
}

TEST_F (SafeFileInputStreamTest, OnlyRegularFilesOpen)
{
    const auto fifo = folder.file ("fifo");
    // Opening a FIFO for reading normally waits for a writer, and none comes here, so an ordinary
    // open would hang the test instead of failing it.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const auto link = folder.file ("link.bin");
    ASSERT_TRUE (data.createSymbolicLink (link, true));

    struct Row { const char* name; juce::File file; bool opens; };
    const Row rows[] = {
        { "regular file", data, true },
        { "link to a regular file", link, true },
        { "missing file", folder.file ("missing.wav"), false },
        { "folder", data.getParentDirectory(), false },
        { "fifo without a writer (would block)", fifo, false },
        { "device", juce::File ("/dev/zero"), false },
        { "no file", juce::File(), false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        SafeFileInputStream stream (row.file, {});
        EXPECT_EQ (stream.openedOk(), row.opens);
        EXPECT_EQ (stream.hasFailed(), ! row.opens);
        EXPECT_EQ (stream.getTotalLength(), row.opens ? 10000 : 0);

        char block[16];
        EXPECT_EQ (stream.read (block, 16), row.opens ? 16 : 0);
    }
}

TEST_F (SafeFileInputStreamTest, AFifoRenamedOverTheFileWhileItOpensIsRefusedWithoutBlocking)
{
    // Another process swaps a FIFO and a regular file over one path as fast as it can; every open
    // must come back at once, holding the regular file or nothing.
    const auto path = folder.file ("swapped.wav");
    const auto fifo = folder.file ("next-fifo");
    const auto regular = folder.file ("next-regular");
    std::atomic<bool> stop { false }, opensDone { false };
    std::atomic<int> wrongOpens { 0 }, fifoRefusals { 0 };

    std::thread swapper ([&]
    {
        while (! stop)
        {
            ::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600);
            ::rename (fifo.getFullPathName().toRawUTF8(), path.getFullPathName().toRawUTF8());
            // Written in full under its own name, then renamed, which replaces path in one step:
            // an open never finds a half-written file. Renaming also frees the name for the next
            // round.
            regular.replaceWithData (content.data(), content.size());
            ::rename (regular.getFullPathName().toRawUTF8(), path.getFullPathName().toRawUTF8());
        }
    });

    std::thread opener ([&]
    {
        for (int i = 0; i < 50000 && ! stop; ++i)
        {
            SafeFileInputStream stream (path, {});

            if (! stream.openedOk())
                ++fifoRefusals;
            else if (stream.getTotalLength() != 10000)
                ++wrongOpens;
        }

        opensDone = true;
    });

    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    while (! opensDone && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (5);

    // EXPECT, not ASSERT: returning here would destroy std::threads that are not yet joined, which
    // terminates the program.
    EXPECT_TRUE (opensDone.load()) << "an open blocked on the FIFO";
    stop = true;
    swapper.join();

    // An open left waiting for a writer is let go, so that the test ends either way.
    while (! opensDone)
    {
        const auto writer = ::open (path.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);

        if (writer >= 0)
            ::close (writer);

        juce::Thread::sleep (1);
    }

    opener.join();
    EXPECT_EQ (wrongOpens.load(), 0);
    EXPECT_GT (fifoRefusals.load(), 0) << "the swap never raced the open";
}

TEST_F (SafeFileInputStreamTest, AWindowShowsARebuiltHeaderThenOneStretchOfTheFile)
{
    // The window is clipped to the file: from 9990 just 10 of the 100 bytes exist, so the stream
    // is 4 + 10 = 14 bytes long. From 20000 there are none, and the 4 header bytes are all it
    // shows.
    struct Row { const char* name; juce::int64 start, length; int expectedFileBytes; };
    const Row rows[] = {
        { "inside the file", 100, 50, 50 },
        { "clipped at the file's end", 9990, 100, 10 },
        { "beyond the file", 20000, 100, 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        SafeFileInputStream stream (data, {});
        stream.showOnly (juce::MemoryBlock ("HDR!", 4), row.start, row.length);
        ASSERT_EQ (stream.getTotalLength(), 4 + row.expectedFileBytes);

        std::vector<char> expected { 'H', 'D', 'R', '!' };

        for (int i = 0; i < row.expectedFileBytes; ++i)
            expected.push_back (content[(size_t) (row.start + i)]);

        // Ten bytes more than the window holds, so the read has to stop at its end: in the first
        // row 64 are asked for and 54 come back, although the file goes on.
        std::vector<char> read (expected.size() + 10);
        EXPECT_EQ (stream.read (read.data(), (int) read.size()), (int) expected.size()) << "one read crosses from the header into the file";
        read.resize (expected.size());
        EXPECT_EQ (read, expected);

        const auto exhaustedBefore = stream.getTimesFoundExhausted();
        EXPECT_TRUE (stream.isExhausted());
        EXPECT_EQ (stream.getTimesFoundExhausted(), exhaustedBefore + 1);

        // Bytes 2 and 3 are R and !, inside the header in every row, so this seek goes from the
        // end back into the part that does not come from the file.
        ASSERT_TRUE (stream.setPosition (2));
        char two[2];
        EXPECT_EQ (stream.read (two, 2), 2);
        EXPECT_EQ (std::vector<char> (two, two + 2), std::vector<char> (expected.begin() + 2, expected.begin() + 4));
        EXPECT_FALSE (stream.hasFailed());
    }
}
