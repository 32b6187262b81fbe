#pragma once

// Where the capture monitor delivers the captured application's audio: the engine's input FIFO,
// which the audio thread reads. The processor connects the two; this layer does not know the
// engine.
//
// Threads: called by the monitor thread alone (the FIFO's one writer).
class CaptureInputSink
{
public:
    virtual ~CaptureInputSink() = default;

    // Frames that can be written now without overwriting what the reader has not taken.
    virtual int getFreeFrames() const noexcept = 0;

    // Appends frames given one array per channel (a mono source feeds both FIFO channels).
    // Returns the frames written.
    virtual int write (const float* const* channels, int numChannels, int frames) noexcept = 0;

    // The audio restarts at a new position or rate: the reader drops what it holds. 0 = no audio.
    virtual void announceFormat (int sampleRate) noexcept = 0;
};
