/*
 * Runs a helper program with its standard input and output on pipes, so a test can exchange lines
 * with it, wait for its exit, or take its parent away. start forks and executes the helper, either
 * directly or below a middle process; killParent ends that middle process, and the helper then
 * falls to the test process, which can wait for it. The process ids and descriptors record what is
 * still open or running, and the destructor cleans up by them.
 */
#include "StemHelperChild.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
    std::vector<std::string> environmentWith (const juce::StringArray& overrides)
    {
        std::vector<std::string> entries;

        for (auto** entry = environ; *entry != nullptr; ++entry)
        {
            const juce::String existing (*entry);
            // The name keeps its "=", so an override of PATH=... replaces PATH but not a longer
            // name that starts the same.
            const auto name = existing.upToFirstOccurrenceOf ("=", true, false);
            bool replaced = false;

            for (const auto& override : overrides)
                replaced = replaced || override.startsWith (name);

            if (! replaced)
                entries.push_back (existing.toStdString());
        }

        for (const auto& override : overrides)
            entries.push_back (override.toStdString());

        return entries;
    }

    // The pointers lead into the strings' own storage, so texts must outlive them and not be
    // resized. execve needs the closing null to find the end.
    std::vector<char*> pointersTo (std::vector<std::string>& texts)
    {
        std::vector<char*> pointers;
        for (auto& text : texts)
            pointers.push_back (text.data());
        pointers.push_back (nullptr);
        return pointers;
    }

    // Writes the process id into text's own storage (at least 8 characters long) without allocating.
    void writeProcessId (std::string& text, pid_t processId)
    {
        char digits[16];
        int count = 0;
        // Digits come out last first and are reversed below: 123 is stored as 3, 2, 1. The do loop
        // gives 0 one digit as well.
        do
            digits[count++] = (char) ('0' + processId % 10);
        while ((processId /= 10) > 0);

        auto* out = text.data();
        while (count > 0)
            *out++ = digits[--count];
        *out = 0;
    }

    // Only async-signal-safe calls between fork and exec: the test process has threads.
    [[noreturn]] void execHelper (int inputEnd, int outputEnd, char* const* argv, char* const* envp)
    {
        ::dup2 (inputEnd, STDIN_FILENO);
        ::dup2 (outputEnd, STDOUT_FILENO);
        ::execve (argv[0], argv, envp);
        ::_exit (127);
    }
}

StemHelperChild::~StemHelperChild()
{
    closeInput();

    // A reaped id may already belong to another process, and kill with -1 would signal every
    // process it may reach, hence both checks.
    if (pid > 0 && ! reaped)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
    }

    if (middlePid > 0)
    {
        ::kill (middlePid, SIGKILL);
        ::waitpid (middlePid, nullptr, 0);
    }

    if (outputFd >= 0)
        ::close (outputFd);
}

bool StemHelperChild::start (const juce::File& program, const juce::StringArray& arguments,
                             const juce::StringArray& environment, bool underMiddleProcess)
{
    std::vector<std::string> argumentTexts { program.getFullPathName().toStdString() };
    for (const auto& argument : arguments)
        argumentTexts.push_back (argument.toStdString());

    auto environmentTexts = environmentWith (environment);
    // Everything that allocates is done before the fork; the child only uses these finished
    // arrays.
    const auto argv = pointersTo (argumentTexts);
    const auto envp = pointersTo (environmentTexts);

    int inputPipe[2], outputPipe[2], pidPipe[2];
    // Close-on-exec keeps the helper from inheriting the spare pipe ends. Holding the write end of
    // its own input, it would never see that input end. The copies made by dup2 do not carry the
    // flag.
    if (::pipe2 (inputPipe, O_CLOEXEC) != 0 || ::pipe2 (outputPipe, O_CLOEXEC) != 0 || ::pipe2 (pidPipe, O_CLOEXEC) != 0)
        return false;

    // Makes orphaned descendants children of this process, so that waitForExit can reap the helper
    // once the middle process is gone.
    if (underMiddleProcess)
        ::prctl (PR_SET_CHILD_SUBREAPER, 1);

    const auto forked = ::fork();

    if (forked == 0)
    {
        if (! underMiddleProcess)
            execHelper (inputPipe[0], outputPipe[1], argv.data(), envp.data());

        // Changes the child's copy of the strings in place; argv already points at them.
        for (auto& argument : argumentTexts)
            if (argument == middleProcessIdMarker)
                writeProcessId (argument, ::getpid());

        const auto helper = ::fork();
        if (helper == 0)
            execHelper (inputPipe[0], outputPipe[1], argv.data(), envp.data());

        // The middle process tells the helper's id and then only waits, holding none of the pipes.
        ::write (pidPipe[1], &helper, sizeof (helper));
        // A write end of the output left open here would keep readLine from seeing the end after
        // the helper exits.
        for (int fd : { inputPipe[0], inputPipe[1], outputPipe[0], outputPipe[1], pidPipe[0], pidPipe[1] })
            ::close (fd);
        for (;;)
            ::pause();
    }

    ::close (inputPipe[0]);
    ::close (outputPipe[1]);
    ::close (pidPipe[1]);
    inputFd = inputPipe[1];
    outputFd = outputPipe[0];

    if (forked < 0)
    {
        ::close (pidPipe[0]);
        return false;
    }

    if (underMiddleProcess)
    {
        middlePid = forked;
        pid_t helper = -1;
        // Blocks until the middle process reports. This side's write end is closed by now, so if
        // the middle process dies first the read returns 0 and start fails instead of hanging.
        const auto got = ::read (pidPipe[0], &helper, sizeof (helper));
        pid = got == (ssize_t) sizeof (helper) ? helper : -1;
    }
    else
    {
        pid = forked;
    }

    ::close (pidPipe[0]);
    return pid > 0;
}

StemHelperChild::Read StemHelperChild::readLine (std::string& line, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    for (;;)
    {
        // Lines already received come first, even after the output ended or with no time left. An
        // unfinished last line is never returned.
        const auto end = buffered.find ('\n');

        if (end != std::string::npos)
        {
            line = buffered.substr (0, end);
            buffered.erase (0, end + 1);
            return Read::line;
        }

        if (outputEnded)
            return Read::ended;

        // Worked out anew in each round, so partial data and interrupted polls do not extend the
        // deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return Read::timedOut;

        pollfd ready { outputFd, POLLIN, 0 };
        if (::poll (&ready, 1, (int) left) <= 0)
            continue;

        char bytes[4096];
        const auto got = ::read (outputFd, bytes, sizeof (bytes));

        if (got > 0)
            buffered.append (bytes, (size_t) got);
        else if (got == 0 || errno != EINTR)
            outputEnded = true;
    }
}

std::string StemHelperChild::nextLine (int timeoutMs)
{
    std::string line;

    switch (readLine (line, timeoutMs))
    {
        case Read::line: return line;
        case Read::ended: return "<ended>";
        case Read::timedOut: break;
    }

    return "<timed out>";
}

bool StemHelperChild::writeLine (const std::string& text)
{
    const auto line = text + "\n";
    // A partly written line counts as a failure.
    return inputFd >= 0 && ::write (inputFd, line.data(), line.size()) == (ssize_t) line.size();
}

void StemHelperChild::closeInput()
{
    if (inputFd >= 0)
        ::close (inputFd);
    // Makes a second call do nothing and a later writeLine return false.
    inputFd = -1;
}

void StemHelperChild::closeOutput()
{
    if (outputFd >= 0)
        ::close (outputFd);
    outputFd = -1;
    // readLine then hands out the buffered lines and reports the end without touching the closed
    // descriptor.
    outputEnded = true;
}

int StemHelperChild::waitForExit (int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (! reaped && pid > 0)
    {
        int status = 0;
        const auto waited = ::waitpid (pid, &status, WNOHANG);

        if (waited == pid)
        {
            reaped = true;
            // A helper ended by a signal has no exit code and gives -1, the same value as a
            // timeout. The result is kept, so later calls return it at once.
            exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
            break;
        }

        // waitpid also fails while the helper is still the middle process's child, so killParent
        // has to come before waiting for such a helper.
        if (waited < 0 || std::chrono::steady_clock::now() >= deadline)
            return -1;

        ::usleep (2000);
    }

    return exitCode;
}

void StemHelperChild::killParent()
{
    if (middlePid > 0)
    {
        ::kill (middlePid, SIGKILL);
        ::waitpid (middlePid, nullptr, 0);
        // Keeps the destructor from signalling an id that has been reaped. By then the helper has
        // already passed to its new parent.
        middlePid = -1;
    }
}
