#pragma once

#include "core/ReelCaptureStatus.h"
#include "reel/ReelRecorderHost.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class PrivateTemporaryFolder;
class ReelFrameEncodeJob;
class ReelRecordingThread;

// The processor-owned reel session: the audio the plug-in plays while a reel records, held in a
// preallocated ring, and the recorder card's pictures in the frame ring, until the recording
// thread writes both out and has the video encoder make the reel.
//
// Threads:
// - the audio thread appends every processed block (appendReelAudio) and is the audio ring's only
//   writer: it owns audioWriteIndex;
// - the recording thread is the rings' only reader (takeQueuedAudio, the frame ring's read side):
//   it owns audioReadIndex and the frame ring's read index, and the session files;
// - the message thread starts, stops and aborts a session and paints into the frame ring.
// The flags, indices and counters are atomics; nothing here takes a lock, and the audio thread
// neither allocates nor waits. The session's settings (sizes, paths, quality) are written by the
// start before the recording thread starts and only read while it runs.
class ReelRecordingManager final : public ReelRecorderHost
{
public:
    static constexpr int ringChannels = 2;
    static constexpr int ringFrames = 384000;
    static constexpr int maxReelSeconds = 180;

    // status: the processor's reel capture status, which the capture keeps current.
    // outputFolderProvider: the folder finished reels go to (created when missing).
    ReelRecordingManager (ReelCaptureStatus& status, std::function<juce::File()> outputFolderProvider);
    ~ReelRecordingManager() override;

    //==============================================================================
    // ReelRecorderHost (message thread).
    ReelRecorderState getState() const noexcept override   { return (ReelRecorderState) state.load(); }
    int getFramesRecorded() const noexcept override         { return framesRecorded.load(); }
    float getSessionSampleRate() const noexcept override    { return sampleRate; }
    juce::String getSavedPath() const override              { return savedPath; }
    bool startSession (bool hdQuality) override;
    void stopSession() override;
    void abortSession() override;
    ReelFrameRing& getFrameRing() noexcept override         { return frameRing; }
    int getOutputWidth() const noexcept override            { return outputWidth; }
    int getOutputHeight() const noexcept override           { return outputHeight; }

    // Where a session finds what it needs; the processor sets them, tests replace them.
    std::function<float()> currentSampleRate;                 // the host's rate, 0 before preparation
    std::function<juce::File()> encoderLocator;               // the video encoder; empty file: none
    std::function<bool (const juce::File&)> revealOutput;     // shows a saved reel; false when nothing could (recording thread)

    // Recording thread: the session's files as they stand.
    const juce::File& getSessionFolder() const noexcept   { return sessionFolder; }
    const juce::File& getOutputFile() const noexcept      { return outputFile; }
    const juce::File& getEncoderPath() const noexcept     { return encoderPath; }
    bool isHdSession() const noexcept                     { return hdQuality; }
    float getJpegQuality() const noexcept                 { return jpegQuality; }
    std::vector<std::unique_ptr<ReelFrameEncodeJob>>& getEncodeJobs() noexcept   { return encodeJobs; }
    ReelCaptureStatus& getStatus() noexcept               { return status; }

    // Recording thread: deletes the session folder with everything in it and, when asked, the
    // reel's video.
    void removeSessionFiles (bool deleteOutput);

    // Recording thread: shows the saved reel in a file manager, unless the application's message
    // loop is ending, and notes in the status when nothing could show it. It runs here rather than
    // posted to the message thread: the outcome goes into the status, which outlives this thread,
    // and nothing has to reach the processor after it may have gone.
    void revealReelOutput (const juce::File& file);

    // Recording thread, as it ends: back to idle.
    void markIdle() noexcept   { state = (int) ReelRecorderState::idle; }

    //==============================================================================
    // Message thread. Ends any capture, waits briefly for the audio thread to leave its append,
    // empties the ring and the session counters (the manager's and the processor's) and starts
    // capturing at sessionRate, for at most 180 seconds. False (nothing changed) for a rate that
    // is not above 0.
    bool startAudioCapture (float sessionRate);

    // Message thread: the audio thread appends nothing from its next block on.
    void stopAudioCapture() noexcept { capturingAudio = false; }

    // Audio thread, once per processed block after the render. processorSampleRate is the
    // processor's rate: a rate other than the session's (or a NaN) ends the capture and says so
    // in the status. A block that does not fit into the ring's free space is dropped whole and
    // counted as one xrun. A mono block feeds both ring channels.
    void appendReelAudio (const juce::AudioBuffer<float>& block, float processorSampleRate) noexcept;

    // Recording thread: moves every queued frame into chunk (resized to 2 channels x the queued
    // frames when its length differs) in ring order and hands the space back to the audio
    // thread. Returns the number of frames moved; 0 leaves chunk untouched.
    int takeQueuedAudio (juce::AudioBuffer<float>& chunk);

    // Frames the writer has queued and the reader not yet taken.
    int getNumQueuedFrames() const noexcept;

    // Free space the next append may use: one frame always stays empty, so that equal indices
    // mean an empty ring.
    int getFreeFrames() const noexcept;

    std::function<juce::File()> getOutputFolderProvider() const { return outputFolderProvider; }

    //==============================================================================
    std::atomic<bool> capturingAudio { false };       // the audio thread appends while set
    std::atomic<bool> audioThreadInside { false };    // set by the audio thread around an append
    std::atomic<bool> cancelRequested { false };      // the recording thread discards the session
    float sampleRate = 0.0f;                          // the session's rate
    std::atomic<int> framesRecorded { 0 };            // frames appended this session
    int maxFrames = 0;                                // frames in 180 seconds at sampleRate
    std::atomic<int> audioReadIndex { 0 };            // recording thread
    std::atomic<int> audioWriteIndex { 0 };           // audio thread
    std::atomic<int> state { (int) ReelRecorderState::idle };   // message thread; the recording thread ends it

private:
    bool prepareSession (bool hdQuality);
    void stopRecordingThread();

    ReelCaptureStatus& status;
    std::function<juce::File()> outputFolderProvider;
    juce::AudioBuffer<float> audioRing;
    ReelFrameRing frameRing;

    int outputWidth = 0, outputHeight = 0;
    bool hdQuality = false;
    float jpegQuality = 0.85f;
    std::unique_ptr<PrivateTemporaryFolder> sessionFolderOwner;
    juce::File sessionFolder, outputFile, encoderPath;
    juce::String savedPath;

    // The HD frame encoders, each with a thread of its own, made for the first HD session and
    // kept. The recording thread, which waits for every frame it began, ends before they go.
    std::vector<std::unique_ptr<ReelFrameEncodeJob>> encodeJobs;
    std::unique_ptr<ReelRecordingThread> recordingThread;

    // Taken once, so that neither side touches the ring buffer object's own bookkeeping (its
    // clear flag) while the other uses it.
    std::array<float*, ringChannels> ringData {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReelRecordingManager)
};
