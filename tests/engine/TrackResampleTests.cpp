/*
 * Checks how recorded tracks are brought to a new host rate, first through the static conversion
 * call alone, then through a whole engine. The engine tests install audio, change the rate with
 * `rig.prepare`, and inspect the running track and the queue before a block or message has run.
 * Then `settle()` drives blocks and messages until the work is drained, and the buffers, rates and
 * flags are compared.
 */
#include "audio/ParallelResampler.h"
#include "engine/jobs/ResampleManagerThread.h"
#include "TrackAudioJobTest.h"
#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace track_audio_job;

class TrackResampleTest : public TrackAudioJobTest
{
protected:
    TrackResampleTest() : TrackAudioJobTest (44100.0) {}

    // Blocks and messages until no track converts or waits.
    bool settle()
    {
        juce::AudioBuffer<float> out (2, 256);

        // Each poll renders a block before it looks, because a finished conversion needs both the
        // message thread and the audio thread to move on to the next track.
        return pumpMessagesUntil ([&]
        {
            rig.runBlock (out);
            // All three are needed: between two tracks nothing may be converting while others
            // still wait in the queue.
            return ! status.jobs.resampleRunning.load() && parts().jobs().resampling.resamplingTrack == -1 && parts().jobs().resampling.resampleQueue.isEmpty();
        }, 10000);
    }

    std::vector<int> queued()
    {
        std::vector<int> tracks;

        for (size_t i = 0; i < parts().jobs().resampling.resampleQueue.size(); ++i)
            tracks.push_back (parts().jobs().resampling.resampleQueue[i]);

        return tracks;
    }

};
}

TEST (ResampleManagerThread, ConvertsCopiesReversesAndRefusesCleanly)
{
    // One second at 44.1 kHz, so the expected length at another rate is that rate times 44100 /
    // `from`. From 48 kHz to 44.1 kHz that is 44100 * 44100 / 48000 = 40516.875, which comes out
    // as 40517.
    const auto second = noise (2, 44100, 1);
    const auto never = [] { return false; };

    struct Row
    {
        const char* name;
        double from, to;
        bool reverse;
        bool ok;
        int length;   // of the result; -1: the destination stays untouched
    };

    // The refused rows cover a result length of 44100 * 100000 = 4.41e9 samples, beyond what an
    // int can count, and rates that give no usable ratio.
    const Row rows[] = {
        { "44.1 kHz to 48 kHz", 44100.0, 48000.0, false, true, 48000 },
        { "48 kHz to 44.1 kHz", 48000.0, 44100.0, false, true, 40517 },
        { "equal rates", 44100.0, 44100.0, false, true, 44100 },
        { "equal rates, reversed", 44100.0, 44100.0, true, true, 44100 },
        { "longer than a buffer can hold", 1.0, 100000.0, false, false, -1 },
        { "no rate", 0.0, 48000.0, false, false, -1 },
        { "a rate that is not a number", std::numeric_limits<double>::quiet_NaN(), 48000.0, false, false, -1 },
    };

    for (const auto& row : rows)
    {
        // An odd shape of 7 samples that no row produces, so a refused conversion that resized its
        // destination would show.
        juce::AudioBuffer<float> out (1, 7);
        const ResampleManagerThread::Settings settings { row.from, row.to, row.reverse };
        EXPECT_EQ (ResampleManagerThread::convert (second, out, settings, never), row.ok) << row.name;
        EXPECT_EQ (out.getNumSamples(), row.length < 0 ? 7 : row.length) << row.name;

        if (row.ok && row.from == row.to)
        {
            auto expected = second;

            if (row.reverse)
                expected.reverse (0, expected.getNumSamples());

            EXPECT_TRUE (identical (out, expected)) << row.name << ": an exact copy";
        }
    }

    juce::AudioBuffer<float> out;
    const ResampleManagerThread::Settings settings { 44100.0, 48000.0, false };
    // The rates differ, so there is real work to give up, and the stop callback answers yes from
    // the first time it is asked.
    EXPECT_FALSE (ResampleManagerThread::convert (second, out, settings, [] { return true; })) << "asked to stop";
}

TEST_F (TrackResampleTest, ARateChangeConvertsEveryTrackWithAudioActiveTrackFirst)
{
    const auto atFileRate = noise (2, 44100, 2);
    const auto atNewRate = noise (1, 1000, 3);

    for (auto t : { 0, 2, 5 })
        installAudio (t, atFileRate, 44100.0f);

    // Already at 48 kHz, yet it is queued like the rest and passes through the equal-rates copy.
    installAudio (7, atNewRate, 48000.0f);

    rig.prepare (48000.0, 256);

    // Looked at before any message is pumped, while the queue is still as `prepare` left it.
    EXPECT_EQ (parts().jobs().resampling.resamplingTrack, 0) << "the active track first";
    EXPECT_EQ (queued(), (std::vector<int> { 2, 5, 7 })) << "the others one at a time, in track order";
    EXPECT_TRUE (status.jobs.resampleRunning.load());

    ASSERT_TRUE (settle());

    for (auto t : { 0, 2, 5 })
    {
        EXPECT_EQ (track (t).recordedBuffer.getNumSamples(), 48000) << "track " << t;
        EXPECT_EQ (track (t).audioSampleRate, 48000.0f) << "track " << t;
        EXPECT_FALSE (track (t).needsResample) << "track " << t;
        // Equal generations mean that readers of the shared audio have been handed the converted
        // buffer, not the one before it.
        EXPECT_EQ (parts().voice().sharedAudio.snapshot (t).audioGeneration, track (t).audioGeneration.load()) << "track " << t;
    }

    EXPECT_TRUE (identical (track (7).recordedBuffer, atNewRate)) << "a track already at the rate gets an exact copy";
    EXPECT_EQ (status.trackVoiceStatus.activeTrackLength.load(), 48000);
}

TEST_F (TrackResampleTest, ASecondRateChangeConvertsTheRunningTrackAgain)
{
    const auto audio = noise (2, 44100, 4);
    installAudio (0, audio, 44100.0f);
    installAudio (3, audio, 44100.0f);

    rig.prepare (48000.0, 256);
    ASSERT_EQ (parts().jobs().resampling.resamplingTrack, 0);
    // No block or message runs between the two calls, so the first conversion cannot have been
    // installed yet.
    rig.prepare (96000.0, 256);   // while track 0 still converts for 48 kHz

    EXPECT_EQ (parts().jobs().resampling.resamplingTrack, 0) << "neither restarted";
    EXPECT_EQ (queued(), (std::vector<int> { 3 })) << "nor queued twice";

    ASSERT_TRUE (settle());

    for (auto t : { 0, 3 })
    {
        // 44100 samples at 44.1 kHz make 96000 at 96 kHz. A result kept from the first rate change
        // would have 48000.
        EXPECT_EQ (track (t).recordedBuffer.getNumSamples(), 96000) << "track " << t;
        EXPECT_EQ (track (t).audioSampleRate, 96000.0f) << "track " << t;
        EXPECT_FALSE (track (t).needsResample) << "track " << t;
    }
}

TEST_F (TrackResampleTest, AFailedConversionLeavesTheOtherTracksQueued)
{
    const auto audio = noise (2, 44100, 5);

    // Track 0's audio was never handed to readers, so its worker has nothing to convert and fails.
    track (0).recordedBuffer = audio;
    track (0).recordedPosition = audio.getNumSamples();
    track (0).audioSampleRate = 44100.0f;
    installAudio (2, audio, 44100.0f);
    installAudio (5, audio, 44100.0f);

    rig.prepare (48000.0, 256);
    ASSERT_EQ (parts().jobs().resampling.resamplingTrack, 0);
    ASSERT_TRUE (settle());

    EXPECT_TRUE (identical (track (0).recordedBuffer, audio)) << "the failed track keeps its audio";
    // The rate has to stay with the samples it describes: unconverted audio labelled 48 kHz would
    // play at the wrong pitch.
    EXPECT_EQ (track (0).audioSampleRate, 44100.0f);

    for (auto t : { 2, 5 })
        EXPECT_EQ (track (t).recordedBuffer.getNumSamples(), 48000) << "track " << t;

    EXPECT_FALSE (status.jobs.resampleRunning.load());
}

TEST_F (TrackResampleTest, TheActiveTrackIsNotReversedWhileItConverts)
{
    installAudio (0, noise (1, 4410, 6), 44100.0f);
    rig.prepare (48000.0, 256);
    ASSERT_EQ (parts().jobs().resampling.resamplingTrack, 0);

    // Starts out true, so the check fails as well if the call on the audio thread does not take
    // place.
    bool started = true;
    onAudioThread ([&] { started = parts().handleReverse(); });
    EXPECT_FALSE (started);
    EXPECT_FALSE (status.jobs.reverseRunning.load());

    // Lets the conversion finish before the fixture is torn down.
    ASSERT_TRUE (settle());
}
