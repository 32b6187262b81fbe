#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <sys/types.h>

// The stem helper as the plug-in runs it, for tests: started from an argument vector with its
// standard input and output on pipes of ours (its error output is the test's, so a sanitizer's
// report shows), its lines read with a time limit, its exit code awaited. A child still running is
// killed and reaped when the object goes.
//
// underMiddleProcess starts it from a process of its own that only waits, so that a test can take
// the helper's parent away: the test process becomes the subreaper that adopts the helper then, and
// can still wait for it. The middle process keeps none of the pipes.
class StemHelperChild
{
public:
    StemHelperChild() = default;
    ~StemHelperChild();

    // An argument equal to this is replaced by the middle process's id (the helper's parent).
    static constexpr const char* middleProcessIdMarker = "<middle-process-id>";

    // environment: NAME=value entries that replace or add to the test's own environment.
    bool start (const juce::File& program, const juce::StringArray& arguments,
                const juce::StringArray& environment = {}, bool underMiddleProcess = false);

    enum class Read { line, ended, timedOut };

    // The next whole line of the helper's output, without its line feed.
    Read readLine (std::string& line, int timeoutMs);

    // The next line, or a description of why there is none ("<ended>", "<timed out>").
    std::string nextLine (int timeoutMs = 10000);

    bool writeLine (const std::string& text);
    void closeInput();

    // Stops reading: the helper's next line finds nobody listening.
    void closeOutput();

    // The helper's exit code once it has exited by itself within timeoutMs; -1 otherwise (also
    // for a signal).
    int waitForExit (int timeoutMs = 10000);

    // Ends the middle process (the helper's parent) with SIGKILL and reaps it.
    void killParent();

    pid_t getProcessId() const noexcept   { return pid; }
    pid_t getParentProcessId() const noexcept   { return middlePid > 0 ? middlePid : ::getpid(); }

private:
    pid_t pid = -1;
    pid_t middlePid = -1;
    int inputFd = -1;
    int outputFd = -1;
    std::string buffered;
    bool outputEnded = false;
    int exitCode = -1;
    bool reaped = false;

    JUCE_DECLARE_NON_COPYABLE (StemHelperChild)
};
