#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <chrono>

class PluginProcessor;

// Runs a processor's blocks at the pace of real time, the message thread's queue drained every
// 16 ms as its timer drains it in the product (the primed-state builds and storage happen there).
class PacedSession
{
public:
    PacedSession (PluginProcessor& processor, int blockSize, double sampleRate);

    // Sleeps until the block is due, renders it and returns its thread CPU time, in seconds.
    double runBlock();

    // The pace starts again from now.
    void restartClock();

    // Runs blocks until the priming sweep reports settled; false when it does not within `maxBlocks`.
    bool settle (int maxBlocks = 4000);

    PluginProcessor& processor;
    juce::AudioBuffer<float> out;
    juce::MidiBuffer midi;

private:
    const std::chrono::steady_clock::duration blockDuration;
    std::chrono::steady_clock::time_point deadline, lastDrain;
};
