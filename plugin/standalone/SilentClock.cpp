/*
 * Drives the player from a paced thread while no audio device runs. Device callbacks keep the
 * deviceRunning flag, and update starts the clock when that flag is clear and no silent device
 * exists yet. The player is prepared before the thread starts and told to stop only after the
 * thread has ended.
 */
#include "SilentClock.h"

#include <chrono>
#include <thread>

namespace
{
    constexpr double fallbackRate = 44100.0;
    constexpr int fallbackBlockSize = 512;
}

SilentClock::SilentClock (juce::AudioDeviceManager& manager, juce::AudioIODeviceCallback& playerToDrive,
                          const juce::AudioProcessor& processorToPace, std::atomic<bool>& noOutputFlag)
    : juce::Thread ("Silent clock"),
      deviceManager (manager),
      player (playerToDrive),
      processor (processorToPace),
      noAudioOutput (noOutputFlag)
{
    // Added last, it hears a device's start before the player does; a device already running
    // announces itself at once.
    deviceManager.addAudioCallback (this);
    deviceManager.addChangeListener (this);
    update();
}

SilentClock::~SilentClock()
{
    // Both registrations go before the cancel, because removing the callback can itself report a
    // stop and post another update, which could start the clock again.
    deviceManager.removeChangeListener (this);
    deviceManager.removeAudioCallback (this);
    cancelPendingUpdate();
    stopClock();
}

void SilentClock::audioDeviceAboutToStart (juce::AudioIODevice*)
{
    deviceRunning = true;
    // Waits for the clock's thread to end, so its last player call is over before the new device
    // makes its first.
    stopClock();
    noAudioOutput = false;
}

void SilentClock::audioDeviceStopped()
{
    deviceRunning = false;
    triggerAsyncUpdate();
}

void SilentClock::update()
{
    const auto noDevice = ! deviceRunning.load();

    // One stop can bring both a change message and a posted update; the null test keeps the second
    // from preparing the player again.
    if (noDevice && device == nullptr)
        startClock();

    noAudioOutput = noDevice;
}

void SilentClock::startClock()
{
    // A processor not yet prepared reports 0 for both, hence the fallbacks.
    const auto rate = processor.getSampleRate() > 0.0 ? processor.getSampleRate() : fallbackRate;
    const auto blockSize = processor.getBlockSize() > 0 ? processor.getBlockSize() : fallbackBlockSize;
    const auto numOutputs = juce::jmax (1, processor.getTotalNumOutputChannels());

    device = std::make_unique<SilentAudioDevice> (rate, blockSize, numOutputs);
    output.setSize (numOutputs, blockSize);
    player.audioDeviceAboutToStart (device.get());
    startThread (juce::Thread::Priority::high);
}

void SilentClock::stopClock()
{
    if (device == nullptr)
        return;

    // -1 waits without a limit, so the thread is never killed inside the player.
    stopThread (-1);   // at most one block of the player
    player.audioDeviceStopped();
    device.reset();
}

void SilentClock::run()
{
    using Clock = std::chrono::steady_clock;
    const auto blockSize = output.getNumSamples();
    // 512 frames at 44100 Hz give about 11.6 ms.
    const auto period = std::chrono::duration_cast<Clock::duration> (
        std::chrono::duration<double> ((double) blockSize / device->getCurrentSampleRate()));
    auto* const* channels = output.getArrayOfWritePointers();
    const juce::AudioIODeviceCallbackContext context {};
    auto due = Clock::now();

    while (! threadShouldExit())
    {
        player.audioDeviceIOCallbackWithContext (nullptr, 0, channels, output.getNumChannels(), blockSize, context);

        // A clock held up for longer than a block (a busy machine) goes on from now rather than
        // rushing through the blocks it missed.
        due = std::max (due + period, Clock::now() - period);
        std::this_thread::sleep_until (due);
    }
}
