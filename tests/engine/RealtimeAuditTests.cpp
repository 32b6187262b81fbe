#include "audio/VoiceTimeStretcher.h"
#include "processor/PluginProcessor.h"
#include "support/EngineRig.h"
#include "support/JuceTestEnvironment.h"
#include "support/RealtimeAudit.h"
#include "support/ScopedTestEnvironment.h"
#include "support/EngineParts.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <tuple>
#include <vector>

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
    int followUpsRun = 0;
    int jobsRun = 0;
    int jobsPosted = 0;
    int voicesSeen = 0;
    int splitStepsScheduled = 0;

    // Eight polyphonic voices on a track with audio play during the measured blocks.
    auto& track = EngineParts (engine).voice().tracks[0];
    track.recordedBuffer.setSize (2, 48000);

    for (int i = 0; i < 48000; ++i)
        track.recordedBuffer.setSample (0, i, std::sin (0.01f * (float) i));

    track.recordedPosition = 48000;
    processor->playbackStopped = true;   // as an install leaves it
    processor->tracks[0].polyphony.isPolyphonic = true;
    processor->tracks[0].triggerMode.mode = 1;

    // The drum machine plays a pattern with every voice, and a captured input is monitored: its
    // writer fills the FIFO between blocks, a little faster than the host consumes it.
    processor->clickTrack.enabled = true;
    processor->clickTrack.bpm = 300.0f;
    storeDrumMachine (processor->drumMachine, false, [] (Model::DrumMachine& machine)
    {
        for (auto& row : machine.pattern)
            row.fill (true);
    });
    auto& monitor = *processor->captureMonitor;
    monitor.announceFormat (44100);
    std::vector<float> captured (300, 0.1f);
    const float* capturedChannels[] = { captured.data() };
    bool clapped = false;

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
                EngineParts (engine).trigger().triggers.noteOns.append ({ TriggerCodes::chop (0, k), 40 + k, 1.0f, k * 16 });
        }

        // Other threads' work between blocks: posting tasks (each posts a follow-up from the audio
        // thread), editing the model, draining the message thread.
        engine.queueTask ([&tasksRun, &followUpsRun] (RealtimeManager& e)
        {
            ++tasksRun;
            e.queueTask ([&followUpsRun] (RealtimeManager&) { ++followUpsRun; });
        });

        if (block % 7 == 0)
        {
            auto& record = processor->tracks[(size_t) (block % 9)];
            auto saved = record.savedChops.get();
            saved.count = block % 20;
            record.savedChops.store (saved);
            record.chopCount.chopCount = block % 64;
        }

        if (block % 16 == 0)
            EngineParts (engine).voice().messageThreadQueue.drain();

        monitor.writeInput (capturedChannels, 1, block % 2 == 0 ? 237 : 236);

        if (block == 500)
            storeDrumMachine (processor->drumMachine, false, [] (Model::DrumMachine& machine) { machine.snareIsClap = true; });

        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block % 12, 0.9f), block % 256);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, block % 128), 10);

        const auto counts = RealtimeAudit::measure ([&]
        {
            processor->processBlock (buffer, midi);
            voicesSeen = juce::jmax (voicesSeen, (int) std::count_if (EngineParts (engine).voice().polyVoices.begin(), EngineParts (engine).voice().polyVoices.end(),
                                                                      [] (const PolyVoice& v) { return v.isOccupied(); }));
            splitStepsScheduled += EngineParts (engine).block().renderPass.splitStepsRun;
            clapped = clapped || EngineParts (engine).block().renderPass.drums.voices.secondRow.burstsLeft > 0;

            const auto mark = engine.markAudioThread();
            EngineParts (engine).runPendingTasks();
            EngineParts (engine).pickUpTrackModels();
            jobsPosted += engine.postToMessageThread ([&jobsRun] (RealtimeManager&) { ++jobsRun; }) ? 1 : 0;
            EngineParts (engine).voice().freeBins.park (emptyBuffer);
        });

        ASSERT_TRUE (counts.isClean()) << "block " << block << ": " << counts.allocations << " allocations, "
                                       << counts.frees << " frees, " << counts.locks << " locks";

        // The views' record of the block was published inside the measured render.
        EngineStatusFrame frame;
        ASSERT_TRUE (engine.getStatusSnapshot().read (frame));
        ASSERT_EQ (frame.blockSerial, EngineParts (engine).voice().blockState.serial) << "block " << block;
    }

    EXPECT_EQ (voicesSeen, 8);
    EXPECT_GT (splitStepsScheduled, 0) << "the stretchers' split steps ran in the measured blocks";
    EXPECT_TRUE (EngineParts (engine).block().renderPass.captureMonitor.isLocked()) << "the monitor played in the measured blocks";
    EXPECT_TRUE (clapped);
    EXPECT_GT (EngineParts (engine).block().renderPass.drums.voices.bass.level, 0.0f);
    EXPECT_GT (EngineParts (engine).voice().primedStates.counters.saves.load(), 0) << "starts captured their primed states in the measured blocks";
    EXPECT_GT (EngineParts (engine).voice().primedStates.counters.hits.load(), 0) << "and later starts restored them";
    EXPECT_EQ (tasksRun, 1000);
    EXPECT_EQ (followUpsRun, 1000);
    EXPECT_EQ (jobsPosted, 1000);
    EngineParts (engine).voice().messageThreadQueue.drain();
    EXPECT_EQ (jobsRun, 1000);
}

namespace
{
// A processor prepared at 48 kHz / 256, stopped, whose track 0 holds two seconds of `sample (i, c)`.
std::unique_ptr<PluginProcessor> processorWithTrack (float (*sample) (int i, int c))
{
    auto processor = std::make_unique<PluginProcessor>();
    processor->prepareToPlay (48000.0, 256);
    auto& track = EngineParts (*processor->engine).voice().tracks[0];
    track.recordedBuffer.setSize (2, 96000);

    for (int i = 0; i < 96000; ++i)
        for (int c = 0; c < 2; ++c)
            track.recordedBuffer.setSample (c, i, sample (i, c));

    track.recordedPosition = 96000;
    track.audioSampleRate = 48000.0f;
    processor->playbackStopped = true;
    return processor;
}

// Eight chops of track 0 through the model, at every eighth of it.
void giveEightChops (PluginProcessor& processor)
{
    auto points = processor.tracks[0].chopPoints.get();
    points.analysisValid = true;

    for (int i = 0; i < Model::ChopPoints::capacity; ++i)
        points.points[(size_t) i] = { i < 8 ? 12.5 * i : 100.0, i < 8 ? i : 1000, 0.0, false, false };

    processor.tracks[0].chopPoints.store (points);
}

// One block of the processor under the audit: it allocates, frees and locks nothing, or the
// failure names the block and what it did.
::testing::AssertionResult processesCleanly (PluginProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int block)
{
    const auto counts = RealtimeAudit::measure ([&] { processor.processBlock (buffer, midi); });

    if (counts.isClean())
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "block " << block << ": " << counts.allocations << " allocations, "
                                         << counts.frees << " frees, " << counts.locks << " locks";
}
}

TEST (RealtimeAudit, TheTrackVoicePlayingChopsAllocatesFreesAndLocksNothing)
{
    ScopedTemporaryHome home;
    auto processor = processorWithTrack ([] (int i, int) { return 0.5f * std::sin (0.01f * (float) i) * (float) ((i / 6000) % 2); });
    auto& engine = *processor->engine;

    // Eight chops through the model, and one saved chop that the loop below edits while it sounds.
    giveEightChops (*processor);
    auto saved = processor->tracks[0].savedChops.get();
    saved.count = 1;
    saved.chops[0].startPercent = 87.5;
    saved.chops[0].endPercent = 100.0;
    saved.chops[0].shouldLoop = true;
    processor->tracks[0].savedChops.store (saved);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    int blocksPlaying = 0;

    for (int block = 0; block < 600; ++block)
    {
        // Between blocks, as the views and the host would: new notes (retriggers, the outgoing
        // chop playing on under them), the saved chop, seeks, speed changes, edits and flips of the sounding
        // saved chop, playback-mode changes and stops.
        midi.clear();

        if (block % 9 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 61 + (block / 9) % 7, 0.8f), (block * 37) % 256);

        if (block % 45 == 20)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 17);   // the saved chop

        if (block % 31 == 5)
            engine.queueTask ([block] (RealtimeManager& e) { EngineParts (e).voice().trackVoiceRenderer.seekTo ((block * 1013) % 96000); });

        if (block % 50 == 25)
            processor->tracks[0].speed.speedSemitone = (float) ((block / 50) % 3 - 1) * 12.0f;

        if (block % 45 == 30)
        {
            saved.chops[0].endPercent = block % 2 == 0 ? 99.0 : 100.0;
            saved.chops[0].isReversed = ! saved.chops[0].isReversed;
            processor->tracks[0].savedChops.store (saved);
        }

        if (block % 97 == 60)
            processor->playbackMode = processor->playbackMode.load() == 1 ? 2 : 1;

        if (block % 150 == 149)
            processor->trackVoiceStatus.stopRequest = true;

        if (block % 16 == 0)
            EngineParts (engine).voice().messageThreadQueue.drain();

        ASSERT_TRUE (processesCleanly (*processor, buffer, midi, block));
        blocksPlaying += EngineParts (engine).voice().trackVoice.voicePlaying.load() ? 1 : 0;
    }

    EXPECT_GT (blocksPlaying, 300) << "the track voice sounded through most of the blocks";
    EXPECT_GT (EngineParts (engine).voice().primedStates.counters.saves.load(), 0) << "chop slice starts captured their primed states in the measured blocks";
    EXPECT_GT (EngineParts (engine).voice().primedStates.counters.hits.load(), 0) << "and later starts restored them";
    EngineParts (engine).voice().messageThreadQueue.drain();
}

// Retriggers of the playing track voice whose warm-ups are cut to the block's budget, measured on
// a clock where every read takes 100 us: the outgoing chop plays on in a stretcher of its own
// until the new one sounds, presses land while a chop warms up and while a crossfade runs, and
// stops come in between.
TEST (RealtimeAudit, RetriggersWhoseWarmUpsAreCutAllocateFreeAndLockNothing)
{
    ScopedTemporaryHome home;
    auto processor = processorWithTrack ([] (int i, int c) { return 0.4f * std::sin ((0.01f + 0.003f * (float) c) * (float) i); });
    auto& engine = *processor->engine;
    giveEightChops (*processor);
    EngineParts (engine).voice().blockState.warmUpBudget.measureWith ([]() noexcept
                                                                      {
                                                                          static double t = 0.0;
                                                                          return t += 1.0e-4;
                                                                      });
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    int blocksCut = 0, lateStarts = 0;
    bool wasCut = false;

    for (int block = 0; block < 400; ++block)
    {
        midi.clear();

        // A press every five blocks, and runs of one a block; each starts cold.
        if (block % 5 == 0 || block % 50 > 40)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 61 + block % 7, 0.8f), (block * 37) % 256);

            for (auto& slot : EngineParts (engine).voice().primedStates.slots)
                if (slot.state.load() == PrimedStateSlot::ready)
                    slot.state = PrimedStateSlot::prepared;
        }

        if (block % 100 == 60)
            processor->trackVoiceStatus.stopRequest = true;

        if (block % 16 == 0)
            EngineParts (engine).voice().messageThreadQueue.drain();

        ASSERT_TRUE (processesCleanly (*processor, buffer, midi, block));
        const auto& renderer = EngineParts (engine).voice().trackVoiceRenderer;
        const auto cut = EngineParts (engine).voice().trackVoice.outgoingSounds && renderer.isWarmingUp();
        lateStarts += wasCut && EngineParts (engine).voice().trackVoice.voicePlaying.load() ? 1 : 0;
        blocksCut += cut ? 1 : 0;
        wasCut = cut;
    }

    EXPECT_GT (blocksCut, 10) << "the old chop played on while new ones warmed up";
    EXPECT_GT (lateStarts, 0) << "and faded out under them once they sounded";
    EngineParts (engine).voice().messageThreadQueue.drain();
}

TEST (RealtimeAudit, RecordingAReelAllocatesFreesAndLocksNothing)
{
    ScopedTemporaryHome home;
    auto processor = std::make_unique<PluginProcessor>();
    processor->setRateAndBufferSizeDetails (48000.0, 512);
    processor->prepareToPlay (48000.0, 512);
    auto& reel = *processor->reelRecorder;
    ASSERT_TRUE (reel.startAudioCapture (48000.0f));

    juce::AudioBuffer<float> stereo (2, 512), mono (1, 300);
    juce::AudioBuffer<float> chunk;
    juce::MidiBuffer midi;
    int blocks = 0;

    // 2,500 blocks wrap the ring three times; the reader stalls for 900 blocks in the middle, so
    // whole blocks are dropped as xruns, then catches up.
    for (int block = 0; block < 2500; ++block)
    {
        if (block % 100 == 99 && (block < 600 || block > 1500))
            reel.takeQueuedAudio (chunk);

        auto& buffer = block % 5 == 0 ? mono : stereo;
        ASSERT_TRUE (processesCleanly (*processor, buffer, midi, block));
        blocks += buffer.getNumSamples();
    }

    EXPECT_GT (processor->reelCapture.audioXruns.load(), 0);
    EXPECT_LT (processor->reelCapture.capturedSamples.load(), blocks);
    EXPECT_GT (processor->reelCapture.capturedSamples.load(), 2 * ReelRecordingManager::ringFrames);
    EXPECT_TRUE (reel.capturingAudio);
}

TEST (RealtimeAudit, ArmingAndInstallingAnImportAllocateNothing)
{
    ScopedTemporaryHome home;
    auto processor = std::make_unique<PluginProcessor>();
    processor->prepareToPlay (48000.0, 256);
    auto& engine = *processor->engine;
    auto& track = EngineParts (engine).voice().tracks[2];

    // What the message thread hands over before it queues the install.
    track.importDecodedAudio.setSize (2, 44100);
    track.importConvertedAudio.setSize (2, 48000);
    track.stemBuffers[1].setSize (2, 1000);
    const juce::String path ("/nonexistent/take.wav");

    const auto counts = RealtimeAudit::measure ([&]
    {
        const auto mark = engine.markAudioThread();
        ASSERT_TRUE (EngineParts (engine).jobs().imports.arm (path, 2, false));
        EngineParts (engine).jobs().imports.handleImportingThreadComplete (EngineParts (engine).jobs().imports.currentGeneration(), true, 44100.0, 24, 48000.0, false);
    });

    EXPECT_TRUE (counts.isClean()) << counts.allocations << " allocations, " << counts.frees << " frees, " << counts.locks << " locks";
    EXPECT_EQ (track.recordedBuffer.getNumSamples(), 48000);
    EXPECT_EQ (track.originalBuffer.getNumSamples(), 44100);
    EXPECT_EQ (track.importConvertedAudio.getNumSamples(), 0);
    EXPECT_EQ (track.stemBuffers[1].getNumSamples(), 0);
    EXPECT_FALSE (processor->jobs.importRunning.load());
    EXPECT_GE (EngineParts (engine).voice().freeBins.getNumHandedOff(), 2);
    EXPECT_TRUE (EngineParts (engine).voice().sharedAudio.snapshot (2).hasPlayableAudio()) << "readers share the installed audio";

    EngineParts (engine).jobs().imports.cancel();   // the posted start finds a newer generation and starts nothing
    pumpMessagesFor (50);
}

// Imports asked for while one runs wait in the import queue; when it ends, the audio thread posts
// the next one to itself for the following block, which starts it.
TEST (RealtimeAudit, QueuedImportsLaunchedFromTheAudioThreadAllocateFreeAndLockNothing)
{
    ScopedTemporaryHome home;
    EngineRig rig;
    rig.prepare (48000.0, 256);
    auto& engine = *rig.engine;
    auto& jobs = rig.status.jobs;
    jobs.importRunning = true;   // the running import's stand-in

    const std::vector<std::tuple<const char*, std::function<void()>, std::function<void()>>> steps {
        // name, what the message thread does before, what the audio thread does
        { "requests queue behind the running import",
          [&] { ASSERT_TRUE (engine.queueHandleFileDialogImport ("/nonexistent/first.wav", 2, false));
                ASSERT_TRUE (engine.queueHandleFileDialogImport ("/nonexistent/second.wav", 3, true)); },
          [&] { engine.beginAudioBlock(); } },
        { "the running import ends: the next is posted from the audio thread",
          [] {},
          [&] { jobs.importRunning = false; EngineParts (engine).launchNextQueuedImport(); } },
        { "the next block starts it",
          [] {},
          [&] { engine.beginAudioBlock(); } },
    };

    for (const auto& [name, before, onAudioThread] : steps)
    {
        before();
        const auto counts = RealtimeAudit::measure ([&]
        {
            const auto mark = engine.markAudioThread();
            onAudioThread();
        });

        EXPECT_TRUE (counts.isClean()) << name << ": " << counts.allocations << " allocations, " << counts.frees << " frees, "
                                       << counts.locks << " locks";
    }

    EXPECT_TRUE (jobs.importRunning.load());
    EXPECT_EQ (jobs.importTrack.load(), 2) << "the first request started";
    ASSERT_EQ (EngineParts (engine).jobs().importQueue.waiting.size(), 1u);
    EXPECT_EQ (EngineParts (engine).jobs().importQueue.waiting[0].path, "/nonexistent/second.wav");

    EngineParts (engine).jobs().imports.cancel();   // the posted start finds a newer generation and starts nothing
    EngineParts (engine).voice().messageThreadQueue.drain();
    pumpMessagesFor (50);
}

TEST (RealtimeAudit, ViewRequestsAndEngineCommandsAllocateFreeAndLockNothing)
{
    ScopedTemporaryHome home;
    auto processor = std::make_unique<PluginProcessor>();
    processor->prepareToPlay (48000.0, 256);
    processor->stemEngineAvailable = true;
    auto& engine = *processor->engine;

    for (const auto t : { 1, 2 })
    {
        // Installed as an import installs, so that the duplicate can read it.
        juce::AudioBuffer<float> playable (2, 48000), source (2, 44100);
        playable.clear();
        source.clear();
        const auto mark = engine.markAudioThread();
        EngineParts (engine).jobs().audioSwaps.installTrackAudio (t, playable, source);
        auto& track = EngineParts (engine).voice().tracks[(size_t) t];
        track.recordedPosition = 48000;
        track.audioSampleRate = 48000.0f;
    }

    processor->tracks[1].stemMode.stemMode = 2;   // the duplicate asks for stems
    processor->tracks[0].polyphony.isPolyphonic = true;

    auto block = [&]
    {
        return RealtimeAudit::measure ([&]
        {
            const auto mark = engine.markAudioThread();
            engine.beginAudioBlock();
        });
    };

    block();   // mirrors of the audio above

    using Kind = EngineRequest::Kind;

    // Each step is what the views post between two blocks; the block that serves it is measured.
    const std::vector<std::pair<const char*, std::function<void()>>> steps {
        { "records",  [&] { engine.getRequests().post ({ Kind::seek, 0, 0, false, 10.0 }); engine.getRequests().post ({ Kind::triggerChop, 0, 2 });
                            engine.getRequests().post ({ Kind::releaseChop, 0, 2 }); } },
        { "a full request queue", [&] { while (engine.getRequests().post ({ Kind::triggerGapSpan, 2, 0, false, 10.0, 20.0 })) {} } },
        { "seek",     [&] { engine.getRequests().post ({ Kind::seek, 0, 0, false, 40.0 }); } },
        { "triggers", [&] { engine.getRequests().post ({ Kind::triggerChop, 0, 1 }); engine.getRequests().post ({ Kind::triggerSavedChop, 1, 0 });
                            engine.getRequests().post ({ Kind::triggerFrameSpan, 2, 3 });
                            engine.getRequests().post ({ Kind::triggerGapSpan, 2, 0, false, 10.0, 20.0 }); } },
        { "releases", [&] { engine.getRequests().post ({ Kind::releaseChop, 0, 1 }); engine.getRequests().post ({ Kind::releaseSavedChop, 0, 0 });
                            engine.getRequests().post ({ Kind::releaseFrameSpan, 0, 0, true }); engine.getRequests().post ({ Kind::releaseGapSpan }); } },
        { "kills",    [&] { engine.getRequests().post ({ Kind::killSavedChop, 1, 0 }); engine.getRequests().post ({ Kind::killAllChops }); } },
        { "stems",    [&] { engine.getRequests().post ({ Kind::separateStems, 2 }); engine.getRequests().post ({ Kind::cancelStemSeparation, 2 }); } },
        { "duplicate", [&] { ASSERT_TRUE (engine.duplicateTrackAudio (1, 3, {})); } },
        { "duplicate with a caller to tell", [&] { ASSERT_TRUE (engine.duplicateTrackAudio (1, 4, {}, [] {})); } },
        { "overtaken duplicate", [&] { ASSERT_TRUE (engine.duplicateTrackAudio (1, 5, {}, [] {})); processor->jobs.importTrack = 1; } },
        { "delete",    [&] { processor->jobs.importTrack = -1;
                             ASSERT_FALSE (processor->jobs.trackDuplicateRunning.load());
                             ASSERT_EQ (EngineParts (engine).voice().tracks[3].recordedBuffer.getNumSamples(), 48000);
                             ASSERT_TRUE (engine.deleteTrackAudio (3, {})); } },
        { "clear all", [&] { ASSERT_TRUE (engine.clearAllTrackAudio ({})); } },
    };

    for (const auto& [name, post] : steps)
    {
        EngineParts (engine).voice().freeBins.reap();
        EngineParts (engine).voice().sharedAudio.sweep();
        EngineParts (engine).voice().messageThreadQueue.drain();
        post();
        const auto counts = block();
        EXPECT_TRUE (counts.isClean()) << name << ": " << counts.allocations << " allocations, " << counts.frees << " frees, "
                                       << counts.locks << " locks";
    }

    EXPECT_FALSE (processor->jobs.trackDuplicateRunning.load());
    EXPECT_FALSE (processor->jobs.trackClearRunning.load());
    EXPECT_EQ (EngineParts (engine).voice().tracks[1].recordedPosition.load(), 0);
    EngineParts (engine).voice().messageThreadQueue.drain();
}

TEST (RealtimeAudit, ReversalAndResampleStartsAndInstallsAllocateAndLockNothing)
{
    ScopedTemporaryHome home;
    auto processor = std::make_unique<PluginProcessor>();
    processor->prepareToPlay (48000.0, 256);
    processor->playbackStopped = true;
    auto& engine = *processor->engine;
    auto& track = EngineParts (engine).voice().tracks[0];

    juce::AudioBuffer<float> audio (2, 44100);

    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, std::sin (0.01f * (float) i));

    {
        const auto mark = engine.markAudioThread();
        EngineParts (engine).jobs().audioSwaps.swapTrackAudio (0, audio);
        EngineParts (engine).voice().freeBins.parkOrRelease (audio);
        track.recordedPosition = 44100;
        track.audioSampleRate = 44100.0f;
    }

    // A voice on the track is mirrored by the reversal and carried over by the resample.
    auto& voice = EngineParts (engine).voice().polyVoices[0];
    voice.state = PolyVoice::playing;
    voice.track = 0;
    voice.chopStart = 1000;
    voice.chopEnd = 5000;
    voice.position = 3000;
    voice.audioGeneration = track.audioGeneration.load();
    auto& model = processor->tracks[0].reverse.isReversed;

    auto onAudioThread = [&] (const std::function<void()>& body)
    {
        return RealtimeAudit::measure ([&]
        {
            const auto mark = engine.markAudioThread();
            body();
        });
    };

    const std::vector<std::tuple<const char*, std::function<void()>, std::function<bool()>>> steps {
        { "reversal start",     [&] { ASSERT_TRUE (EngineParts (engine).handleReverse()); },     [&] { return EngineParts (engine).jobs().reversal.isResultReady(); } },
        { "reversal install",   [&] { EngineParts (engine).jobs().reversal.serve(); },                  [&] { return true; } },
        { "resample start",     [&] { ASSERT_TRUE (EngineParts (engine).handleResample (0)); },  [&] { return EngineParts (engine).jobs().resampling.isResultReady(); } },
        { "resample install",   [&] { EngineParts (engine).jobs().resampling.serve(); },                [&] { return true; } },
        // The toggle's comparison, and an install after the model flipped back, which turns again.
        { "reverse toggle",     [&] { model = ! track.isReversed; EngineParts (engine).block().blockRequests.serveReverseToggle(); },
                                [&] { return EngineParts (engine).jobs().reversal.isResultReady(); } },
        { "install, toggled back", [&] { model = ! model.load(); EngineParts (engine).jobs().reversal.serve(); EngineParts (engine).block().blockRequests.serveReverseToggle(); },
                                [&] { return EngineParts (engine).jobs().reversal.isResultReady(); } },
        { "last install",       [&] { EngineParts (engine).jobs().reversal.serve(); EngineParts (engine).block().blockRequests.serveReverseToggle(); }, [&] { return true; } },
    };

    for (const auto& [name, step, done] : steps)
    {
        EngineParts (engine).voice().freeBins.reap();
        EngineParts (engine).voice().sharedAudio.sweep();
        const auto counts = onAudioThread (step);
        EXPECT_TRUE (counts.isClean()) << name << ": " << counts.allocations << " allocations, " << counts.frees << " frees, "
                                       << counts.locks << " locks";
        ASSERT_TRUE (pumpMessagesUntil (done, 5000)) << name;
    }

    EXPECT_TRUE (track.isReversed);
    EXPECT_TRUE (model.load());
    EXPECT_EQ (track.recordedBuffer.getNumSamples(), 48000);
    EXPECT_EQ (voice.audioGeneration, track.audioGeneration.load());
    EXPECT_FALSE (processor->jobs.reverseRunning.load());
    EXPECT_FALSE (processor->jobs.resampleRunning.load());
    pumpMessagesFor (50);
}

// A mono import after a stereo one changes the track stretcher's channel count on the audio thread.
TEST (RealtimeAudit, AStretcherSwitchingBetweenMonoAndStereoAllocatesNothing)
{
    VoiceTimeStretcher stretcher (3);
    stretcher.prepare (2, 48000.0f);
    juce::AudioBuffer<float> in (2, 64), out (2, 256);
    in.clear();

    for (const auto channels : { 1, 2, 1, 2 })
    {
        const auto counts = RealtimeAudit::measure ([&]
        {
            stretcher.prepare (channels, 48000.0f);
            stretcher.process (in, out);
        });

        EXPECT_TRUE (counts.isClean()) << channels << " channels: " << counts.allocations << " allocations, "
                                       << counts.frees << " frees, " << counts.locks << " locks";
        EXPECT_EQ (stretcher.getChannels(), channels);
    }
}

TEST (RealtimeAudit, ThePrimingSweepAllocatesFreesAndLocksNothing)
{
    // Keys for polyphonic voices, and for the track voice's chop slice.
    for (const auto polyphonic : { true, false })
    {
        SCOPED_TRACE (polyphonic ? "polyphonic" : "chop slice");
        ScopedTemporaryHome home;
        auto processor = processorWithTrack ([] (int i, int c) { return 0.5f * std::sin (0.01f * (float) (i + 11 * c)); });
        auto& engine = *processor->engine;
        processor->activePage = 0;
        processor->tracks[0].polyphony.isPolyphonic = polyphonic;

        // Saved chops that the loop below keeps editing, so the sweep keeps requesting builds.
        auto saved = processor->tracks[0].savedChops.get();
        saved.count = 12;

        for (int k = 0; k < 12; ++k)
        {
            saved.chops[(size_t) k].startPercent = 8.0 * k;
            saved.chops[(size_t) k].endPercent = 8.0 * k + 6.0;
        }

        processor->tracks[0].savedChops.store (saved);

        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);

        for (int block = 0; block < 600; ++block)
        {
            if (block % 100 == 50)
            {
                saved.chops[(size_t) (block / 100)].pitchSemitoneOffset += 1.0f;
                processor->tracks[0].savedChops.store (saved);
            }

            if (block % 3 == 0)
                EngineParts (engine).voice().messageThreadQueue.drain();   // the storage and build jobs, off the audio thread

            ASSERT_TRUE (processesCleanly (*processor, buffer, midi, block));
        }

        EngineParts (engine).voice().messageThreadQueue.drain();
        EXPECT_GE (EngineParts (engine).voice().primedStates.counters.built.load(), 12 + 5) << "every chop, and every edit rebuilt";
        EXPECT_TRUE (EngineParts (engine).voice().primedStates.counters.settled.load());

        for (const auto& slot : EngineParts (engine).voice().primedStates.slots)
        {
            if (slot.state.load() == PrimedStateSlot::ready)
            {
                EXPECT_EQ (slot.key.kind, polyphonic ? 1 : 0);
            }
        }
    }
}

namespace
{
long minorFaultsOfThisThread()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// Polyphonic presses of twelve saved chops of track 0, each with a speed and a pitch of its own, one
// every 20 blocks on a voice of its own, while the priming sweep copies the page's audio into its
// build requests; the message thread's jobs between blocks. Returns the page faults taken inside
// the blocks after the first ten (which write the per-block buffers once).
long pageFaultsWhilePressing (PluginProcessor& processor)
{
    auto& engine = *processor.engine;
    processor.activePage = 0;
    processor.tracks[0].polyphony.isPolyphonic = true;
    auto saved = processor.tracks[0].savedChops.get();
    saved.count = 12;

    for (int k = 0; k < 12; ++k)
    {
        saved.chops[(size_t) k].startPercent = 8.0 * k;
        saved.chops[(size_t) k].endPercent = 8.0 * k + 6.0;
        saved.chops[(size_t) k].speedSemitoneOffset = (float) (k % 5) - 2.0f;
        saved.chops[(size_t) k].pitchSemitoneOffset = (float) (k % 7) - 3.0f;
    }

    processor.tracks[0].savedChops.store (saved);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    long faults = 0;

    for (int block = 0; block < 300; ++block)
    {
        if (block % 3 == 0)
            EngineParts (engine).voice().messageThreadQueue.drain();

        if (block % 20 == 10)
            EngineParts (engine).trigger().triggers.noteOns.append ({ TriggerCodes::savedChop (0, block / 20), 60, 1.0f, 0 });

        const auto before = minorFaultsOfThisThread();
        processor.processBlock (buffer, midi);
        faults += block >= 10 ? minorFaultsOfThisThread() - before : 0;
    }

    EngineParts (engine).voice().messageThreadQueue.drain();
    return faults;
}
}

// A cold start's first blocks and the sweep's copies write only storage that was written where it
// was reserved: a fresh page's first write is a page fault, a kernel entry on the audio thread.
// A first processor runs the same presses so that the code's own pages are mapped; the second's
// storage is its own (the first one holds its storage meanwhile).
TEST (RealtimeAudit, ColdStartsAndThePrimingSweepTakeNoPageFault)
{
    ScopedTemporaryHome home;
    const auto tone = [] (int i, int c) { return 0.5f * std::sin ((0.01f + 0.002f * (float) c) * (float) i); };
    auto first = processorWithTrack (tone);
    pageFaultsWhilePressing (*first);

    auto processor = processorWithTrack (tone);
    // A page the kernel moved meanwhile (compacting memory) faults once more when it is next met.
    constexpr long kernelSlack = 2;
    EXPECT_LE (pageFaultsWhilePressing (*processor), kernelSlack);
    EXPECT_GE (EngineParts (*processor->engine).voice().primedStates.counters.built.load(), 12) << "the sweep built the page's states";
    EXPECT_GE (processor->voiceDisplay.triggerCounter.load(), 12) << "every press started a voice";
}
