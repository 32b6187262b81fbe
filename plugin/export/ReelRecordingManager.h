#pragma once

#include "core/ReelCaptureStatus.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <functional>

// The processor-owned reel session: the audio the plug-in plays while a reel records, held in a
// preallocated ring until the recording thread writes it out.
//
// Threads:
// - the audio thread appends every processed block (appendReelAudio) and is the ring's only
//   writer: it owns audioWriteIndex;
// - the recording thread is the ring's only reader (takeQueuedAudio): it owns audioReadIndex;
// - the message thread starts and stops the capture (startAudioCapture, stopAudioCapture).
// The flags, indices and counters are atomics; nothing here takes a lock, and the audio thread
// neither allocates nor waits.
class ReelRecordingManager
{
public:
    static constexpr int ringChannels = 2;
    static constexpr int ringFrames = 384000;
    static constexpr int maxReelSeconds = 180;

    // status: the processor's reel capture status, which the capture keeps current.
    // outputFolderProvider: the folder finished reels go to (created when missing).
    ReelRecordingManager (ReelCaptureStatus& status, std::function<juce::File()> outputFolderProvider);
    ~ReelRecordingManager();

    //==============================================================================
    // Message thread. Ends any capture, waits briefly for the audio thread to leave its append,
    // empties the ring and the session counters (the manager's and the processor's) and starts
    // capturing at sessionRate, for at most 180 seconds. False (nothing changed) for a rate that
    // is not above 0.
    bool startAudioCapture (float sessionRate);

    // Message thread: the audio thread appends nothing from its next block on.
    void stopAudioCapture() noexcept { capturingAudio = false; }

    // Audio thread, once per processed block after the render. currentSampleRate is the
    // processor's rate: a rate other than the session's (or a NaN) ends the capture and says so
    // in the status. A block that does not fit into the ring's free space is dropped whole and
    // counted as one xrun. A mono block feeds both ring channels.
    void appendReelAudio (const juce::AudioBuffer<float>& block, float currentSampleRate) noexcept;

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

private:
    ReelCaptureStatus& status;
    std::function<juce::File()> outputFolderProvider;
    juce::AudioBuffer<float> audioRing;

    // Taken once, so that neither side touches the ring buffer object's own bookkeeping (its
    // clear flag) while the other uses it.
    std::array<float*, ringChannels> ringData {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReelRecordingManager)
};
