#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

// What every export thread shares: its progress callback, what it would show the user, and its
// outcome, which the thread stores as it ends and its owner reads (no message is posted: the owner
// polls, so that an ending export is noticed whether or not the host still calls the plug-in).
//
// Threads: run on the worker; getOutcome anywhere; getRevealTarget once the thread has ended. The
// owner stops and deletes the thread on the message thread, where it also shows the result.
class ExportWorker : public juce::Thread
{
public:
    enum class Outcome { running, succeeded, failed, cancelled };

    Outcome getOutcome() const noexcept { return outcome.load(); }

    // Called on the worker with each percent; may be empty.
    std::function<void (int)> onProgress;

    // The written file, zip or folder to show in the file manager; empty when there is none. A
    // failed export that kept some of its files names them here too.
    const juce::File& getRevealTarget() const noexcept { return revealTarget; }

    // What a failed export tells the producer: what could not be written and what was kept. Read
    // once the thread has ended.
    juce::String getFailureText() const;

    // What a failed export says when the worker named nothing more precise.
    static juce::String writeFailureText (const juce::String& what);

protected:
    explicit ExportWorker (const juce::String& workerName) : juce::Thread (workerName) {}

    // The export's work; true when everything was written.
    virtual bool doExport() = 0;

    void report (int percent) const
    {
        if (onProgress)
            onProgress (percent);
    }

    void revealFile (const juce::File& file) { revealTarget = file; }
    void describeFailure (const juce::String& text) { failureText = text; }

    // One buffer as one file (no parts), as it stands: no gain stage, no limiter.
    bool writeWholeBuffer (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::File& file,
                           const juce::String& format, const juce::String& comment, int bitDepth);

private:
    void run() final
    {
        const auto ok = doExport();
        outcome.store (threadShouldExit() ? Outcome::cancelled : (ok ? Outcome::succeeded : Outcome::failed));
    }

    juce::File revealTarget;
    juce::String failureText;
    std::atomic<Outcome> outcome { Outcome::running };
};
