#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// Builds a reversed copy of a track's playable audio ("Reverse Manager Thread") and posts its
// result flag to the message thread. One object serves one reversal: created and started on the
// message thread, never restarted.
//
// Threads: the worker reads the source, a shared hold on audio that nothing writes (the audio
// thread may play or replace the track's audio meanwhile), and writes only the destination, which
// nobody touches until onComplete has been posted. A worker asked to exit posts nothing.
class ReverseManagerThread final : public juce::Thread
{
public:
    ReverseManagerThread (std::shared_ptr<const juce::AudioBuffer<float>> source,
                          std::shared_ptr<juce::AudioBuffer<float>> destination,
                          std::function<void (bool)> onComplete);
    ~ReverseManagerThread() override;

    void run() override;

    // Copies source into destination reversed, channel by channel, checking shouldStop before each
    // channel; a buffer marked clear stays clear. False when stopped (destination partly done).
    static bool reverseInto (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination,
                             const std::function<bool()>& shouldStop);

private:
    std::shared_ptr<const juce::AudioBuffer<float>> reverseSource;
    std::shared_ptr<juce::AudioBuffer<float>> reverseDestination;
    std::function<void (bool)> onComplete;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverseManagerThread)
};
