/*
 * Hands one frame to the encoder thread and blocks in waitUntilDone until run signals. The two
 * threads share the fields without a lock, so each begin needs its wait before the next.
 */
#include "ReelFrameEncodeJob.h"

#include "ReelJpegWriter.h"

#include <utility>

void ReelFrameEncodeJob::begin (const juce::Image& imageToWrite, const juce::File& file, float jpegQuality)
{
    image = imageToWrite;
    targetFile = file;
    quality = jpegQuality;
    succeeded = false;
    encodeMillis = 0.0;
    pending = true;
    encoder.addJob ([this] { run(); });
}

void ReelFrameEncodeJob::waitUntilDone()
{
    // The event resets itself after one wait, so pending keeps a second call from blocking
    // forever.
    if (std::exchange (pending, false))
        done.wait (-1);

    image = {};
}

void ReelFrameEncodeJob::run()
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    succeeded = image.isValid() && writeJpeg (image, targetFile, quality);
    encodeMillis = juce::Time::getMillisecondCounterHiRes() - started;
    done.signal();
}

bool ReelFrameEncodeJob::writeJpeg (const juce::Image& image, const juce::File& file, float quality)
{
    return ReelJpegWriter::write (image, file, quality);
}
