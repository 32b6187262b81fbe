#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

// A device that exists only to describe the silent clock's stream to the processor player: its
// rate, block size and output channels. It opens nothing and never calls back by itself; the
// silent clock calls the player in its place.
class SilentAudioDevice : public juce::AudioIODevice
{
public:
    SilentAudioDevice (double sampleRate, int blockSize, int numOutputChannels);

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override        { return {}; }
    juce::Array<double> getAvailableSampleRates() override    { return { rate }; }
    juce::Array<int> getAvailableBufferSizes() override       { return { blockSize }; }
    int getDefaultBufferSize() override                       { return blockSize; }

    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override                                     {}
    bool isOpen() override                                    { return true; }
    void start (juce::AudioIODeviceCallback*) override        {}
    void stop() override                                      {}
    bool isPlaying() override                                 { return true; }
    juce::String getLastError() override                      { return {}; }

    int getCurrentBufferSizeSamples() override                { return blockSize; }
    double getCurrentSampleRate() override                    { return rate; }
    int getCurrentBitDepth() override                         { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outputs; }
    juce::BigInteger getActiveInputChannels() const override  { return {}; }
    int getOutputLatencyInSamples() override                  { return 0; }
    int getInputLatencyInSamples() override                   { return 0; }

private:
    double rate;
    int blockSize;
    juce::BigInteger outputs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SilentAudioDevice)
};
