#include "engine/voice/SharedTrackAudio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Audio number v is v + 1 samples long and holds v everywhere: a torn, changed or freed buffer shows.
juce::AudioBuffer<float> numbered (int v)
{
    juce::AudioBuffer<float> audio (2, v + 1);

    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (audio.getWritePointer (c), (float) v, v + 1);

    return audio;
}

bool holdsNumber (const juce::AudioBuffer<float>& audio)
{
    const auto v = audio.getSample (0, 0);

    if (audio.getNumSamples() != (int) v + 1)
        return false;

    for (int c = 0; c < audio.getNumChannels(); ++c)
        if (juce::FloatVectorOperations::findMinAndMax (audio.getReadPointer (c), audio.getNumSamples()) != juce::Range<float> (v, v))
            return false;

    return true;
}
}

// One thread adopts and publishes new audio for a track, as the audio thread does at every swap,
// while another takes snapshots and sweeps, as the views and the reaper do. Every snapshot holds
// whole, unchanged audio with its own rate, depth and orientation for as long as it is held, and
// nothing is freed under a reader.
TEST (SharedTrackAudioTest, SnapshotsStayWholeWhileAnotherThreadSwaps)
{
    constexpr int swaps = 2000;
    SharedTrackAudio shared;
    std::atomic<bool> done { false };
    std::atomic<int> readerPasses { 0 };

    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> playing;

        for (int v = 1; v <= swaps; ++v)
        {
            // Paced by the reader, whose sweeps make the spares.
            for (const auto passes = readerPasses.load(); readerPasses.load() == passes && ! done.load();)
                std::this_thread::yield();

            auto incoming = numbered (v);
            shared.adopt (incoming);
            std::swap (playing, incoming);   // the old audio would be parked; here it only refers

            std::array<const juce::AudioBuffer<float>*, SharedTrackAudio::numKept> kept {};
            kept[0] = &playing;
            shared.publish (0, playing, playing, kept, v, { (float) v, v, v % 2 == 1 });
        }

        done = true;
    });

    int seen = 0;
    TrackAudioSnapshot older;

    while (! done.load())
    {
        const auto audio = shared.snapshot (0);

        if (audio.hasPlayableAudio())
        {
            ASSERT_TRUE (holdsNumber (*audio.playable));
            ASSERT_EQ ((int) audio.playable->getSample (0, 0), audio.audioGeneration);

            // The audio's facts belong to the same publication as the audio.
            ASSERT_EQ (audio.facts.sampleRate, (float) audio.audioGeneration);
            ASSERT_EQ (audio.facts.bitDepth, audio.audioGeneration);
            ASSERT_EQ (audio.facts.reversed, audio.audioGeneration % 2 == 1);
            ++seen;
        }

        // A hold taken some passes ago is still whole.
        if (older.hasPlayableAudio())
        {
            ASSERT_TRUE (holdsNumber (*older.playable));
        }

        if (seen % 16 == 0)
            older = audio;

        shared.sweep();
        ++readerPasses;
    }

    audioThread.join();
    EXPECT_GT (seen, swaps / 10);

    older = {};
    shared.sweep();
    shared.sweep();
    EXPECT_LE (shared.getNumHeld(), 2) << "retired audio is let go of";
}
