#pragma once

#include "CaptureRingMonitor.h"
#include "TakeFileWriter.h"

#include "core/ExternalRecordStatus.h"
#include "shared/CaptureIpcVocabulary.h"
#include "shared/TavikSharedMemory.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

// The External Record session's ring and take: maps the ring the capture helper announces (after
// checking its owner, size and header), hands it to the monitor, and records takes from it into
// 24-bit WAV files on the "Browser Capture Thread".
//
// A take reads the ring through the header's readIndex (while consumerAttached is 1 the helper
// drops new audio rather than overwrite what the take has not read). Stop ends the take exactly at
// the writeIndex of the moment Stop was asked for. A take that recorded frames is kept also when a
// write failed or the format changed under it (with the error code); an abandoned take and a take
// without a frame leave no file.
//
// Threads: everything public runs on the message thread; the take thread writes readIndex, the
// take's counters and the writer. The two share only the atomics below; outcomes reach the message
// thread through the two posted callbacks.
class CaptureManager
{
public:
    using CaptureError = TavikCaptureIpc::CaptureError;

    static constexpr int takePollMs = 5;
    static constexpr const char* takeComment = "Tavik Sampler External Record capture";

    CaptureManager (ExternalRecordStatus& status, CaptureRingMonitor& monitor);
    ~CaptureManager();

    //==============================================================================
    // The ring. mapRing maps and checks an announced ring (false and code 5 when it cannot be
    // used; a ring the plug-in did not make is never unlinked here); a ring still held by a take is
    // kept until the take ends.
    bool mapRing (const juce::String& name, int bytes);
    void releaseRing();
    void unmapRing();
    bool hasRing() const noexcept                          { return ringHeader != nullptr; }
    TavikCaptureIpc::PcmRingHeader* getRingHeader() const noexcept { return ringHeader; }
    CaptureRingMonitor::Ring getRing() const noexcept      { return { ringHeader, ringCapacity, ringChannels, ringDataOffset }; }

    // The panel's level reader moves this on from the accepted ring's writeIndex (message thread).
    std::uint32_t ringReadStart = 0;
    bool releaseRingAfterTake = false;

    //==============================================================================
    // Takes.
    void startTake();
    void requestStop();
    void abandonTake() noexcept   { abortRequested = true; }
    bool isTakeThreadRunning() const;

    int getTakeState() const noexcept            { return takeState.load(); }
    juce::int64 getFramesWritten() const noexcept { return framesWritten.load(); }
    int getTakeSampleRate() const noexcept       { return takeSampleRate.load(); }

    // Where takes go (the session's "Recordings" folder); unset or failing: the temporary folder.
    std::function<juce::File()> captureFolderProvider;

    // A take that nobody imported is thrown away when the next starts.
    std::function<void()> onDiscardPendingTake;

    // Posted to the message thread: a kept take's file, and the end of every take.
    std::function<void (const juce::File&)> onTakeFileReady;
    std::function<void()> onTakeEnded;

    // "Capture Recording 2025-03-07 14-05-09.wav", free in folder (a (2), (3)... before the
    // extension when taken).
    static juce::File takeFileFor (const juce::File& folder, const juce::Time& startTime);

private:
    class CaptureThread;

    enum TakeState { idle = 0, armed = 1, recording = 2, finishing = 3 };

    void runTake();
    bool waitForFormat();
    bool openTakeFile();
    bool copyPass (CaptureError& error, bool& completed);
    void finishSession (CaptureError error, bool completed);
    bool shouldEndNow() const;
    void stopTakeThread();
    void publishSeconds();

    ExternalRecordStatus& status;
    CaptureRingMonitor& monitor;

    TavikCaptureIpc::TavikSharedMemory ringMemory;
    TavikCaptureIpc::PcmRingHeader* ringHeader = nullptr;
    std::uint32_t ringCapacity = 0;
    std::uint32_t ringChannels = 0;
    std::uint32_t ringDataOffset = 0;

    std::atomic<int> takeState { idle };
    std::atomic<bool> stopRequested { false };
    std::atomic<std::uint32_t> stopIndex { 0 };
    std::atomic<bool> abortRequested { false };
    std::atomic<std::uint32_t> takeFormatGeneration { 0 };
    std::atomic<int> takeSampleRate { 0 };
    std::atomic<int> takeChannels { 0 };
    std::atomic<juce::int64> framesWritten { 0 };

    juce::String captureFolder;
    juce::File takeFile;                 // the take thread's while it runs
    std::unique_ptr<TakeFileWriter> takeWriter;
    std::vector<float> takeScratch;
    juce::AudioBuffer<float> takeBuffer;
    std::unique_ptr<CaptureThread> captureThread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaptureManager)
};
