#pragma once

#include "export/ExportWorker.h"

#include "core/SessionStatus.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

// Owns the running (or last) export thread and ends it. Every way an export ends passes here, on
// the message thread, so the audio thread never waits for an export:
// - progress: the thread raises SessionStatus::jobs.exportProgressPercent itself (never lowering it);
// - completion: the thread stores its outcome; a poll notices it, joins the thread, shows what it
//   wrote and lowers exportRunning;
// - cancel: the progress alert raises exportCancelRequested; the next poll asks the thread to exit,
//   hands it to the thread reaper without waiting and lowers both flags.
// Polling runs on a timer of its own while an export runs, so the flags fall even when the host
// has stopped calling the plug-in.
//
// Threads: the message thread; the worker touches only the progress atomic and its own outcome.
class ExportThreads : private juce::Timer
{
public:
    static constexpr int pollIntervalMs = 20;
    static constexpr int stopTimeoutMs = 10000;

    // `reveal` shows a written export in the file manager and says whether it could (may be empty);
    // where it could not, the producer is told where the export was written.
    ExportThreads (SessionStatus& sessionStatus, std::function<bool (const juce::File&)> reveal);
    ~ExportThreads() override;

    // True while an export thread runs.
    bool isRunning() const noexcept;

    // Raises the export flags and starts the worker, deleting the finished one before it.
    void start (std::unique_ptr<ExportWorker> worker);

    // One poll: a cancel lets the worker go, an ended worker is joined and its flags lowered.
    void poll();

    // Tells the worker to exit and leaves it to the thread reaper without waiting for it, then
    // lowers the flags.
    void cancel();

    // Asks the worker to exit and waits for it (a thread overrunning the limit goes to the thread
    // reaper), then lowers the flags.
    void stop();

    // The last worker's outcome (tests).
    ExportWorker::Outcome getLastOutcome() const noexcept { return lastOutcome; }

private:
    void timerCallback() override { poll(); }
    void finish (ExportWorker::Outcome outcome);

    SessionStatus& status;
    std::function<bool (const juce::File&)> revealInFileManager;
    std::unique_ptr<ExportWorker> worker;
    ExportWorker::Outcome lastOutcome = ExportWorker::Outcome::running;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportThreads)
};
