/*
 * Starts a child through posix_spawn, collects the tail of its output from a non-blocking pipe and
 * reaps it. The three start methods meet in spawnProgram, which sets pid; reapIfEnded puts it back
 * to -1 and leaves the raw status in waitStatus for getOutcome to decode. While a child runs,
 * waitForExit alternates between a non-blocking reap and a drain of the pipe, so neither a full
 * pipe nor a silent child holds it up. Here pid > 0 means a child still to be reaped, and
 * outputPipe >= 0 a read end still to be closed.
 */
#include "SpawnedProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
    // posix_spawn's settings for a child that shares nothing with us but its environment.
    struct SpawnSettings
    {
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;

        // A stream without a descriptor (-1) is /dev/null; the error stream follows the output
        // or goes to /dev/null.
        SpawnSettings (int inputFd, int outputFd, bool errorToOutput)
        {
            posix_spawn_file_actions_init (&actions);

            if (inputFd >= 0)
                posix_spawn_file_actions_adddup2 (&actions, inputFd, STDIN_FILENO);
            else
                posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

            if (outputFd >= 0)
                posix_spawn_file_actions_adddup2 (&actions, outputFd, STDOUT_FILENO);
            else
                posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

            // The actions run in the order they were added, so standard output must already be in
            // place when the error stream is copied from it.
            if (errorToOutput)
                posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
            else
                posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

            // Comes last: the descriptors copied above may themselves be numbered 3 or higher and
            // must stay open until then.
            posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1);

            // A host may block or ignore signals; the child starts with the defaults, in a
            // process group of its own.
            sigset_t noSignals, allSignals;
            sigemptyset (&noSignals);
            sigfillset (&allSignals);
            posix_spawnattr_init (&attributes);
            posix_spawnattr_setsigmask (&attributes, &noSignals);
            posix_spawnattr_setsigdefault (&attributes, &allSignals);
            posix_spawnattr_setpgroup (&attributes, 0);
            // An attribute set above takes effect only when its flag is given here.
            posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF
                                                       | POSIX_SPAWN_SETPGROUP);
        }

        ~SpawnSettings()
        {
            posix_spawnattr_destroy (&attributes);
            posix_spawn_file_actions_destroy (&actions);
        }
    };
}

SpawnedProcess::~SpawnedProcess()
{
    // One non-blocking reap, so that a detached child which has already finished does not stay
    // behind as a zombie.
    if (detached)
        hasEnded();   // a detached child that still runs is left to run
    else
        kill();

    closePipe();
}

juce::Result SpawnedProcess::start (const juce::StringArray& arguments)
{
    // Looking at pid alone would not do: it returns to -1 on reaping, while the pipe may still be
    // open.
    if (pid > 0 || outputPipe >= 0)
        return juce::Result::fail ("A program was already started.");

    int ends[2];

    // Close-on-exec keeps both ends out of programs started elsewhere in the process; a stray copy
    // of the write end would hold back the end of output.
    if (pipe2 (ends, O_CLOEXEC) != 0)
        return juce::Result::fail ("Cannot create a pipe: " + juce::String (std::strerror (errno)));

    // Our copy of the write end is closed right after the spawn, whether or not it worked; while
    // it stayed open, reading could never reach the end of output.
    const auto result = spawn (arguments, -1, ends[1], true);
    ::close (ends[1]);

    if (result.failed())
    {
        ::close (ends[0]);
        return result;
    }

    outputPipe = ends[0];
    // Only the read end becomes non-blocking; the child's end is a separate open file and keeps
    // blocking writes.
    fcntl (outputPipe, F_SETFL, fcntl (outputPipe, F_GETFL) | O_NONBLOCK);
    return result;
}

juce::Result SpawnedProcess::startDetached (const juce::StringArray& arguments)
{
    if (pid > 0 || outputPipe >= 0)
        return juce::Result::fail ("A program was already started.");

    const auto result = spawn (arguments, -1, -1, true);
    detached = result.wasOk();
    return result;
}

int SpawnedProcess::startWithStreams (const juce::StringArray& arguments, int inputFd, int outputFd)
{
    if (pid > 0 || outputPipe >= 0)
        return EBUSY;

    if (arguments.isEmpty() || arguments[0].isEmpty())
        return ENOENT;

    return spawnProgram (arguments, inputFd, outputFd, false);
}

juce::Result SpawnedProcess::spawn (const juce::StringArray& arguments, int inputFd, int outputFd, bool errorToOutput)
{
    if (arguments.isEmpty() || arguments[0].isEmpty())
        return juce::Result::fail ("No program to start.");

    if (const auto error = spawnProgram (arguments, inputFd, outputFd, errorToOutput); error != 0)
        return juce::Result::fail ("Cannot start " + arguments[0] + ": " + juce::String (std::strerror (error)));

    return juce::Result::ok();
}

int SpawnedProcess::spawnProgram (const juce::StringArray& arguments, int inputFd, int outputFd, bool errorToOutput)
{
    std::vector<std::string> text;
    std::vector<char*> argv;

    for (const auto& argument : arguments)
        text.push_back (argument.toStdString());

    // A second loop, since growing text may move its strings and leave pointers taken earlier
    // dangling.
    for (auto& t : text)
        argv.push_back (t.data());

    argv.push_back (nullptr);

    const SpawnSettings settings (inputFd, outputFd, errorToOutput);
    const auto error = posix_spawn (&pid, argv[0], &settings.actions, &settings.attributes, argv.data(), environ);

    // A failed spawn may leave pid unspecified, and the other methods take any positive value for
    // a live child.
    if (error != 0)
        pid = -1;

    return error;
}

bool SpawnedProcess::hasEnded()
{
    return reapIfEnded (WNOHANG);
}

SpawnedProcess::Outcome SpawnedProcess::waitForExit (const std::function<bool()>& shouldCancel, int pollMilliseconds)
{
    if (pid <= 0)
        return { Ending::exited, 0 };

    // The reap is tried before the cancel is asked about, so a child that has already ended
    // reports its own outcome.
    while (! reapIfEnded (WNOHANG))
    {
        if (shouldCancel != nullptr && shouldCancel())
        {
            kill();
            return { Ending::cancelled, 0 };
        }

        // Wakes early when output arrives; the pipe is drained on every pass.
        if (outputPipe >= 0)
        {
            pollfd entry { outputPipe, POLLIN, 0 };
            if (poll (&entry, 1, pollMilliseconds) > 0 && (entry.revents & (POLLHUP | POLLERR)) != 0
                && (entry.revents & POLLIN) == 0)
                closePipe();   // every writer has gone; nothing more to read
        }
        else
        {
            juce::Thread::sleep (pollMilliseconds);
        }

        readAvailableOutput();
    }

    // The child may have written between the last drain and its exit.
    readAvailableOutput();
    return getOutcome();
}

SpawnedProcess::Outcome SpawnedProcess::getOutcome() const
{
    if (WIFEXITED (waitStatus))
        return { Ending::exited, WEXITSTATUS (waitStatus) };

    return { Ending::signalled, WIFSIGNALED (waitStatus) ? WTERMSIG (waitStatus) : 0 };
}

void SpawnedProcess::kill()
{
    // Negating -1 or 0 below would signal process 1 or our own process group.
    if (pid <= 0)
        return;

    ::kill (-pid, SIGKILL);
    // Blocks until the child is gone, which SIGKILL brings about soon.
    reapIfEnded (0);
}

juce::String SpawnedProcess::getOutput() const
{
    return juce::String::fromUTF8 (static_cast<const char*> (output.getData()), (int) output.getSize());
}

void SpawnedProcess::readAvailableOutput()
{
    if (outputPipe < 0)
        return;

    char chunk[4096];

    for (;;)
    {
        const auto count = ::read (outputPipe, chunk, sizeof (chunk));

        if (count > 0)
        {
            output.append (chunk, (size_t) count);

            // Drops the oldest bytes: 65000 held plus a chunk of 4096 makes 69096, so the first
            // 3560 go and 65536 remain.
            if (output.getSize() > outputLimit)
                output.removeSection (0, output.getSize() - outputLimit);

            continue;
        }

        if (count < 0 && errno == EINTR)
            continue;

        if (count == 0)
            closePipe();   // end of output

        return;            // EAGAIN: nothing more for now
    }
}

bool SpawnedProcess::reapIfEnded (int options)
{
    if (pid <= 0)
        return true;

    for (;;)
    {
        const auto result = waitpid (pid, &waitStatus, options);

        if (result == pid)
        {
            pid = -1;
            return true;
        }

        if (result < 0 && errno == EINTR)
            continue;

        if (result < 0)   // reaped elsewhere (a host that ignores SIGCHLD): its code is lost
        {
            pid = -1;
            // getOutcome finds neither an exit nor a signal in -1 and so gives signalled with code
            // 0.
            waitStatus = -1;   // neither a normal exit nor success
            return true;
        }

        // waitpid returned 0: under WNOHANG, the child is still running.
        return false;
    }
}

void SpawnedProcess::closePipe()
{
    if (outputPipe >= 0)
        ::close (outputPipe);

    outputPipe = -1;
}
