/*
 * Silences standard output, parses the arguments, then answers a version request, refuses with an
 * error line or starts the job. For a job, two detached watchers end the process once the plug-in
 * is gone, while the job thread reports through the services handed to it. The standard-input
 * reader and the job thread meet in one shared StemHelperRequests object. The calling thread only
 * sleeps until another thread ends the process.
 */
#include "StemHelperProgram.h"

#include "stem_helper/StemHelperCommandLine.h"
#include "stem_helper/StemHelperLifeline.h"
#include "stem_helper/StemHelperOutput.h"
#include "stem_helper/StemParentWatch.h"

#include <csignal>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace StemSeparation
{
namespace
{
    namespace Output = StemHelperOutput;
    namespace Protocol = StemHelperProtocol;

    // Shared with the threads, which outlive every scope here: the process ends before anything
    // could destroy them.
    StemHelperRequests& pluginRequests()
    {
        static auto* requests = new StemHelperRequests();
        return *requests;
    }

    void startWatchers (juce::int64 parentPid)
    {
        std::thread ([]
        {
            readPluginRequests (STDIN_FILENO, pluginRequests());
            Output::quitNow (StemHelperExitCode::peerGone);
        }).detach();

        std::thread ([parentPid]
        {
            // Outcome::givenUp ends only this thread; the reader above still ends the process when
            // standard input closes.
            if (StemParentWatch::waitForParentExit (parentPid) == StemParentWatch::Outcome::parentGone)
                Output::quitNow (StemHelperExitCode::peerGone);
        }).detach();
    }
}

void runStemHelper (int argc, char* argv[], const juce::String& buildIdentifier,
                    std::function<StemJobBackend (const DemucsBackendConfig&)> makeBackend)
{
    // A write to a closed pipe must fail, not end us, so that the one exit code for it is ours.
    std::signal (SIGPIPE, SIG_IGN);
    ::setpriority (PRIO_PROCESS, 0, 10);
    // Comes before parsing, since the version line and a refusal already go out through emitLine,
    // and before startWatchers creates the first threads.
    Output::takeOverStandardOutput();

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const auto commandLine = StemHelperCommandLine::parse (arguments);

    if (commandLine.request == StemHelperCommandLine::Request::printVersion)
    {
        Output::emitLine (juce::String (Protocol::versionWord) + " " + juce::String (Protocol::protocolVersion)
                          + " " + buildIdentifier);
        Output::quitNow (StemHelperExitCode::success);
    }

    if (commandLine.request == StemHelperCommandLine::Request::refuse)
        Output::failWith (commandLine.failureCode, commandLine.failureMessage);

    startWatchers (commandLine.parentPid);
    Output::emitLine (juce::String (Protocol::helloWord) + " " + juce::String (Protocol::protocolVersion));

    JobThread::Services services;
    services.emitLine = [] (const juce::String& line) { Output::emitLine (line); };
    services.finish = [] (const JobThread::Ending& ending)
    {
        // failWith does not return, so the exit below is reached with a success code only.
        if (ending.code != StemHelperExitCode::success)
            Output::failWith (ending.code, ending.message);

        Output::quitNow (StemHelperExitCode::success);
    };
    // The same object the reader thread signals, so a request sent before the job thread runs is
    // already waiting there.
    services.requests = &pluginRequests();
    services.gateLockFile = StemSeparationGate::defaultLockFile();
    services.runtimeFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    services.makeBackend = std::move (makeBackend);

    // Never destroyed: the process ends on one of its threads first.
    auto* jobThread = new JobThread (commandLine.job, std::move (services));
    jobThread->startThread();

    // Returning would break the [[noreturn]] promise and let the process shut down around threads
    // that are still running.
    for (;;)
        juce::Thread::sleep (1000);
}
}
