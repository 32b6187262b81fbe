#include "ExportThreads.h"

#include "core/ThreadReaper.h"

ExportThreads::ExportThreads (SessionStatus& sessionStatus, std::function<bool (const juce::File&)> reveal)
    : status (sessionStatus), revealInFileManager (std::move (reveal))
{
}

ExportThreads::~ExportThreads()
{
    stop();
}

bool ExportThreads::isRunning() const noexcept
{
    return worker != nullptr && worker->isThreadRunning();
}

void ExportThreads::start (std::unique_ptr<ExportWorker> next)
{
    worker.reset();   // the previous export has ended: a launch is refused while one runs

    auto& jobs = status.jobs;
    jobs.exportProgressPercent = 0;
    jobs.exportCancelRequested = false;
    jobs.exportFailure.set ({});
    jobs.exportRunning = true;

    // Progress only rises, whatever order the reports take.
    next->onProgress = [&percent = jobs.exportProgressPercent] (int p)
    {
        p = juce::jlimit (0, 100, p);

        for (auto old = percent.load(); p > old && ! percent.compare_exchange_weak (old, p);)
        {
        }
    };

    worker = std::move (next);
    lastOutcome = ExportWorker::Outcome::running;
    worker->startThread();
    startTimer (pollIntervalMs);
}

void ExportThreads::poll()
{
    if (worker == nullptr)
    {
        stopTimer();
        return;
    }

    if (status.jobs.exportCancelRequested.load())
    {
        cancel();
        return;
    }

    if (const auto outcome = worker->getOutcome(); outcome != ExportWorker::Outcome::running)
    {
        worker->stopThread (-1);   // it has returned from its work: this only joins
        finish (outcome);
    }
}

// The producer's cancel: the worker is told to exit and left to the reaper at once, so the editor
// never waits on a file system or an encoder; it writes nothing more, since its writers poll the
// exit flag, and its work folder goes with it.
void ExportThreads::cancel()
{
    stopTimer();

    if (worker == nullptr)
        return;

    ThreadReaper::stopWithin (worker, 0);
    finish (ExportWorker::Outcome::cancelled);
}

void ExportThreads::stop()
{
    stopTimer();

    if (worker == nullptr)
        return;

    // One stuck in a file system or a child program past the limit is left to the reaper, which
    // deletes it once it has ended; it writes nothing more, since its writers poll the exit flag.
    ThreadReaper::stopWithin (worker, stopTimeoutMs);
    finish (ExportWorker::Outcome::cancelled);
}

void ExportThreads::finish (ExportWorker::Outcome outcome)
{
    stopTimer();
    lastOutcome = outcome;

    // A failed export says what it could not write; what it kept is shown all the same.
    if (outcome == ExportWorker::Outcome::failed && worker != nullptr)
        status.jobs.exportFailure.set (worker->getFailureText());

    if (outcome != ExportWorker::Outcome::cancelled && worker != nullptr && revealInFileManager
        && worker->getRevealTarget() != juce::File() && ! revealInFileManager (worker->getRevealTarget()))
        status.jobs.writtenNotice.set (JobFlags::writtenNoticeFor (worker->getRevealTarget()));

    // The ended worker goes now, and with it the export's hold on the tracks' audio, here on the
    // message thread.
    worker.reset();

    status.jobs.exportCancelRequested = false;
    status.jobs.exportRunning = false;
}
