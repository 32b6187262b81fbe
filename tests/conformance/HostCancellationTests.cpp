#include "ConformanceSession.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <thread>

// A host that ends its audio thread with an asynchronous cancel while the plug-in renders (JACK's
// client library does when a client deactivates): the cancel is held off until the block has been
// rendered, the thread then ends, and the process and the plug-in go on. Without that, the unwind
// through the noexcept render ends the process, and this whole suite with it.

namespace
{
struct AudioThreadJob
{
    PluginProcessor* processor = nullptr;
    juce::AudioBuffer<float>* buffer = nullptr;
    juce::MidiBuffer* midi = nullptr;
    std::atomic<long> blocks { 0 };
};

// The host's audio loop. It holds nothing to clean up and calls nothing noexcept of its own, so an
// unwind that starts anywhere in it may pass (as in a host's C code).
void renderUntilCancelled (AudioThreadJob& job)
{
    for (;;)
    {
        job.processor->processBlock (*job.buffer, *job.midi);
        job.blocks.fetch_add (1, std::memory_order_relaxed);
    }
}

void* audioThread (void* job)
{
    pthread_setcanceltype (PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
    renderUntilCancelled (*static_cast<AudioThreadJob*> (job));
    return nullptr;
}

TEST (HostCancellation, AnAsynchronousCancelWhileRenderingEndsOnlyTheAudioThread)
{
    constexpr int blockSize = 256;
    ConformanceSession session;
    session.prepare (48000.0, blockSize);
    session.loadTrack (48000.0);
    session.enableFullRack();
    session.render ({ { 0, 60, true }, { 0, 61, true }, { 0, 62, true }, { 0, 63, true } }, blockSize * 4,
                    [] { return blockSize; });

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int round = 0; round < 40; ++round)
    {
        AudioThreadJob job;
        job.processor = session.processor.get();
        job.buffer = &buffer;
        job.midi = &midi;

        pthread_t thread;
        ASSERT_EQ (pthread_create (&thread, nullptr, audioThread, &job), 0);

        // A few blocks in, at a point that differs from round to round.
        while (job.blocks.load() < 2 + round % 5)
            std::this_thread::yield();

        ASSERT_EQ (pthread_cancel (thread), 0);
        void* result = nullptr;
        ASSERT_EQ (pthread_join (thread, &result), 0) << "round " << round;
    }

    // The plug-in renders on, from another thread, and plays the next note.
    const auto after = session.render ({ { session.position, 60, true } }, blockSize * 8, [] { return blockSize; });
    EXPECT_TRUE (ConformanceSession::isFinite (after));
    EXPECT_GT (ConformanceSession::rms (after), 0.0);
}
}
