#pragma once

#include "core/SerialJobThread.h"

#include <juce_graphics/juce_graphics.h>

// One frame of an HD reel written as JPEG on an encoder thread of its own, beside the recording
// thread's own frame. The thread is joined, never killed, when the job goes.
//
// Threads: the recording thread begins a frame and waits for it before it reads the results or
// begins the next; the encoder thread writes the results in between.
class ReelFrameEncodeJob final
{
public:
    ReelFrameEncodeJob() = default;

    // Recording thread: encodes image into file at the quality (0..1) on the encoder thread.
    void begin (const juce::Image& image, const juce::File& file, float quality);

    // Recording thread: returns once the frame begun last is written (at once when none was).
    void waitUntilDone();

    // Writes image as a JPEG of the quality (0..1) into file; true when it was written whole.
    static bool writeJpeg (const juce::Image& image, const juce::File& file, float quality);

    // Read after waitUntilDone.
    bool succeeded = false;
    double encodeMillis = 0.0;

private:
    void run();

    juce::Image image;
    juce::File targetFile;
    float quality = 0.85f;
    bool pending = false;
    juce::WaitableEvent done;
    SerialJobThread encoder { "Reel Frame Encoder" };   // last: it ends before the rest goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReelFrameEncodeJob)
};
