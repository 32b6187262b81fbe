#pragma once

#include "stem_helper/Job.h"
#include "stem_helper/StemHelperRequests.h"
#include "stem_helper/StemSeparationGate.h"

#include "shared/stems/StemHelperProtocol.h"
#include "shared/stems/StemSeparationBackend.h"

#include <functional>
#include <memory>

namespace StemSeparation
{
// The separation a job runs, made from the job's configuration: the backend, and the text of its
// last failure, which the backend keeps itself (the interface carries none).
struct StemJobBackend
{
    std::unique_ptr<StemSeparationBackend> backend;
    std::function<juce::String()> lastError;
};

// The one separation a helper exists for: wait for the gate, map the plug-in's five regions, take
// the source out of its region, separate it and write the four stems into theirs, reporting each
// step as a protocol line. The job's end (success or a failure with its code and text) goes to
// finish where it happens, with the job's regions, audio and backend still in place: in the helper
// finish writes the last line and ends the process, so nothing is torn down.
//
// The thread is the job's only user of the regions, the audio and the backend; it meets the
// standard-input reader only through the two request events, and writes lines through emitLine,
// which may be called from other threads too.
class JobThread : public juce::Thread
{
public:
    struct Ending
    {
        StemHelperExitCode code = StemHelperExitCode::success;
        juce::String message;   // empty on success
    };

    struct Services
    {
        std::function<void (const juce::String&)> emitLine;
        std::function<void (const Ending&)> finish;
        StemHelperRequests* requests = nullptr;
        juce::File gateLockFile;
        juce::File runtimeFolder;   // holds the inference runtime
        std::function<StemJobBackend (const DemucsBackendConfig&)> makeBackend;
    };

    JobThread (const Job& job, Services services);
    ~JobThread() override;

private:
    // The job; running out of memory and any other exception become their endings here, the only
    // place where exceptions are caught.
    void run() override;
    void runJob();

    const Job job;
    const Services services;
    StemSeparationGate gate;   // held from the moment it is obtained until the process ends

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JobThread)
};
}
