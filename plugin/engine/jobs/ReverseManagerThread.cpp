/*
 * Makes a reversed copy of a buffer on a background thread and reports the outcome on the message
 * thread. run() calls reverseInto(), turns an exception into a failure, releases the source and
 * posts the callback unless the thread was asked to exit.
 */
#include "ReverseManagerThread.h"

#include <juce_events/juce_events.h>

ReverseManagerThread::ReverseManagerThread (std::shared_ptr<const juce::AudioBuffer<float>> source,
                                            std::shared_ptr<juce::AudioBuffer<float>> destination,
                                            std::function<void (bool)> completion)
    : juce::Thread ("Reverse Manager Thread"),
      reverseSource (std::move (source)),
      reverseDestination (std::move (destination)),
      onComplete (std::move (completion))
{
}

ReverseManagerThread::~ReverseManagerThread()
{
    stopThread (-1);
}

bool ReverseManagerThread::reverseInto (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination,
                                        const std::function<bool()>& shouldStop)
{
    if (source.getNumChannels() < 1 || source.getNumSamples() < 1)
    {
        // An empty source is a success with an equally shaped result, even if a stop was already
        // asked for.
        destination.setSize (source.getNumChannels(), source.getNumSamples());
        return true;
    }

    if (shouldStop())
        return false;

    // The copy also gives the destination its size; the turn then works in place, so frames 1, 2,
    // 3 become 3, 2, 1 and the source stays untouched.
    destination.makeCopyOf (source);

    for (int channel = 0; channel < destination.getNumChannels(); ++channel)
    {
        if (shouldStop())
            return false;

        destination.reverse (channel, 0, destination.getNumSamples());   // nothing to do when marked clear
    }

    // A stop during the last channel goes unnoticed here; run() asks once more before it posts.
    return true;
}

void ReverseManagerThread::run()
{
    bool ok = false;

    try
    {
        ok = reverseSource != nullptr && reverseDestination != nullptr
          && reverseInto (*reverseSource, *reverseDestination, [this] { return threadShouldExit(); });
    }
    catch (...)
    {
        ok = false;   // the copy could not be allocated
    }

    reverseSource.reset();

    if (threadShouldExit() || onComplete == nullptr)
        return;

    juce::MessageManager::callAsync ([callback = onComplete, ok] { callback (ok); });
}
