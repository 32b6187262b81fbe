// The combination build, the reorientation and the export dialog's facts read a track's stems on
// the message thread while the audio thread plays, switches and resets them; run under
// ThreadSanitizer.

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
// ones, the drums in the other direction, shared with readers as a stem job's install shares them.
void giveStems (RealtimeManager& engine)
{
    auto& track = EngineParts (engine).voice().tracks[0];
    EngineParts (engine).jobs().trackAudioCommands.resetTrackStems (0);

    for (int k = 1; k <= 4; ++k)
    {
        track.stemBuffers[(size_t) k] = stemOf (0.1f * (float) k);
        track.stemBufferReversed[(size_t) k] = k == 2;
        EngineParts (engine).voice().sharedAudio.adopt (track.stemBuffers[(size_t) k]);
    }

    EngineParts (engine).jobs().audioSwaps.publishTrackAudio (0);

    EngineParts (engine).status().jobs.stemSeparationStatus[0] = JobFlags::stemsDone;
}

// A processor whose track 0 holds a full mix and its four stems, played by an audio thread of the
// test's own; the test thread is the message thread.
class StemBuildRace : public ::testing::Test
{
protected:
    StemBuildRace()
    {
        processor->prepareToPlay (48000.0, 256);
        EngineParts (engine).voice().sharedAudio.sweep();   // spare shared buffers for the installs

        engine.queueTask ([] (RealtimeManager& e)
        {
            auto playable = stemOf (0.5f), source = stemOf (0.5f);
            EngineParts (e).jobs().audioSwaps.installTrackAudio (0, playable, source);
            EngineParts (e).voice().tracks[0].recordedPosition = frames;
            EngineParts (e).voice().tracks[0].audioSampleRate = 48000.0f;
            giveStems (e);
        });

        audio = std::thread ([this]
        {
            juce::AudioBuffer<float> block (2, 256);
            juce::MidiBuffer midi;

            while (running.load())
            {
                processor->processBlock (block, midi);
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
        });
    }

    ~StemBuildRace() override
    {
        running = false;
        audio.join();
    }

    int64_t stemChanges() const { return EngineParts (engine).voice().tracks[0].stemChangeCounter.load(); }

    // The rounds (of 15 ms and more) a test goes on for while the switches and builds it waits for
    // have not happened: a minute's guard against a hang, for a sanitizer run on a loaded machine.
    static constexpr int mostRounds = 4000;

    ScopedTemporaryHome home;
    std::unique_ptr<PluginProcessor> processor = std::make_unique<PluginProcessor>();
    RealtimeManager& engine = *processor->engine;
    std::atomic<bool> running { true };
    std::thread audio;
};
}

TEST_F (StemBuildRace, BuildsAndReorientationsReadStemsWhileTheAudioThreadResetsThem)
{
    // The wanted selection moves between combinations and single stems (the drums need turning
    // round first) while the stems are reset and given again.
    const int selections[] = { 16 + 1 + 2, 2, 16 + 4 + 8, 0, 16 + 1 + 2 + 4, 4 };
    const auto changesBefore = stemChanges();
    auto changesAtReset = changesBefore;
    int roundsSinceReset = 0;

    // At least 36 rounds, and on a loaded machine (a sanitizer run beside others) as many more as
    // the switches and builds need to happen.
    for (int round = 0; round < 36 || (round < mostRounds && stemChanges() <= changesBefore + 6); ++round)
    {
        processor->tracks[0].stemMode.stemMode = selections[round % 6];
        pumpMessagesFor (15);

        // The stems are given again every fourth round; when nothing landed since the last time, a
        // second later. On a machine so loaded that a combination's build outlasts four rounds,
        // each reset discarded the build in flight, and every switch waited for the next one.
        if (++roundsSinceReset >= (stemChanges() > changesAtReset ? 4 : 64))
        {
            changesAtReset = stemChanges();
            roundsSinceReset = 0;
            engine.queueTask ([] (RealtimeManager& e) { giveStems (e); });
        }
    }

    EXPECT_GT (stemChanges(), changesBefore + 6) << "switches and builds happened";
}

TEST_F (StemBuildRace, TheExportDialogsFactsAreReadWhileStemsSwitch)
{
    const int selections[] = { 1, 3, 0, 4, 16 + 1 + 4, 3 };
    const auto changesBefore = stemChanges();
    int stemsSeen = 0;

    for (int round = 0; round < 36 || (round < mostRounds && (stemChanges() <= changesBefore + 6 || stemsSeen == 0)); ++round)
    {
        processor->tracks[0].stemMode.stemMode = selections[round % 6];

        // What the export dialog reads when it opens, again and again while the switch happens.
        for (const auto until = juce::Time::getMillisecondCounter() + 15; juce::Time::getMillisecondCounter() < until;)
        {
            const auto facts = engine.getExportFacts();
            const auto& track = facts.tracks[0];

            // Audio that found no spare shared buffer plays, but readers see none.
            if (track.hasAudio)
            {
                EXPECT_EQ (track.lengthFrames, frames);
            }

            if (track.hasAudio && track.heldStemSelection != 0)
            {
                ++stemsSeen;
                EXPECT_EQ (track.stemBufferFrames, frames) << "the stem plays in the full mix's place";
                EXPECT_DOUBLE_EQ (facts.stemSampleRate, track.sourceSampleRate);
            }

            pumpMessagesFor (1);
        }
    }

    EXPECT_GT (stemChanges(), changesBefore + 6) << "stems switched";
    EXPECT_GT (stemsSeen, 0) << "the facts named a stem that played";
}
