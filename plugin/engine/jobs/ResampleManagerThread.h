#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// Converts a track's audio to the session rate ("Resample Manager Thread"): the Lagrange path of
// ParallelResampler (one thread per channel), an exact copy when the rates are equal, reversed
// when asked; then posts its result flag to the message thread. One object serves one conversion:
// created and started on the message thread, never restarted.
//
// Threads: the worker reads the source, a shared hold on audio that nothing writes (the audio
// thread may play or replace the track's audio meanwhile), and writes only the destination, which
// nobody touches until onComplete has been posted. A worker asked to exit posts nothing.
class ResampleManagerThread final : public juce::Thread
{
public:
    struct Settings
    {
        double sourceSampleRate = 0.0;
        double targetSampleRate = 0.0;
        bool reverseResult = false;
    };

    ResampleManagerThread (std::shared_ptr<const juce::AudioBuffer<float>> source,
                           std::shared_ptr<juce::AudioBuffer<float>> destination,
                           const Settings& settings, std::function<void (bool)> onComplete);
    ~ResampleManagerThread() override;

    void run() override;

    // Converts source into destination (reversed when asked). False when stopped, when a rate is
    // not positive and finite, or when the result would be longer than a buffer can hold (the
    // length is worked out in 64 bits; destination is then untouched).
    static bool convert (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination,
                         const Settings& settings, const std::function<bool()>& shouldStop);

private:
    std::shared_ptr<const juce::AudioBuffer<float>> resampleSource;
    std::shared_ptr<juce::AudioBuffer<float>> resampleDestination;
    Settings settings;
    std::function<void (bool)> onComplete;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResampleManagerThread)
};
