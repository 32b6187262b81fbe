/*
 * Converts one buffer to another sample rate on a background thread and reports success or failure
 * on the message thread. run() wraps convert() against missing buffers and failed allocations,
 * drops its hold on the source and then posts the callback. convert() is static and takes its stop
 * test as a parameter, so it also works without a thread object.
 */
#include "ResampleManagerThread.h"

#include <juce_events/juce_events.h>

#include "audio/ParallelResampler.h"

ResampleManagerThread::ResampleManagerThread (std::shared_ptr<const juce::AudioBuffer<float>> source,
                                              std::shared_ptr<juce::AudioBuffer<float>> destination,
                                              const Settings& s, std::function<void (bool)> completion)
    : juce::Thread ("Resample Manager Thread"),
      resampleSource (std::move (source)),
      resampleDestination (std::move (destination)),
      settings (s),
      onComplete (std::move (completion))
{
}

ResampleManagerThread::~ResampleManagerThread()
{
    // -1 waits without a limit, so the worker cannot outlive the members it reads.
    stopThread (-1);
}

bool ResampleManagerThread::convert (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination,
                                     const Settings& s, const std::function<bool()>& shouldStop)
{
    // A negative length is the refusal; asking before the first write leaves the destination as it
    // was.
    if (ParallelResampler::computeOutputLength (source.getNumSamples(), s.sourceSampleRate, s.targetSampleRate) < 0)
        return false;

    if (shouldStop())
        return false;

    // The channel count is tested first, so neither the copy nor the resampler meets a source
    // without channels.
    if (source.getNumChannels() < 1)
        destination.setSize (source.getNumChannels(), 0);
    else if (s.sourceSampleRate == s.targetSampleRate)
        destination.makeCopyOf (source);
    else if (! ParallelResampler::resample (source, destination, s.sourceSampleRate, s.targetSampleRate,
                                            ParallelResampler::Quality::fast, shouldStop, {}))
        return false;

    if (s.reverseResult)
    {
        for (int channel = 0; channel < destination.getNumChannels(); ++channel)
        {
            if (shouldStop())
                return false;

            destination.reverse (channel, 0, destination.getNumSamples());
        }
    }

    // A stop that arrives during the last step still turns the result into a failure.
    return ! shouldStop();
}

void ResampleManagerThread::run()
{
    bool ok = false;

    try
    {
        ok = resampleSource != nullptr && resampleDestination != nullptr
          && convert (*resampleSource, *resampleDestination, settings, [this] { return threadShouldExit(); });
    }
    catch (...)
    {
        ok = false;   // the result or a copy could not be allocated
    }

    resampleSource.reset();

    if (threadShouldExit() || onComplete == nullptr)
        return;

    // The message carries copies of the callback and the flag, not this object, which may be gone
    // when it runs.
    juce::MessageManager::callAsync ([callback = onComplete, ok] { callback (ok); });
}
