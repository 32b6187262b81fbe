#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <sys/types.h>

// One child program, started from an argument vector (never through a shell, so no character of
// an argument is interpreted). The child gets /dev/null as its input and one pipe for its output
// and error text; it inherits no other descriptor of ours, and it runs in a process group of its
// own, so a kill reaches whatever it started too. Output is read without blocking and only its
// last outputLimit bytes are kept, so a talkative child can never stall on a full pipe.
//
// posix_spawn does not copy the host's memory the way a plain fork does, so starting a child
// from a large host costs the same as from a small one.
//
// Threads: one object is used by one thread at a time (the thread that started it). The cancel
// callback of waitForExit is called on that thread.
class SpawnedProcess
{
public:
    static constexpr size_t outputLimit = 65536;

    enum class Ending
    {
        exited,        // exitCode holds the code the child returned
        signalled,     // the child was ended by a signal (not ours)
        cancelled      // the caller cancelled; the child was killed
    };

    struct Outcome
    {
        Ending ending = Ending::exited;
        int exitCode = 0;

        bool succeeded() const noexcept   { return ending == Ending::exited && exitCode == 0; }
    };

    SpawnedProcess() = default;

    // A child still running is killed and reaped.
    ~SpawnedProcess();

    // Starts arguments[0] (a full path) with the rest as its arguments. Fails, with the reason,
    // when the list is empty, a child was already started, or the program cannot be started.
    juce::Result start (const juce::StringArray& arguments);

    // Starts a child that may outlive this object (a desktop handler that opens a browser, say):
    // its output goes to /dev/null, and destroying this object does not kill it. hasEnded reaps
    // it once it has ended.
    juce::Result startDetached (const juce::StringArray& arguments);

    // Starts arguments[0] with inputFd and outputFd as its standard input and output and its error
    // stream on /dev/null; the descriptors stay the caller's (it closes its copies after the
    // call). For a child that talks to us in both directions. Returns 0, or the system's error
    // number when no child was started.
    int startWithStreams (const juce::StringArray& arguments, int inputFd, int outputFd);

    // True once the child has ended (and been reaped), or when none was started. Never blocks.
    bool hasEnded();

    // Waits until the child ends, reading its output meanwhile. When shouldCancel (may be empty)
    // returns true, the child's process group is killed and the outcome is cancelled. It is asked
    // every pollMilliseconds, so a cancel takes effect within about that time.
    Outcome waitForExit (const std::function<bool()>& shouldCancel, int pollMilliseconds = 10);

    // How a child that hasEnded (or waitForExit) reaped ended: exited with its code, or signalled.
    // A child reaped by someone else (a host that ignores SIGCHLD) counts as signalled.
    Outcome getOutcome() const;

    // Kills the child's process group and reaps the child. Nothing happens when none runs.
    void kill();

    // The running child's process id; -1 once it has been reaped, or when none was started.
    pid_t getProcessId() const noexcept   { return pid; }

    // The last outputLimit bytes the child wrote to its output and error streams.
    juce::String getOutput() const;

private:
    juce::Result spawn (const juce::StringArray& arguments, int inputFd, int outputFd, bool errorToOutput);
    int spawnProgram (const juce::StringArray& arguments, int inputFd, int outputFd, bool errorToOutput);
    void readAvailableOutput();
    bool reapIfEnded (int options);
    void closePipe();

    pid_t pid = -1;
    int outputPipe = -1;
    int waitStatus = 0;
    bool detached = false;
    juce::MemoryBlock output;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpawnedProcess)
};
