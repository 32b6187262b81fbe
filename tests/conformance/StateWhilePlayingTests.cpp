#include "ConformanceSession.h"
#include "import/ImportTestFiles.h"
#include "state/HostStateBlob.h"
#include "support/JuceTestEnvironment.h"
#include "support/EngineParts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

// The host's state calls while audio runs: a host thread saving and restoring while the audio
// thread renders and the message thread edits (also run in the ThreadSanitizer build), a restore
// at an arbitrary block, and a session saved at one rate restored into a host at another.

namespace
{
constexpr int block = 256;

bool isValidBlob (const juce::MemoryBlock& blob)
{
    return HostStateBlob::read (blob.getData(), (int) blob.getSize()).getChildWithName ("InternalState").isValid();
}
}

TEST (StateConformance, AHostThreadSavesAndRestoresWhileAudioRunsAndTheUserEdits)
{
    ConformanceSession session;
    session.prepare (48000.0, block);
    session.loadTrack (48000.0);
    session.setPolyphonic (true);

    juce::MemoryBlock saved;
    session.processor->getStateInformation (saved);

    std::atomic<bool> stop { false };
    std::atomic<bool> hostDone { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };

    std::thread audio ([&]
    {
        while (! stop)
        {
            // A chop every sixteen blocks, released eight blocks later.
            const auto key = 60 + (blocks / 16) % 4;
            const auto start = session.position;
            const ConformanceSession::Score score { { start + 3, key, blocks % 16 == 0 }, { start + 5, key, false } };
            const auto rendered = session.render (blocks % 16 == 0 || blocks % 16 == 8 ? score : ConformanceSession::Score {}, block,
                                                  [] { return block; });
            finite = finite && ConformanceSession::isFinite (rendered);
            ++blocks;
        }
    });

    std::thread host ([&]
    {
        for (int i = 0; i < 30; ++i)
        {
            juce::MemoryBlock blob;
            session.processor->getStateInformation (blob);
            EXPECT_TRUE (isValidBlob (blob)) << "save " << i;
            session.processor->setStateInformation (i % 2 == 0 ? saved.getData() : blob.getData(),
                                                    (int) (i % 2 == 0 ? saved.getSize() : blob.getSize()));
        }

        hostDone = true;
    });

    for (int edit = 0; ! hostDone; ++edit)
    {
        session.processor->presetName.set ("edit " + juce::String (edit));
        session.processor->tracks[0].speed.speedSemitone = (float) (edit % 5);
        session.processor->refreshSerializedInternalState();
        pumpMessagesFor (2);
    }

    // The last restore is applied by a posted message, and the audio thread may not have had its
    // turn yet, on a busy machine: wait for both (10 s guard against a hang), then pump the usual
    // time once more.
    pumpMessagesUntil ([&] { return blocks.load() > 0 && ! session.processor->hostState.copyPending().has_value(); }, 10000);
    pumpMessagesFor (50);
    stop = true;
    audio.join();
    host.join();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_TRUE (finite.load());
    EXPECT_FALSE (session.processor->hostState.copyPending().has_value()) << "every restore was applied";
}

// A restore between any two blocks of a playing session: audio stays finite and the host gets
// back what it set.
TEST (StateConformance, StateSetAtARandomBlockWhilePlaying)
{
    juce::Random random (31);

    for (int attempt = 0; attempt < 4; ++attempt)
    {
        ConformanceSession other;
        other.prepare (48000.0, block);
        other.processor->presetName.set ("restored " + juce::String (attempt));
        other.processor->tracks[2].pitch.pitchSemitone = 3.0f;
        juce::MemoryBlock blob;
        other.processor->getStateInformation (blob);

        ConformanceSession session;
        session.prepare (48000.0, block);
        session.loadTrack (48000.0);
        session.setPolyphonic (true);

        const auto restoreAt = 1 + random.nextInt (60);
        const ConformanceSession::Score score { { 100, 60, true }, { 3000, 61, true }, { 9000, 62, true } };

        for (int b = 0; b < 80; ++b)
        {
            if (b == restoreAt)
                session.processor->setStateInformation (blob.getData(), (int) blob.getSize());

            const auto audio = session.render (score, block, [] { return block; });
            ASSERT_TRUE (ConformanceSession::isFinite (audio)) << "block " << b;
        }

        juce::MemoryBlock back;
        session.processor->getStateInformation (back);
        EXPECT_EQ (session.processor->presetName.get(), "restored " + juce::String (attempt));
        EXPECT_EQ (session.processor->tracks[2].pitch.pitchSemitone.load(), 3.0f);
        EXPECT_TRUE (isValidBlob (back));
    }
}

// A session saved at 48 kHz and restored into a host running at 44.1 kHz: the track's audio is
// imported again at the host's rate and its chops keep their pitch and length.
TEST (StateConformance, ASessionSavedAt48kHzPlaysTheSameIn44kHz)
{
    ImportTestFiles::TemporaryFolder folder;
    const auto file = folder.file ("tone.wav");
    {
        juce::AudioBuffer<float> tone (2, 96000);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < tone.getNumSamples(); ++i)
                tone.setSample (c, i, ConformanceSession::sourceSample (c, i, 48000.0));

        ASSERT_TRUE (ImportTestFiles::writeWav (file, tone, 48000.0, 24));
    }

    const auto importFinished = [&file] (ConformanceSession& s, float rate)
    {
        const auto& track = EngineParts (*s.processor->engine).voice().tracks[0];
        return stepUntil ([&] { s.render ({}, block, [] { return block; }); },
                          [&] { return track.recordedPosition.load() > 0 && track.audioSampleRate == rate
                                    && ! s.processor->jobs.importRunning.load() && EngineParts (*s.processor->engine).jobs().importQueue.waiting.isEmpty()
                                    && s.processor->tracks[0].lastImportPath.get() == file.getFullPathName(); });
    };

    juce::MemoryBlock blob;
    {
        ConformanceSession original;
        original.prepare (48000.0, block);
        ASSERT_TRUE (original.processor->engine->queueHandleFileDialogImport (file.getFullPathName(), 0, false));
        ASSERT_TRUE (importFinished (original, 48000.0f));
        original.setPolyphonic (true);

        auto pool = original.processor->tracks[0].savedChops.get();
        pool.count = 1;
        pool.chops[0] = {};
        pool.chops[0].startPercent = 25.0;
        pool.chops[0].endPercent = 50.0;
        ++pool.revision;
        original.processor->tracks[0].savedChops.store (pool);
        original.processor->getStateInformation (blob);
    }

    ConformanceSession restored;
    restored.prepare (44100.0, block);
    restored.processor->setStateInformation (blob.getData(), (int) blob.getSize());
    ASSERT_TRUE (importFinished (restored, 44100.0f));

    const auto played = restored.render ({ { restored.position + 10, 60, true } }, 44100, [] { return block; });

    EXPECT_NEAR (ConformanceSession::frequency (played, 4410, 17640, 44100.0), 440.0, 2.0);
    EXPECT_NEAR (ConformanceSession::soundingSeconds (played, 44100.0), 0.5, 0.03) << "a quarter of the two-second file";
}
