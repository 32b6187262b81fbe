/*
 * Keeps the rate, block size and output channel set given at construction and derives the channel
 * names from that set: two channels give "Output 1" and "Output 2".
 */
#include "SilentAudioDevice.h"

SilentAudioDevice::SilentAudioDevice (double sampleRate, int blockSizeToUse, int numOutputChannels)
    : juce::AudioIODevice ("Silent clock", "None"),
      rate (sampleRate),
      blockSize (blockSizeToUse)
{
    outputs.setRange (0, numOutputChannels, true);
}

juce::StringArray SilentAudioDevice::getOutputChannelNames()
{
    juce::StringArray names;

    for (int c = 0; c < outputs.countNumberOfSetBits(); ++c)
        names.add ("Output " + juce::String (c + 1));

    return names;
}
