#include "ReelFrameEncodeJob.h"

juce::ThreadPoolJob::JobStatus ReelFrameEncodeJob::runJob()
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    succeeded = image.isValid() && writeJpeg (image, targetFile, quality);
    encodeMillis = juce::Time::getMillisecondCounterHiRes() - started;
    return jobHasFinished;
}

bool ReelFrameEncodeJob::writeJpeg (const juce::Image& image, const juce::File& file, float quality)
{
    juce::FileOutputStream stream (file, 16384);

    if (! stream.openedOk())
        return false;

    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (quality);
    jpeg.writeImageToStream (image, stream);
    return true;
}
