#pragma once

#include "platform/linux/SpawnedProcess.h"
#include "shared/TavikSharedMemory.h"
#include "shared/stems/StemHelperRegion.h"
#include "shared/stems/StemSeparationBackend.h"
#include "stems/StemFailureSource.h"
#include "stems/StemTurnSource.h"
#include "stems/StemHelperClock.h"
#include "stems/StemHelperConfig.h"
#include "stems/StemHelperFailure.h"

#include <array>
#include <memory>
#include <string>

namespace StemSeparation
{
// The plug-in's stem separation: every job starts the stem helper program, talks to it in its
// line protocol over the child's standard input and output, and shares the audio with it through
// five shared-memory regions that this side creates and removes. The child never outlives the job
// call: it is reaped, or killed and reaped, before the call returns, on every path.
//
// Threads: a backend serves one thread at a time; a job runs entirely on the calling thread,
// progress and cancelled included, and starts no thread.
class StemHelperBackend final : public StemSeparationBackend, public StemFailureSource, public StemTurnSource
{
public:
    explicit StemHelperBackend (const StemHelperConfig& config,
                                StemHelperClock& clock = StemHelperClock::getSystemClock());
    ~StemHelperBackend() override;

    bool isAvailable (juce::String& reason) const override;
    StemProcessingIdentity getIdentity() const override;

    bool separate (const juce::AudioBuffer<float>& source, double sourceSampleRate,
                   StemSeparationResult& result, const ProgressCallback& progress,
                   const CancelCallback& cancelled) override;

    bool separateConsumingSource (juce::AudioBuffer<float>&& source, double sourceSampleRate,
                                  StemSeparationResult& result, const ProgressCallback& progress,
                                  const CancelCallback& cancelled) override;

    // The last job's failure text; empty after success and after a cancellation.
    const juce::String& getLastError() const noexcept   { return lastError; }

    // How long the last job's helper waited for its turn at its user's gate, in milliseconds.
    juce::uint32 getLastTurnWaitMs() const noexcept   { return lastTurnWaitMs; }

    // The same failure, with its kind and in the producer's words (StemHelperFailure).
    StemFailure getLastFailure() const override;

    // Told when the helper reports "queued" (another separation holds the user's gate) and when
    // its turn comes.
    void setTurnHandler (std::function<void (bool waiting)> handler) override { turnHandler = std::move (handler); }

    // Bytes of the helper's output the line reader keeps before it gives up on a line.
    static constexpr size_t lineBufferLimit = 65536;
    static constexpr size_t readChunkBytes = 1024;

private:
    friend struct StemHelperBackendProbe;   // the process layer's tests

    // A started helper: the child and this side's ends of its standard input and output. Ending
    // it closes the input (the helper's signal to stop), kills the child unless it has already
    // exited, reaps it and closes the output.
    struct HelperProcess
    {
        SpawnedProcess child;
        int stdinFd = -1;
        int stdoutFd = -1;

        HelperProcess() = default;
        ~HelperProcess();

        JUCE_DECLARE_NON_COPYABLE (HelperProcess)
    };

    // One job: the helper, the five regions (input, vocals, drums, bass, other) and the line
    // reader's state. Destroying it releases the regions, last first (unmapped, and unlinked while
    // their names exist), and then ends the helper.
    struct HelperJob
    {
        std::unique_ptr<HelperProcess> process;
        std::array<TavikCaptureIpc::TavikSharedMemory, numStemHelperRegions> regions;
        std::string lineBuffer;
        bool outputEnded = false;

        HelperJob() = default;
        ~HelperJob();

        TavikCaptureIpc::TavikSharedMemory& region (StemHelperRegion r)   { return regions[(size_t) r]; }

        JUCE_DECLARE_NON_COPYABLE (HelperJob)
    };

    enum class LineReadResult
    {
        line = 0,
        cancelled = 1,
        exited = 2,
        silent = 3
    };

    bool runHelperJob (const juce::AudioBuffer<float>& source, double sourceSampleRate,
                       StemSeparationResult& result, const ProgressCallback& progress,
                       const CancelCallback& cancelled, juce::AudioBuffer<float>* consumableSource);
    bool runConversation (HelperJob& job, const juce::AudioBuffer<float>& source, int numChannels,
                          int numFrames, int outFrames, const juce::String& jobId,
                          StemSeparationResult& result, const ProgressCallback& progress,
                          const CancelCallback& cancelled, juce::AudioBuffer<float>* consumableSource);
    bool expectProtocolLine (HelperJob& job, const CancelCallback& cancelled, int timeoutMs,
                             const juce::String& expectedWord, const juce::String& phaseText,
                             juce::StringArray& tokens);

    // The process layer.
    bool startHelper (HelperJob& job, const juce::String& helperPath, const juce::StringArray& arguments);
    LineReadResult readProtocolLine (HelperJob& job, const CancelCallback& cancelled, int timeoutMs,
                                     juce::StringArray& tokens);
    bool writeProtocolLine (HelperJob& job, const juce::String& text);
    void waitForHelperExit (HelperJob& job, int timeoutMs);
    static void closeHelper (HelperJob& job);

    // The helper's exit code when it has been reaped after exiting by itself, else -1.
    static int exitNumberOf (const HelperJob& job);

    // An "error" line of the helper (tokens: the line's words): the failure text for `when` (the
    // phase it came in), and the helper's code and message kept apart.
    void noteHelperError (const juce::String& when, const juce::StringArray& tokens);

    StemHelperConfig config;
    StemHelperClock& clock;
    juce::String lastError;
    std::function<void (bool)> turnHandler;
    juce::uint32 lastTurnWaitMs = 0;

    // The last job's "error" line: the helper's exit code (-1 without a line) and its message.
    struct HelperError
    {
        int code = -1;
        juce::String message;
    };

    HelperError helperError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StemHelperBackend)
};

// A backend for what is installed in the product folder; never fails (missing files leave their
// paths empty, which the availability test and the job report). The caller owns it.
std::unique_ptr<StemSeparationBackend> makeStemHelperBackend();
}
