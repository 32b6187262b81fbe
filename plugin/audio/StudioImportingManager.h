#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

// The import's use of the sample-rate converter.
class StudioImportingManager
{
public:
    // Converts in into out at outRate through ParallelResampler (fast or hd), aligned with the
    // file sample for sample (the converter's delay taken out), cancelled by the
    // import thread's exit request. progress receives whole percentages for the import's
    // conversion stage: 60 first, then only rising values up to 100. Returns the converter's result.
    // Runs on the import thread.
    static bool resampleBuffer (juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out, double inRate, double outRate,
                                juce::Thread* thread, bool fast, std::function<void (int)> progress);
};
