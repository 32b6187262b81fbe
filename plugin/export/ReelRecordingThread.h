#pragma once

#include "writers/ExportFileWriter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

class ReelRecordingManager;

// One reel session's worker ("Reel Recording Thread"). While the session records it streams the
// audio ring into the session's 24-bit audio.wav and every frame of the frame ring into a
// numbered JPEG (three at once in HD, with the manager's two encode jobs); when the capture ends
// it writes the encoder's concat list (frames.txt), runs the video encoder and follows its
// progress, puts the reel's WAV beside the video and removes the session folder. A failed or
// cancelled session leaves no file. It ends by reporting the outcome in the processor's reel
// status (error code, progress) and returning the session to idle.
//
// Threads: its own; the manager's stop and abort reach it through the manager's atomics and this
// thread's exit request.
class ReelRecordingThread final : public juce::Thread
{
public:
    static constexpr int drainPauseMs = 5;
    static constexpr int lastDrainDelayMs = 33;
    static constexpr int encoderPollMs = 100;

    explicit ReelRecordingThread (ReelRecordingManager& manager);
    ~ReelRecordingThread() override;

    void run() override;

    // Each moves what its ring holds into the session folder; false on a write failure.
    bool drainAudioRing();
    bool drainFrameRing();

    // Runs the encoder over the list and the audio until it ends; true when it exited with 0 and
    // the video exists. Killed, false, when this thread is asked to exit or the session cancelled.
    bool runVideoEncoder (const juce::File& framesList, const juce::File& audioFile);

private:
    enum class Outcome { saved, cancelled, audioFailed, framesFailed, encoderFailed };

    bool cancelled() const;
    bool captureLoop();
    Outcome exportSession (bool audioOk, bool framesOk, bool audioFinished);
    bool writeFramesList (const juce::File& framesList) const;
    void finishSession (Outcome outcome);
    void noteEncodePeak (double millis);

    ReelRecordingManager& manager;
    std::unique_ptr<ExportFileWriter> audioWriter;
    juce::AudioBuffer<float> audioChunk { 2, 0 };
    std::vector<int> batchSlots;
    std::vector<double> writtenFrameTimes;
    bool audioFailed = false, framesFailed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReelRecordingThread)
};
