#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <sys/types.h>

// One child program, started from an argument vector (never through a shell, so no character of
// an argument is interpreted). The child inherits no descriptor of ours but its three standard
// ones, starts with every signal at its default and none blocked, and runs in a process group of
// its own, so a kill reaches whatever it started too. Its output is read without blocking and only
// the last outputLimit bytes are kept, so a talkative child can never stall on a full pipe.
//
// A child is reaped as soon as it ends while someone waits for it: the waits sleep on a process
// descriptor of the child (pidfd) beside its output pipe, with no SIGCHLD handler, so they wake
// the moment it exits. Destroying the object kills and reaps a child still running: no child of
// ours outlives its object, and none is left a zombie.
//
// posix_spawn does not copy the host's memory the way a plain fork does, so starting a child
// from a large host costs the same as from a small one.
//
// A helper that speaks through its standard streams (the stem separation's, say):
//
//     SpawnedProcess::Streams streams;
//     streams.input = true;                          // we write its input
//     streams.errorsInOutput = false;                // its error text goes to /dev/null
//     SpawnedProcess helper;
//     if (auto r = helper.start ({ path, "--option" }, streams); r.failed())
//         return fail (r.getErrorMessage());
//     helper.writeInput ("run\n", 4);                // false once the helper has gone; never SIGPIPE
//     poll / read helper.getOutputDescriptor()       // the caller's own line reading (non-blocking)
//     helper.closeInput();                           // the helper sees the end of its input
//     helper.waitForEnd (2000);                      // optional: time to exit by itself
//     helper.kill();                                 // kills it if it still runs, and reaps it
//     helper.getOutcome();                           // how it ended
//
// Threads: one object is used by one thread at a time (the thread that started it). The cancel
// callback of waitForExit is called on that thread. startDetached may be called on any thread.
class SpawnedProcess
{
public:
    static constexpr size_t outputLimit = 65536;

    enum class Ending
    {
        exited,        // exitCode holds the code the child returned
        signalled,     // the child was ended by a signal (not ours); exitCode holds the signal
        cancelled,     // the caller cancelled; the child was killed
        unknown        // not ended yet, or reaped by someone else (a host that ignores SIGCHLD)
    };

    struct Outcome
    {
        Ending ending = Ending::exited;
        int exitCode = 0;

        bool succeeded() const noexcept   { return ending == Ending::exited && exitCode == 0; }
    };

    // How the child's standard streams are joined to ours.
    struct Streams
    {
        bool input = false;            // a pipe fed by writeInput (else the child reads /dev/null)
        bool errorsInOutput = true;    // standard error shares the output pipe (else /dev/null)
    };

    SpawnedProcess() = default;

    // A child still running is killed and reaped.
    ~SpawnedProcess();

    // Starts arguments[0] (a full path) with the rest as its arguments. Fails, with the reason,
    // when the list is empty, a child was already started, or the program cannot be started.
    juce::Result start (const juce::StringArray& arguments, Streams streams);
    juce::Result start (const juce::StringArray& arguments);   // /dev/null in, errors in the output

    // Starts a program that is not ours to wait for (a desktop handler that opens a browser, a
    // helper that serves until its last client has gone). It runs in a session of its own with
    // /dev/null for its three streams and no other descriptor of ours, and it is not our child:
    // a short-lived go-between starts it and exits at once, and is reaped before this returns,
    // so the program is adopted by the system's reaper (init, or the session's subreaper) and is
    // never left a zombie of the host nor killed with our process group. Fails, with the reason,
    // when the program cannot be started. No object is needed and none keeps it.
    static juce::Result startDetached (const juce::StringArray& arguments);

    // Starts arguments[0] with inputFd and outputFd (descriptors the caller made, above the
    // standard three) as its standard input and output and its error stream on /dev/null; the
    // descriptors stay the caller's, who closes its copies after the call. For a caller that
    // keeps its own pipes and their failure texts. Returns 0, or the system's error number when no
    // child was started.
    int startWithStreams (const juce::StringArray& arguments, int inputFd, int outputFd);

    //==============================================================================
    // Writes to the child's input (Streams::input), blocking until all is written. False when
    // there is no input pipe or the child has closed it (the write fails; SIGPIPE is never raised).
    bool writeInput (const void* data, size_t size);

    // Closes our end of the child's input: the child reads its end.
    void closeInput();

    // The read end of the child's output (non-blocking, close-on-exec), for a caller that reads
    // it itself; -1 once it has ended. Whatever the caller takes is not in getOutput.
    int getOutputDescriptor() const noexcept   { return outputPipe; }

    //==============================================================================
    // True once the child has ended (and been reaped), or when none was started. Never blocks.
    bool hasEnded();

    // Waits up to timeoutMs for the child to end by itself, and reaps it when it does; true once
    // it has been reaped. Reads no output: a child blocked on a full output pipe does not end.
    bool waitForEnd (int timeoutMs);

    // Waits until the child ends, reading its output meanwhile. When shouldCancel (may be empty)
    // returns true, the child's process group is killed and the outcome is cancelled. It is asked
    // every pollMilliseconds, so a cancel takes effect within about that time.
    Outcome waitForExit (const std::function<bool()>& shouldCancel, int pollMilliseconds = 10);

    // Kills the child's process group and reaps the child. Nothing happens when none runs.
    void kill();

    // How the reaped child ended (unknown while it runs).
    Outcome getOutcome() const noexcept;

    // The running child's process id; -1 once it has been reaped, or when none was started.
    pid_t getProcessId() const noexcept   { return pid; }

    // The last outputLimit bytes the child wrote to its output (and error) streams.
    juce::String getOutput() const;

private:
    void readAvailableOutput();
    bool reapIfEnded (int options);
    void closePipe();
    void closeProcessDescriptor();

    pid_t pid = -1;
    int processDescriptor = -1;   // pidfd of the running child; -1 where the kernel has none
    int inputPipe = -1;
    int outputPipe = -1;
    int waitStatus = 0;
    bool reaped = false;
    bool statusKnown = false;
    bool cancelled = false;
    juce::MemoryBlock output;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpawnedProcess)
};
