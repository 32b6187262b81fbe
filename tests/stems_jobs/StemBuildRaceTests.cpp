// The combination build and the reorientation read a track's stem buffers on the message thread
// while the audio thread plays, switches and resets them; run under ThreadSanitizer.

#include "processor/PluginProcessor.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTestEnvironment.h"
#include "support/EngineParts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
constexpr int frames = 48000;

juce::AudioBuffer<float> stemOf (float level)
{
    juce::AudioBuffer<float> stem (2, frames);

    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (stem.getWritePointer (c), level, frames);

    return stem;
}

// Audio-thread task (a test's own, so it may allocate): the track's stems reset, then four new
// ones, the drums in the other direction.
void giveStems (RealtimeManager& engine)
{
    auto& track = EngineParts (engine).tracks[0];
    EngineParts (engine).trackAudioCommands.resetTrackStems (0);

    for (int k = 1; k <= 4; ++k)
    {
        track.stemBuffers[(size_t) k] = stemOf (0.1f * (float) k);
        track.stemBufferReversed[(size_t) k] = k == 2;
    }

    EngineParts (engine).status.jobs.stemSeparationStatus[0] = JobFlags::stemsDone;
}
}

TEST (StemBuildRace, BuildsAndReorientationsReadStemsWhileTheAudioThreadResetsThem)
{
    ScopedTemporaryHome home;
    auto processor = std::make_unique<PluginProcessor>();
    processor->prepareToPlay (48000.0, 256);
    auto& engine = *processor->engine;

    engine.queueTask ([] (RealtimeManager& e)
    {
        auto& track = EngineParts (e).tracks[0];
        track.recordedBuffer = stemOf (0.5f);
        track.recordedPosition = frames;
        giveStems (e);
    });

    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;

        while (running.load())
        {
            processor->processBlock (block, midi);
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    // The wanted selection moves between combinations and single stems (the drums need turning
    // round first) while the stems are reset and given again.
    const int selections[] = { 16 + 1 + 2, 2, 16 + 4 + 8, 0, 16 + 1 + 2 + 4, 4 };
    const auto changesBefore = EngineParts (engine).tracks[0].stemChangeCounter.load();

    // At least 36 rounds, and on a loaded machine (a sanitizer run beside others) as many more as
    // the switches and builds need to happen.
    for (int round = 0; round < 36 || (round < 400 && EngineParts (engine).tracks[0].stemChangeCounter.load() <= changesBefore + 6); ++round)
    {
        processor->tracks[0].stemMode.stemMode = selections[round % 6];
        pumpMessagesFor (15);

        if (round % 4 == 3)
            engine.queueTask ([] (RealtimeManager& e) { giveStems (e); });
    }

    running = false;
    audio.join();
    EXPECT_GT (EngineParts (engine).tracks[0].stemChangeCounter.load(), changesBefore + 6) << "switches and builds happened";
}
