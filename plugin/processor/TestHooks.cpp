/*
 * Sets up a test session from environment variables and can burn audio-thread time on request. One
 * atomic carries the load from applyTestHooks to spendTestRenderLoad.
 */
#include "TestHooks.h"

#include "core/SessionModel.h"

#include <atomic>
#include <chrono>

namespace
{
    // Written at boot, read by the audio thread.
    std::atomic<double> renderLoad { 0.0 };
}

void applyTestHooks ([[maybe_unused]] SessionModel& session)
{
#if TAVIK_TEST_HOOKS
    // An unset or negative value becomes 0, which spendTestRenderLoad treats as off.
    renderLoad = juce::jmax (0.0, juce::SystemStats::getEnvironmentVariable ("TAVIK_TEST_RENDER_LOAD", {}).getDoubleValue());

    const auto bpm = juce::SystemStats::getEnvironmentVariable ("TAVIK_TEST_METRONOME_BPM", {}).getFloatValue();

    if (bpm <= 0.0f)
        return;

    // The preset and tempo are stored before the click track is enabled.
    storeDrumMachine (session.drumMachine, true, [] (Model::DrumMachine& machine) { machine.activeIndex = 0; });
    session.clickTrack.bpm = bpm;
    session.clickTrack.enabled = true;
#endif
}

void spendTestRenderLoad ([[maybe_unused]] int numSamples, [[maybe_unused]] double sampleRate) noexcept
{
#if TAVIK_TEST_HOOKS
    const auto load = renderLoad.load (std::memory_order_relaxed);

    if (load <= 0.0 || numSamples <= 0 || sampleRate <= 0.0)
        return;

    using Clock = std::chrono::steady_clock;
    // A load of 0.5 with 480 samples at 48000 Hz gives 5 ms.
    const auto busy = std::chrono::duration<double> (load * numSamples / sampleRate);
    const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration> (busy);

    // Spins rather than sleeps, to keep the thread busy.
    while (Clock::now() < until)
    {
    }
#endif
}
