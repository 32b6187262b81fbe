#pragma once

#include "stems/StemHelperBackend.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <poll.h>
#include <string>
#include <sys/stat.h>

namespace StemSeparation
{
// The backend's process layer, reached from its tests.
struct StemHelperBackendProbe
{
    using Job = StemHelperBackend::HelperJob;
    using Read = StemHelperBackend::LineReadResult;

    static bool start (StemHelperBackend& backend, Job& job, const juce::String& path, const juce::StringArray& arguments)
    {
        return backend.startHelper (job, path, arguments);
    }

    static Read readLine (StemHelperBackend& backend, Job& job, const StemSeparationBackend::CancelCallback& cancelled,
                          int timeoutMs, juce::StringArray& tokens)
    {
        return backend.readProtocolLine (job, cancelled, timeoutMs, tokens);
    }

    static bool writeLine (StemHelperBackend& backend, Job& job, const juce::String& text)
    {
        return backend.writeProtocolLine (job, text);
    }

    static void waitForExit (StemHelperBackend& backend, Job& job, int timeoutMs)  { backend.waitForHelperExit (job, timeoutMs); }
    static void close (Job& job)                                                   { StemHelperBackend::closeHelper (job); }
    static int exitNumber (const Job& job)                                         { return StemHelperBackend::exitNumberOf (job); }
    static pid_t processId (const Job& job)   { return job.process != nullptr ? job.process->child.getProcessId() : -1; }
};
}

namespace StemClientTestKit
{
// A clock on which the client's limits pass fifty times faster than real time, counted in virtual
// milliseconds: a five-minute limit takes about eleven real seconds. For its first five seconds it
// runs at real speed, so that a stand-in helper that the machine is slow to start is not taken for
// silent (half a second was too little under ThreadSanitizer beside three CPU hogs a core, where a
// stand-in's first line came after the handshake's twenty virtual seconds had passed).
class FastClock final : public StemSeparation::StemHelperClock
{
public:
    static constexpr int speedUp = 50;
    static constexpr double realSpeedMs = 5000.0;

    bool waitForInput (int fd, int milliseconds) override
    {
        pollfd entry { fd, POLLIN, 0 };
        const auto wait = realWait (milliseconds);
        ++polls;

        if (::ppoll (&entry, 1, &wait, nullptr) > 0 && entry.revents != 0)
            return true;

        now += (juce::uint32) milliseconds;
        return false;
    }

    void sleep (int milliseconds) override
    {
        const auto wait = realWait (milliseconds);
        ::nanosleep (&wait, nullptr);
        now += (juce::uint32) milliseconds;
    }

    juce::uint32 getMillisecondCounter() override   { return now; }

    std::atomic<juce::uint32> now { 0 };
    int polls = 0;

private:
    timespec realWait (int milliseconds) const
    {
        const auto fast = juce::Time::getMillisecondCounterHiRes() - created > realSpeedMs;
        const auto micros = (long) milliseconds * 1000 / (fast ? speedUp : 1);
        return { micros / 1000000, (micros % 1000000) * 1000 };
    }

    const double created = juce::Time::getMillisecondCounterHiRes();
};

// A private folder for one test, removed afterwards.
class TestFolder
{
public:
    // Made by mkdtemp: test programs run side by side never share one.
    TestFolder()
    {
        char name[] = "/tmp/stem-client-test-XXXXXX";

        if (::mkdtemp (name) != nullptr)
            folder = juce::File (name);
    }

    ~TestFolder()   { folder.deleteRecursively(); }

    const juce::File& get() const noexcept   { return folder; }

    // An executable stand-in program with the given text.
    juce::File writeProgram (const juce::String& name, const juce::String& text) const
    {
        const auto file = folder.getChildFile (name);
        file.replaceWithText (text, false, false, "\n");   // the framework would end lines in CR LF
        ::chmod (file.getFullPathName().toRawUTF8(), 0755);
        return file;
    }

private:
    juce::File folder;
};

// A process of the group that has not died yet (one that died waits only to be reaped by the
// system, as every orphan does).
inline bool groupHasLiveProcess (pid_t group)
{
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");

        // After the name: state, parent, group.
        if (fields.size() > 3 && fields[2].getIntValue() == (int) group && fields[0] != "Z" && fields[0] != "X")
            return true;
    }

    return false;
}

// The helper has been reaped and every process it started has died. Those die from the same kill
// a moment later; this waits for that (up to 5 s).
inline bool processGroupIsGone (pid_t leader)
{
    for (int i = 0; leader > 0 && i < 500; ++i)
    {
        if (::kill (leader, 0) != 0 && errno == ESRCH && ! groupHasLiveProcess (leader))
            return true;

        juce::Thread::sleep (10);
    }

    return false;
}

// None of the five regions of the job exist.
inline bool noRegionOfJobExists (const juce::String& jobId)
{
    for (const char letter : std::string ("ivdbo"))
        if (juce::File ("/dev/shm/qvr." + jobId + juce::String::charToString (letter)).exists())
            return false;

    return true;
}

// The shell preamble of a stand-in helper: it records its process id and job id in the test's
// folder, so that the test can check that nothing of the job is left.
inline juce::String standInPreamble (const juce::File& folder)
{
    return "#!/bin/sh\n"
           "echo $$ > '" + folder.getChildFile ("pid").getFullPathName() + "'\n"
           "job=''\n"
           "while [ $# -gt 1 ]; do if [ \"$1\" = --job ]; then job=$2; fi; shift; done\n"
           "echo \"$job\" > '" + folder.getChildFile ("job").getFullPathName() + "'\n"
           "say() { printf 'tavik-stems %s\\n' \"$*\"; }\n";
}

inline juce::AudioBuffer<float> rampSource (int channels, int frames)
{
    juce::AudioBuffer<float> buffer (channels, frames);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (c, i, (float) (c + 1) * 0.001f * (float) (i % 1000) - 0.25f * (float) c);

    return buffer;
}
}
