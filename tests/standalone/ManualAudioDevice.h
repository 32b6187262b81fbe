/*
 * Stands in for a sound card so that a test decides when each block is rendered. The device
 * manager asks the type for its device names, has it create the device, then opens and starts it
 * with a callback. From then on runBlock passes that callback one block on the calling thread,
 * until stop or close clears it. Rate and block size are fixed, whatever the manager asks for.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

// A device type with one device whose blocks the test runs by hand, for the device manager of a
// test: it opens at 48 kHz in blocks of 256, starts and stops as a real device does, and calls its
// callback only from runBlock.
class ManualAudioDevice : public juce::AudioIODevice
{
public:
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 256;

    ManualAudioDevice() : juce::AudioIODevice ("Manual device", "Manual") {}
    // A device deleted while running still tells its callback that it stopped, because close goes
    // through stop.
    ~ManualAudioDevice() override { close(); }

    // One block of the device's stream, when it runs.
    void runBlock()
    {
        if (callback != nullptr)
            callback->audioDeviceIOCallbackWithContext (nullptr, 0, output.getArrayOfWritePointers(), output.getNumChannels(),
                                                        blockSize, {});
    }

    juce::StringArray getOutputChannelNames() override     { return { "Left", "Right" }; }
    juce::StringArray getInputChannelNames() override      { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { rate }; }
    juce::Array<int> getAvailableBufferSizes() override    { return { blockSize }; }
    int getDefaultBufferSize() override                    { return blockSize; }

    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double, int) override
    {
        activeOutputs = outputs;
        // At least one channel is allocated even when no output bit is set. A stereo mask with two
        // bits set gives 2 channels of 256 samples.
        output.setSize (juce::jmax (1, outputs.countNumberOfSetBits()), blockSize);
        opened = true;
        // An empty string is how a JUCE device reports that opening succeeded.
        return {};
    }

    void close() override { stop(); opened = false; }
    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (newCallback != nullptr && callback == nullptr)
        {
            // The callback prepares itself before it is stored, so runBlock cannot reach one that
            // is not ready. A second start while one is running is ignored.
            newCallback->audioDeviceAboutToStart (this);
            callback = newCallback;
        }
    }

    void stop() override
    {
        // The pointer is cleared before the callback is told, so a second stop, such as close
        // after stop, finds null and sends no second notice.
        if (auto* old = std::exchange (callback, nullptr))
            old->audioDeviceStopped();
    }

    bool isPlaying() override                                 { return callback != nullptr; }
    juce::String getLastError() override                      { return {}; }
    int getCurrentBufferSizeSamples() override                { return blockSize; }
    double getCurrentSampleRate() override                    { return rate; }
    int getCurrentBitDepth() override                         { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override  { return {}; }
    int getOutputLatencyInSamples() override                  { return 0; }
    int getInputLatencyInSamples() override                   { return 0; }

private:
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::BigInteger activeOutputs;
    juce::AudioBuffer<float> output;
    bool opened = false;
};

class ManualAudioDeviceType : public juce::AudioIODeviceType
{
public:
    ManualAudioDeviceType() : juce::AudioIODeviceType ("Manual") {}

    // The device the manager opened last; null before.
    ManualAudioDevice* device = nullptr;

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray() : juce::StringArray ("Manual device");
    }
    int getDefaultDeviceIndex (bool) const override                   { return 0; }
    // There are no inputs, hence -1 for them. The single output is index 0 whichever device is
    // passed.
    int getIndexOfDevice (juce::AudioIODevice*, bool asInput) const override { return asInput ? -1 : 0; }
    bool hasSeparateInputsAndOutputs() const override                 { return true; }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        if (outputName != "Manual device")
            return nullptr;

        // The caller owns the returned device. The member only points at it, so it must not be
        // used once the manager has deleted the device.
        device = new ManualAudioDevice();
        return device;
    }
};
