#include "core/PluginProcessor.h"
#include "support/JuceTestEnvironment.h"
#include "support/RealtimeAudit.h"
#include "support/ScopedTestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>

// The audio thread's steady path allocates, frees and locks nothing. Each audio-thread step that
// exists joins the loop below, so the count stays at zero as the block grows.

TEST (RealtimeAudit, CountsWhatTheArmedThreadDoes)
{
    std::mutex mutex;
    const auto counts = RealtimeAudit::measure ([&]
    {
        auto* value = new int (1);
        asm volatile ("" : : "g" (value) : "memory");   // keeps the compiler from eliding the pair
        delete value;
        const std::lock_guard<std::mutex> lock (mutex);
    });

    EXPECT_EQ (counts.allocations, 1);
    EXPECT_EQ (counts.frees, 1);
    EXPECT_EQ (counts.locks, 1);
}

TEST (RealtimeAudit, SteadyBlocksAllocateFreeAndLockNothing)
{
    ScopedTemporaryHome home;
    auto processor = std::make_unique<PluginProcessor>();
    processor->prepareToPlay (48000.0, 256);
    auto& engine = *processor->engine;

    juce::AudioBuffer<float> buffer (2, 256);
    juce::AudioBuffer<float> emptyBuffer;
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    int tasksRun = 0;
    int jobsRun = 0;
    int jobsPosted = 0;
    int voicesSeen = 0;

    // Eight polyphonic voices on a track with audio play during the measured blocks.
    auto& track = engine.tracks[0];
    track.recordedBuffer.setSize (2, 48000);

    for (int i = 0; i < 48000; ++i)
        track.recordedBuffer.setSample (0, i, std::sin (0.01f * (float) i));

    track.recordedPosition = 48000;
    processor->playbackStopped = true;   // as an install leaves it
    processor->tracks[0].polyphony.isPolyphonic = true;
    processor->tracks[0].triggerMode.mode = 1;

    for (int block = 0; block < 1000; ++block)
    {
        // Every 40 blocks eight new voices start on chops of the track (they loop through the model's
        // edits above; the points are set after the model pickup so that eight chops exist).
        if (block % 40 == 0)
        {
            auto& tables = track.tables;
            tables.activePointCount = 9;

            for (int i = 0; i < 9; ++i)
                tables.activePoints[(size_t) i] = i * 10.0;

            for (int k = 0; k < 8; ++k)
                engine.triggers.noteOns.append ({ TriggerCodes::chop (0, k), 40 + k, 1.0f, k * 16 });
        }

        // Other threads' work between blocks: posting tasks, editing the model, draining the
        // message thread.
        engine.queueTask ([&tasksRun] (RealtimeManager&) { ++tasksRun; });

        if (block % 7 == 0)
        {
            auto& record = processor->tracks[(size_t) (block % 9)];
            auto saved = record.savedChops.get();
            saved.count = block % 20;
            record.savedChops.store (saved);
            record.chopCount.chopCount = block % 64;
        }

        if (block % 16 == 0)
            engine.messageThreadQueue.drain();

        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block % 12, 0.9f), block % 256);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, block % 128), 10);

        const auto counts = RealtimeAudit::measure ([&]
        {
            processor->processBlock (buffer, midi);
            voicesSeen = juce::jmax (voicesSeen, (int) std::count_if (engine.polyVoices.begin(), engine.polyVoices.end(),
                                                                      [] (const PolyVoice& v) { return v.isOccupied(); }));

            const auto mark = engine.markAudioThread();
            engine.runPendingTasks();
            engine.pickUpTrackModels();
            jobsPosted += engine.postToMessageThread ([&jobsRun] (RealtimeManager&) { ++jobsRun; }) ? 1 : 0;
            engine.parkBufferInFreeBin (emptyBuffer);
        });

        ASSERT_TRUE (counts.isClean()) << "block " << block << ": " << counts.allocations << " allocations, "
                                       << counts.frees << " frees, " << counts.locks << " locks";
    }

    EXPECT_EQ (voicesSeen, 8);
    EXPECT_EQ (tasksRun, 1000);
    EXPECT_EQ (jobsPosted, 1000);
    engine.messageThreadQueue.drain();
    EXPECT_EQ (jobsRun, 1000);
}

TEST (RealtimeAudit, ArmingAndInstallingAnImportAllocateNothing)
{
    ScopedTemporaryHome home;
    auto processor = std::make_unique<PluginProcessor>();
    processor->prepareToPlay (48000.0, 256);
    auto& engine = *processor->engine;
    auto& track = engine.tracks[2];

    // What the message thread hands over before it queues the install.
    track.importDecodedAudio.setSize (2, 44100);
    track.importConvertedAudio.setSize (2, 48000);
    track.stemBuffers[1].setSize (2, 1000);
    const juce::String path ("/nonexistent/take.wav");

    const auto counts = RealtimeAudit::measure ([&]
    {
        const auto mark = engine.markAudioThread();
        ASSERT_TRUE (engine.imports.arm (path, 2, false));
        engine.imports.handleImportingThreadComplete (engine.imports.currentGeneration(), true, 44100.0, 24, 48000.0, false);
    });

    EXPECT_TRUE (counts.isClean()) << counts.allocations << " allocations, " << counts.frees << " frees, " << counts.locks << " locks";
    EXPECT_EQ (track.recordedBuffer.getNumSamples(), 48000);
    EXPECT_EQ (track.originalBuffer.getNumSamples(), 44100);
    EXPECT_EQ (track.importConvertedAudio.getNumSamples(), 0);
    EXPECT_EQ (track.stemBuffers[1].getNumSamples(), 0);
    EXPECT_FALSE (processor->jobs.importRunning.load());
    EXPECT_GE (engine.freeBins.getNumHandedOff(), 2);

    engine.imports.cancel();   // the posted start finds a newer generation and starts nothing
    pumpMessagesFor (50);
}
