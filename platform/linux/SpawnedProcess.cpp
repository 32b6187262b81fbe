#include "SpawnedProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace
{
    juce::String systemText (int error)
    {
        return juce::String (std::strerror (error));
    }

    // A descriptor closed when it goes out of scope, unless released.
    struct Descriptor
    {
        int fd = -1;

        Descriptor() = default;
        explicit Descriptor (int d) : fd (d) {}
        Descriptor (const Descriptor&) = delete;
        Descriptor& operator= (const Descriptor&) = delete;
        ~Descriptor()   { reset(); }

        void reset()    { if (fd >= 0) ::close (fd); fd = -1; }
        int release()   { return std::exchange (fd, -1); }

        // Moves the descriptor to a number above the three standard ones (a host may have closed
        // its own, so that a fresh pipe lands on 0, 1 or 2), close-on-exec. False when none is free.
        bool moveAboveStandard()
        {
            if (fd > STDERR_FILENO)
                return true;

            const auto moved = fcntl (fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
            reset();
            fd = moved;
            return fd >= 0;
        }
    };

    // The argument vector as the system takes it; the strings live as long as this object.
    struct ArgumentVector
    {
        explicit ArgumentVector (const juce::StringArray& arguments)
        {
            for (const auto& argument : arguments)
                text.push_back (argument.toStdString());

            for (auto& t : text)
                pointers.push_back (t.data());

            pointers.push_back (nullptr);
        }

        std::vector<std::string> text;
        std::vector<char*> pointers;
    };

    // posix_spawn's settings for a child that shares nothing with us but its environment and the
    // pipes it is given.
    struct SpawnSettings
    {
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;

        SpawnSettings (int inputFd, int outputFd, bool errorsInOutput)
        {
            posix_spawn_file_actions_init (&actions);

            if (inputFd >= 0)
                posix_spawn_file_actions_adddup2 (&actions, inputFd, STDIN_FILENO);
            else
                posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

            posix_spawn_file_actions_adddup2 (&actions, outputFd, STDOUT_FILENO);

            if (errorsInOutput)
                posix_spawn_file_actions_adddup2 (&actions, outputFd, STDERR_FILENO);
            else
                posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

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
            posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF
                                                       | POSIX_SPAWN_SETPGROUP);
        }

        ~SpawnSettings()
        {
            posix_spawnattr_destroy (&attributes);
            posix_spawn_file_actions_destroy (&actions);
        }
    };

    //==============================================================================
    // A detached start runs in two clones that share our memory while our other threads go on:
    // from the first clone until the program's exec only system calls run (no lock, no
    // allocation, no sanitizer's bookkeeping), on stacks of their own, with every signal blocked.
    using CloneFunction = int (*) (int (*) (void*), void*, int, void*, ...);

    struct DetachedStart
    {
        CloneFunction clone;
        const char* path;
        char* const* argv;
        char* const* envp;
        int nullDevice;       // /dev/null, read and write, above the standard descriptors
        int reportPipe;       // write end, close-on-exec: the exec's error number, nothing once it ran
        char* programStack;   // the top of the program's clone's stack
    };

    constexpr size_t cloneStackBytes = 128 * 1024;
    constexpr int highestSignal = 64;

    // The kernel's own layout of a signal action (not the C library's).
    struct KernelSignalAction
    {
        void* handler;
        unsigned long flags;
        void* restorer;
        unsigned long mask;
    };

    void setBlockedSignals (unsigned long mask, unsigned long* previous)
    {
        syscall (SYS_rt_sigprocmask, SIG_SETMASK, &mask, previous, sizeof (mask));
    }

    // The program's clone: every signal at its default (an exec would keep ignored ones ignored),
    // none blocked, then the exec; a failed exec reports its error number.
    __attribute__ ((no_sanitize ("address", "thread", "undefined")))
    int execDetachedProgram (void* argument)
    {
        const auto& start = *static_cast<const DetachedStart*> (argument);

        for (int signal = 1; signal <= highestSignal; ++signal)
        {
            KernelSignalAction defaults { nullptr, 0, nullptr, 0 };   // SIG_DFL
            syscall (SYS_rt_sigaction, signal, &defaults, nullptr, sizeof (unsigned long));
        }

        setBlockedSignals (0, nullptr);
        syscall (SYS_execve, start.path, start.argv, start.envp);

        const int error = errno;
        syscall (SYS_write, start.reportPipe, &error, sizeof (error));
        return 127;
    }

    // The go-between: a session of its own, /dev/null for the three streams, no other descriptor
    // but the report pipe, then the program's clone, then its own end (the program is orphaned
    // and adopted by the system's reaper).
    __attribute__ ((no_sanitize ("address", "thread", "undefined")))
    int startDetachedProgram (void* argument)
    {
        const auto& start = *static_cast<const DetachedStart*> (argument);

        syscall (SYS_setsid);

        for (int standard = STDIN_FILENO; standard <= STDERR_FILENO; ++standard)
            syscall (SYS_dup3, start.nullDevice, standard, 0);

        const auto lowest = (unsigned int) (STDERR_FILENO + 1);
        const auto report = (unsigned int) start.reportPipe;

        if (report > lowest)
            syscall (SYS_close_range, lowest, report - 1, 0);

        syscall (SYS_close_range, report + 1, ~0u, 0);

        if (start.clone (execDetachedProgram, start.programStack, CLONE_VM | CLONE_VFORK | SIGCHLD, argument) < 0)
        {
            const int error = errno;
            syscall (SYS_write, start.reportPipe, &error, sizeof (error));
            return 127;
        }

        return 0;
    }

    // The C library's own clone. ThreadSanitizer's interceptor of the name takes a clone that shares
    // our memory for a fork, after which no thread could be started.
    CloneFunction libraryClone()
    {
        static const auto function = []
        {
            if (auto* library = dlopen ("libc.so.6", RTLD_NOW | RTLD_NOLOAD))   // never closed: libc stays
                if (auto* found = dlsym (library, "clone"))
                    return reinterpret_cast<CloneFunction> (found);

            return static_cast<CloneFunction> (&::clone);
        }();

        return function;
    }

    // Two clone stacks in one mapping, unmapped with this object.
    struct CloneStacks
    {
        CloneStacks()
        {
            base = mmap (nullptr, 2 * cloneStackBytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);

            if (base == MAP_FAILED)
                base = nullptr;
        }

        ~CloneStacks()
        {
            if (base != nullptr)
                munmap (base, 2 * cloneStackBytes);
        }

        // Stacks grow down: each clone starts at the top of its half.
        char* top (int which) const   { return static_cast<char*> (base) + (size_t) (which + 1) * cloneStackBytes; }

        void* base = nullptr;
    };
}

//==============================================================================
SpawnedProcess::~SpawnedProcess()
{
    kill();
    closeInput();
    closePipe();
    closeProcessDescriptor();
}

juce::Result SpawnedProcess::start (const juce::StringArray& arguments)
{
    return start (arguments, Streams());
}

juce::Result SpawnedProcess::start (const juce::StringArray& arguments, Streams streams)
{
    if (pid > 0 || outputPipe >= 0 || inputPipe >= 0)
        return juce::Result::fail ("A program was already started.");

    if (arguments.isEmpty() || arguments[0].isEmpty())
        return juce::Result::fail ("No program to start.");

    int ends[2];

    if (pipe2 (ends, O_CLOEXEC) != 0)
        return juce::Result::fail ("Cannot create a pipe: " + systemText (errno));

    Descriptor outputRead (ends[0]), outputWrite (ends[1]), inputRead, inputWrite;

    if (streams.input)
    {
        if (pipe2 (ends, O_CLOEXEC) != 0)
            return juce::Result::fail ("Cannot create a pipe: " + systemText (errno));

        inputRead.fd = ends[0];
        inputWrite.fd = ends[1];
    }

    for (auto* end : { &outputRead, &outputWrite, &inputRead, &inputWrite })
        if (end->fd >= 0 && ! end->moveAboveStandard())
            return juce::Result::fail ("No descriptor is left for the pipes of " + arguments[0] + ".");

    const ArgumentVector argv (arguments);
    const SpawnSettings settings (inputRead.fd, outputWrite.fd, streams.errorsInOutput);
    pid_t child = -1;
    const auto error = posix_spawn (&child, argv.pointers[0], &settings.actions, &settings.attributes,
                                    argv.pointers.data(), environ);

    if (error != 0)
        return juce::Result::fail ("Cannot start " + arguments[0] + ": " + systemText (error));

    pid = child;
    reaped = statusKnown = cancelled = false;
    output.reset();

    // Where the kernel has no process descriptors the waits poll instead.
    processDescriptor = (int) syscall (SYS_pidfd_open, pid, 0);

    outputPipe = outputRead.release();
    fcntl (outputPipe, F_SETFL, fcntl (outputPipe, F_GETFL) | O_NONBLOCK);
    inputPipe = inputWrite.release();
    return juce::Result::ok();   // the child's ends are closed here
}

int SpawnedProcess::startWithStreams (const juce::StringArray& arguments, int inputFd, int outputFd)
{
    if (pid > 0 || outputPipe >= 0 || inputPipe >= 0)
        return EBUSY;

    if (arguments.isEmpty() || arguments[0].isEmpty())
        return ENOENT;

    const ArgumentVector argv (arguments);
    const SpawnSettings settings (inputFd, outputFd, false);
    pid_t child = -1;
    const auto error = posix_spawn (&child, argv.pointers[0], &settings.actions, &settings.attributes,
                                    argv.pointers.data(), environ);

    if (error != 0)
        return error;

    pid = child;
    reaped = statusKnown = cancelled = false;
    output.reset();
    processDescriptor = (int) syscall (SYS_pidfd_open, pid, 0);
    return 0;
}

juce::Result SpawnedProcess::startDetached (const juce::StringArray& arguments)
{
    if (arguments.isEmpty() || arguments[0].isEmpty())
        return juce::Result::fail ("No program to start.");

    const auto fail = [&arguments] (int error)
    {
        return juce::Result::fail ("Cannot start " + arguments[0] + ": " + systemText (error));
    };

    Descriptor nullDevice (::open ("/dev/null", O_RDWR | O_CLOEXEC));
    int ends[2];

    if (nullDevice.fd < 0 || pipe2 (ends, O_CLOEXEC) != 0)
        return fail (errno);

    Descriptor reportRead (ends[0]), reportWrite (ends[1]);

    if (! nullDevice.moveAboveStandard() || ! reportRead.moveAboveStandard() || ! reportWrite.moveAboveStandard())
        return fail (EMFILE);

    const CloneStacks stacks;

    if (stacks.base == nullptr)
        return fail (ENOMEM);

    const ArgumentVector argv (arguments);
    const auto cloneProcess = libraryClone();
    DetachedStart start { cloneProcess, argv.pointers[0], argv.pointers.data(), environ, nullDevice.fd, reportWrite.fd, stacks.top (1) };

    // The clones begin with every signal blocked, so that no handler of the host runs in them.
    unsigned long previousMask = 0;
    setBlockedSignals (~0ul, &previousMask);
    const auto goBetween = cloneProcess (startDetachedProgram, stacks.top (0), CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
    const auto cloneError = errno;
    setBlockedSignals (previousMask, nullptr);
    reportWrite.reset();

    if (goBetween < 0)
        return fail (cloneError);

    // It has ended already (CLONE_VFORK resumed us at its exit): this only reaps it. A host that
    // ignores SIGCHLD has had it reaped for us.
    while (waitpid (goBetween, nullptr, 0) < 0 && errno == EINTR) {}

    // Every write end is closed by now: nothing means the exec ran.
    int reported = 0;
    ssize_t count;

    while ((count = ::read (reportRead.fd, &reported, sizeof (reported))) < 0 && errno == EINTR) {}

    if (count == (ssize_t) sizeof (reported))
        return fail (reported);

    return juce::Result::ok();
}

//==============================================================================
bool SpawnedProcess::writeInput (const void* data, size_t size)
{
    if (inputPipe < 0)
        return false;

    // A child that has gone raises SIGPIPE on this thread: it is held off for the write, and one
    // the write raised is taken before the mask is put back.
    sigset_t pipeSignal, previous, pending;
    sigemptyset (&pipeSignal);
    sigaddset (&pipeSignal, SIGPIPE);
    pthread_sigmask (SIG_BLOCK, &pipeSignal, &previous);
    sigpending (&pending);
    const auto wasPending = sigismember (&pending, SIGPIPE) == 1;

    const auto* bytes = static_cast<const char*> (data);
    auto written = true;

    while (size > 0)
    {
        const auto count = ::write (inputPipe, bytes, size);

        if (count < 0 && errno == EINTR)
            continue;

        if (count <= 0)
        {
            written = false;
            break;
        }

        bytes += count;
        size -= (size_t) count;
    }

    if (! written && ! wasPending)
    {
        const timespec noWait {};
        while (sigtimedwait (&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR) {}
    }

    pthread_sigmask (SIG_SETMASK, &previous, nullptr);
    return written;
}

void SpawnedProcess::closeInput()
{
    if (inputPipe >= 0)
        ::close (inputPipe);

    inputPipe = -1;
}

//==============================================================================
bool SpawnedProcess::hasEnded()
{
    return reapIfEnded (WNOHANG);
}

bool SpawnedProcess::waitForEnd (int timeoutMs)
{
    const auto started = juce::Time::getMillisecondCounter();

    while (! reapIfEnded (WNOHANG))
    {
        const auto waited = (int) (juce::Time::getMillisecondCounter() - started);

        if (waited >= timeoutMs)
            return false;

        if (processDescriptor >= 0)
        {
            pollfd entry { processDescriptor, POLLIN, 0 };
            poll (&entry, 1, timeoutMs - waited);
        }
        else
        {
            juce::Thread::sleep (std::min (2, timeoutMs - waited));
        }
    }

    return true;
}

SpawnedProcess::Outcome SpawnedProcess::waitForExit (const std::function<bool()>& shouldCancel, int pollMilliseconds)
{
    if (pid <= 0)
        return reaped ? getOutcome() : Outcome {};

    while (! reapIfEnded (WNOHANG))
    {
        if (shouldCancel != nullptr && shouldCancel())
        {
            kill();
            cancelled = true;
            return getOutcome();
        }

        // Wakes when output arrives or the child ends; the pipe is drained on every pass.
        pollfd entries[2];
        nfds_t count = 0;

        if (outputPipe >= 0)
            entries[count++] = { outputPipe, POLLIN, 0 };

        if (processDescriptor >= 0)
            entries[count++] = { processDescriptor, POLLIN, 0 };

        if (count == 0)
            juce::Thread::sleep (pollMilliseconds);
        else if (poll (entries, count, pollMilliseconds) > 0 && outputPipe >= 0
                 && (entries[0].revents & (POLLHUP | POLLERR)) != 0 && (entries[0].revents & POLLIN) == 0)
            closePipe();   // every writer has gone; nothing more to read

        readAvailableOutput();
    }

    readAvailableOutput();
    return getOutcome();
}

void SpawnedProcess::kill()
{
    if (pid <= 0)
        return;

    // The group, and the child itself in case it left the group: the blocking reap below must not
    // wait for a child that was missed.
    ::kill (-pid, SIGKILL);
    ::kill (pid, SIGKILL);
    reapIfEnded (0);
}

SpawnedProcess::Outcome SpawnedProcess::getOutcome() const noexcept
{
    if (cancelled)
        return { Ending::cancelled, 0 };

    if (! reaped || ! statusKnown)
        return { Ending::unknown, -1 };

    if (WIFEXITED (waitStatus))
        return { Ending::exited, WEXITSTATUS (waitStatus) };

    if (WIFSIGNALED (waitStatus))
        return { Ending::signalled, WTERMSIG (waitStatus) };

    return { Ending::unknown, -1 };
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
        int status = 0;
        const auto result = waitpid (pid, &status, options);

        if (result == 0)
            return false;

        if (result < 0 && errno == EINTR)
            continue;

        // Reaped elsewhere (a host that ignores SIGCHLD) when the wait fails: its code is lost.
        statusKnown = result == pid;
        waitStatus = status;
        break;
    }

    pid = -1;
    reaped = true;
    closeProcessDescriptor();
    return true;
}

void SpawnedProcess::closePipe()
{
    if (outputPipe >= 0)
        ::close (outputPipe);

    outputPipe = -1;
}

void SpawnedProcess::closeProcessDescriptor()
{
    if (processDescriptor >= 0)
        ::close (processDescriptor);

    processDescriptor = -1;
}
