#pragma once

#include "SilentAudioDevice.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

// Keeps the processor running while no audio output is open, so imports, analysis and the editor
// work without a sound card. It watches the device manager (an extra audio callback sees a device
// start and stop; a change message follows a device that failed to open) and, while no device runs,
// calls the player from a thread of its own, one block at a time, paced to real time, into an output
// buffer nobody hears. It prepares the player through a silent device of the processor's rate and
// block size. A device that starts stops the clock before the player hears of it, so the two never
// call the player at once, and what the engine had under way carries on under the device.
//
// Threads: construction, destruction and the device manager's calls on the message thread (the
// framework opens and closes devices there); a device's stop may come from its own thread and only
// posts a check to the message thread. The clock's thread calls the player and nothing else: no
// allocation, no lock of its own.
class SilentClock : private juce::AudioIODeviceCallback,
                    private juce::ChangeListener,
                    private juce::AsyncUpdater,
                    private juce::Thread
{
public:
    // `noAudioOutput` is set while no device runs (the clock runs then) and cleared while one does.
    SilentClock (juce::AudioDeviceManager& deviceManager, juce::AudioIODeviceCallback& player,
                 const juce::AudioProcessor& processor, std::atomic<bool>& noAudioOutput);
    ~SilentClock() override;

    bool isRunning() const noexcept { return isThreadRunning(); }

private:
    void audioDeviceAboutToStart (juce::AudioIODevice*) override;
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int,
                                           const juce::AudioIODeviceCallbackContext&) override {}
    void audioDeviceStopped() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { update(); }
    void handleAsyncUpdate() override                               { update(); }
    void run() override;

    // Runs the clock exactly while no device does.
    void update();
    void startClock();
    void stopClock();

    juce::AudioDeviceManager& deviceManager;
    juce::AudioIODeviceCallback& player;
    const juce::AudioProcessor& processor;
    std::atomic<bool>& noAudioOutput;

    std::atomic<bool> deviceRunning { false };
    std::unique_ptr<SilentAudioDevice> device;   // what the player was prepared with; set while the clock runs
    juce::AudioBuffer<float> output;             // sized before the thread starts, only the thread writes it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SilentClock)
};
