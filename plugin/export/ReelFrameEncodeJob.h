#pragma once

#include <juce_graphics/juce_graphics.h>

// One frame of an HD reel written as JPEG on the encode pool, beside the recording thread's own.
// The recording thread sets the fields while the job is not queued and reads them once the pool
// no longer holds it.
class ReelFrameEncodeJob final : public juce::ThreadPoolJob
{
public:
    ReelFrameEncodeJob() : juce::ThreadPoolJob ("Reel Frame Encode Job") {}

    JobStatus runJob() override;

    // Writes image as a JPEG of the quality (0..1) into file; true when the file opened.
    static bool writeJpeg (const juce::Image& image, const juce::File& file, float quality);

    juce::Image image;
    juce::File targetFile;
    float quality = 0.85f;
    bool succeeded = false;
    double encodeMillis = 0.0;
};
