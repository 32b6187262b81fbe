// The stem helper backend's process layer: starting with two pipes, protocol lines, their limits
// and bounds, writing to a helper that has gone, and ending the helper.

#include "StemClientTestKit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace StemSeparation;
using namespace StemClientTestKit;
using Probe = StemHelperBackendProbe;

namespace
{
// Works below separate(): the tests reach the backend's single steps through the probe, each with
// a Job of their own.
class StemHelperProcess : public ::testing::Test
{
protected:
    // Starts a stand-in with the given shell body.
    void start (Probe::Job& job, const juce::String& body)
    {
        const auto program = folder.writeProgram ("helper", standInPreamble (folder.get()) + body);
        // ASSERT_TRUE returns from this function only. A test goes on after a failed start, with
        // the failure already recorded.
        ASSERT_TRUE (Probe::start (backend, job, program.getFullPathName(), {})) << backend.getLastError();
    }

    // Never cancels, so a read ends with a line, with silence or with the helper's exit.
    Probe::Read read (Probe::Job& job, juce::StringArray& tokens, int timeoutMs = 20000)
    {
        return Probe::readLine (backend, job, [] { return false; }, timeoutMs, tokens);
    }

    TestFolder folder;
    FastClock clock;
    // Declared after the clock because members are constructed in this order and the backend is
    // given the clock. It is also destroyed before it.
    StemHelperBackend backend { StemHelperConfig {}, clock };
};
}

TEST_F (StemHelperProcess, LinesAreTakenApartAsTheProtocolSays)
{
    Probe::Job job;
    // The text without the prefix, the prefix with nothing but spaces after it, the longer word
    // and the capitals are all dropped. Two lines sent in one write must come out one at a time,
    // and a line sent in two parts must come out whole.
    start (job, "printf 'no prefix\\ntavik-stems \\ntavik-stems    \\ntavik-stems  progress  5 \\n'\n"
                "printf 'tavik-stems one\\ntavik-stems two\\n'\n"
                "printf 'tavik-stems sp'; sleep 0.05; printf 'lit\\n'\n"
                "printf 'tavik-stemsx\\nTAVIK-STEMS nope\\ntavik-stems last word\\n'\n"
                "exit 4\n");

    // Outer spaces are trimmed, but each inner space separates: " progress  5 " gives "progress",
    // an empty word and "5".
    const std::vector<juce::StringArray> expected {
        { "progress", "", "5" }, { "one" }, { "two" }, { "split" }, { "last", "word" }
    };

    for (const auto& words : expected)
    {
        juce::StringArray tokens;
        ASSERT_EQ (read (job, tokens), Probe::Read::line);
        EXPECT_EQ (tokens, words);
    }

    juce::StringArray tokens;
    EXPECT_EQ (read (job, tokens), Probe::Read::exited);

    // The end of the output is seen before the exit status is known, so the status is waited for
    // first.
    Probe::waitForExit (backend, job, 2000);
    EXPECT_EQ (Probe::exitNumber (job), 4);
}

TEST_F (StemHelperProcess, SilenceEndsAtTheLimitAndALimitBelowOnePollStillPollsOnce)
{
    // A poll is 25 ms and the limit is divided rounding down, with one poll at least: 10 gives 1,
    // 60 gives 2, and 20000 gives 800.
    const struct { int timeoutMs, polls; } rows[] = { { 10, 1 }, { 25, 1 }, { 60, 2 }, { 20000, 800 } };

    for (const auto& row : rows)
    {
        Probe::Job job;
        start (job, "sleep 600\n");
        // All rows share the fixture's clock, so only the difference counts.
        const auto pollsBefore = clock.polls;

        juce::StringArray tokens;
        EXPECT_EQ (read (job, tokens, row.timeoutMs), Probe::Read::silent) << row.timeoutMs;
        EXPECT_EQ (clock.polls - pollsBefore, row.polls) << row.timeoutMs;
    }
}

TEST_F (StemHelperProcess, EndlessTextWithoutNewlinesStaysBoundedAndNeverSilent)
{
    Probe::Job job;
    start (job, "head -c 4000000 /dev/zero | tr '\\0' x\nsleep 600\n");

    // Four megabytes cross in about four thousand reads, far more than the limit's polls allow:
    // data costs no budget. The buffer is sampled every time the reader asks the cancel callback,
    // which it does after each read.
    size_t largest = 0;
    juce::StringArray tokens;
    const auto result = Probe::readLine (backend, job, [&] { largest = std::max (largest, job.lineBuffer.size()); return false; },
                                         2000, tokens);

    EXPECT_EQ (result, Probe::Read::silent);
    // The buffer must really have passed its limit, or the upper bound below would hold without
    // having been tried.
    EXPECT_GT (largest, StemHelperBackend::lineBufferLimit);
    // One read may be added before the buffer is cut, which allows one chunk above the limit.
    EXPECT_LE (largest, StemHelperBackend::lineBufferLimit + StemHelperBackend::readChunkBytes);
}

TEST_F (StemHelperProcess, CancellingEndsTheWaitForALine)
{
    Probe::Job job;
    // No newline ever comes, so no line is completed, while data keeps arriving and holds off
    // silence.
    start (job, "while :; do printf x; sleep 0.001; done\n");

    int asked = 0;
    juce::StringArray tokens;
    // The callback is true on the 50th question only. A reader that asked again before stopping
    // would be told to go on.
    EXPECT_EQ (Probe::readLine (backend, job, [&] { return ++asked == 50; }, 300000, tokens), Probe::Read::cancelled);
}

TEST_F (StemHelperProcess, WritingToAHelperThatStoppedReadingFailsWithoutASignal)
{
    Probe::Job job;
    start (job, "exec 0<&-\nsay closed\nsleep 600\n");

    juce::StringArray tokens;
    // "closed" is spoken after the script has closed its input. Without waiting for it, the write
    // could still fit into the open pipe and succeed.
    ASSERT_EQ (read (job, tokens), Probe::Read::line);
    EXPECT_FALSE (Probe::writeLine (backend, job, "map"));   // SIGPIPE would end this test program

    // A signal that was merely blocked during the write would still be waiting here and strike
    // once unblocked, so none may be pending.
    sigset_t pending;
    sigpending (&pending);
    EXPECT_EQ (sigismember (&pending, SIGPIPE), 0);
}

TEST_F (StemHelperProcess, ClosingLeavesNoProcess)
{
    // -1 stands for a helper that is still running when it is closed, so the last two rows leave
    // the ending to close().
    const struct { const char* name; juce::String body; int exitNumber; } rows[] = {
        { "exited by itself", "exit 7\n", 7 },
        { "ends when its input ends", "read line\nexit 5\n", -1 },
        { "ignores its input ending", "trap '' HUP PIPE TERM INT\nwhile :; do sleep 1; done\n", -1 },
    };

    for (const auto& row : rows)
    {
        Probe::Job job;
        start (job, row.body);
        // Taken before closing, which clears the job's process.
        const auto helper = Probe::processId (job);

        // WNOWAIT leaves the exit status in place, so the backend's own wait below can still
        // collect it.
        if (row.exitNumber >= 0)
        {
            // Waits until it has exited, leaving it to be reaped.
            siginfo_t info {};
            ::waitid (P_PID, (id_t) helper, &info, WEXITED | WNOWAIT);
            Probe::waitForExit (backend, job, 2000);
        }

        EXPECT_EQ (Probe::exitNumber (job), row.exitNumber) << row.name;
        Probe::close (job);
        EXPECT_EQ (job.process, nullptr) << row.name;
        EXPECT_TRUE (processGroupIsGone (helper)) << row.name;
    }
}

namespace
{
// The entries "." and ".." and the descriptor of the listing itself are counted too. They are the
// same in every call, so results are good for comparing, not as an exact number. The listing needs
// a free descriptor, so it cannot be used under a tight squeeze.
int countOpenDescriptors()
{
    int count = 0;

    if (auto* dir = ::opendir ("/proc/self/fd"))
    {
        while (::readdir (dir) != nullptr)
            ++count;

        ::closedir (dir);
    }

    return count;
}

// Takes every free descriptor below the highest one in use, then lowers the limit so that exactly
// `free` more can be opened; all undone when destroyed.
class DescriptorSqueeze
{
public:
    explicit DescriptorSqueeze (int free)
    {
        ::getrlimit (RLIMIT_NOFILE, &saved);

        // The listing's own descriptor takes part. With 0, 1 and 2 open it gets 3, so highest is
        // 3, although 3 is free again after closedir.
        int highest = 0;
        if (auto* dir = ::opendir ("/proc/self/fd"))
        {
            while (auto* entry = ::readdir (dir))
                highest = std::max (highest, std::atoi (entry->d_name));

            ::closedir (dir);
        }

        // open() returns the lowest free number. The first one above highest therefore proves that
        // no gap is left below, and it is given back at once.
        for (int fd; (fd = ::open ("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        {
            if (fd > highest)
            {
                ::close (fd);
                break;
            }

            fillers.push_back (fd);
        }

        rlimit squeezed = saved;
        // The limit is one more than the highest number allowed. With highest 3 and free 1 it is
        // 5, which leaves only descriptor 4. The hard limit stays as it was, so the destructor may
        // raise the soft one again.
        squeezed.rlim_cur = (rlim_t) (highest + 1 + free);
        ::setrlimit (RLIMIT_NOFILE, &squeezed);
    }

    ~DescriptorSqueeze()
    {
        ::setrlimit (RLIMIT_NOFILE, &saved);

        for (const auto fd : fillers)
            ::close (fd);
    }

private:
    rlimit saved {};
    std::vector<int> fillers;
};
}

TEST_F (StemHelperProcess, StartFailuresLeaveNoDescriptorAndNoChild)
{
    const auto program = folder.writeProgram ("helper", standInPreamble (folder.get()) + "sleep 600\n");

    // A pipe takes two descriptors. With 1 free the input pipe fails, with 3 the output pipe finds
    // only one left, and with 4 both pipes fit but nothing remains for the rest of the start.
    const struct { int free; const char* error; } rows[] = {
        { 1, "could not create the helper's input pipe (Too many open files)" },
        { 3, "could not create the helper's output pipe (Too many open files)" },
        { 4, "the host has no file descriptors left for the helper's pipes" },
    };

    const auto openBefore = countOpenDescriptors();

    for (const auto& row : rows)
    {
        Probe::Job job;
        bool started = true;
        {
            // The inner block lifts the squeeze before the checks, because counting the
            // descriptors has to open one itself.
            const DescriptorSqueeze squeeze (row.free);
            started = Probe::start (backend, job, program.getFullPathName(), {});
        }

        EXPECT_FALSE (started) << row.error;
        EXPECT_EQ (backend.getLastError(), row.error);
        EXPECT_EQ (job.process, nullptr);
        EXPECT_FALSE (folder.get().getChildFile ("pid").exists());
        // Equal counts show that a pipe made before the failing step was closed again at both
        // ends.
        EXPECT_EQ (countOpenDescriptors(), openBefore) << row.error;
    }
}
