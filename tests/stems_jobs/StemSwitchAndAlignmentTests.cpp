// A stem switch heard through the processor, and stems in time with their own track, with the
// real stem helper, runtime and band-split model (bass below 172 Hz, other above 2.76 kHz).

#include "StemProcessorTest.h"

#include <cmath>

namespace
{
class StemSwitchTest : public StemProcessorTest
{
protected:
    // The track plays straight through from `percent` of its length, as the transport's play does.
    void playThroughFrom (double percent)
    {
        processor->trackVoiceStatus.skipPlay = true;
        engine().getRequests().post ({ EngineRequest::Kind::seek, 0, 0, false, percent });
        processor->playbackStopped = false;
    }

    // The 8 kHz tone's amplitude in a Hann-windowed stretch of samples.
    static double highToneLevel (const float* samples, int count, double rate)
    {
        const auto w = juce::MathConstants<double>::twoPi * StemTones::highTone / rate;
        double re = 0.0, im = 0.0, windowSum = 0.0;

        for (int i = 0; i < count; ++i)
        {
            const auto window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (i + 0.5) / count);
            re += window * samples[i] * std::cos (w * i);
            im -= window * samples[i] * std::sin (w * i);
            windowSum += window;
        }

        return 2.0 * std::sqrt (re * re + im * im) / windowSum;
    }
};
}

// The full mix and its OTHER stem both carry the 8 kHz tone, and so do the two combinations that
// hold OTHER: through a switch the tone keeps its level (within 0.5 dB over 2 ms windows), at 64
// and at 512 frames a block, and the output takes no step larger than its own anywhere else.
TEST_F (StemSwitchTest, AToneOnBothSidesOfASwitchKeepsItsLevel)
{
    importTones();
    ASSERT_TRUE (separateAndWait (3));   // other
    ASSERT_TRUE (runUntil ([&] { return ! processor->jobs.chopAnalysisRunning.load(); }));

    struct Row { const char* name; int from, to; };
    const Row switches[] = { { "full mix to its stem", 0, 3 }, { "between two combinations that share it", 16 + 1 + 4, 16 + 2 + 4 } };

    for (const int frames : { 64, 512 })
    {
        for (const auto& row : switches)
        {
            SCOPED_TRACE (juce::String (row.name) + ", " + juce::String (frames) + " frames a block");
            processor->prepareToPlay (sessionRate, frames);
            juce::AudioBuffer<float> out (2, frames);
            std::vector<float> left;
            const auto render = [&]
            {
                out.clear();
                processor->processBlock (out, midi);
                left.insert (left.end(), out.getReadPointer (0), out.getReadPointer (0) + frames);
                pumpMessagesFor (1);
            };

            processor->tracks[0].stemMode.stemMode = row.from;
            ASSERT_TRUE (stepUntil (render, [&] { return track (0).stemPlaybackMode == row.from; }));
            left.clear();

            // A third of a second of play, then the switch, then twice as long again.
            playThroughFrom (10.0);

            while ((double) left.size() < 0.3 * sessionRate)
                render();

            processor->tracks[0].stemMode.stemMode = row.to;
            size_t switchedAt = 0;

            for (int guard = 0; switchedAt == 0 && guard < 20000; ++guard)
            {
                render();

                if (track (0).stemPlaybackMode == row.to)
                    switchedAt = left.size() - (size_t) frames;   // the block that switched
            }

            ASSERT_GT (switchedAt, 0u) << "no switch";
            const auto end = switchedAt + (size_t) (0.4 * sessionRate);

            while (left.size() < end)
                render();

            // Levels in 2 ms windows every 1 ms, against the level before the switch, over all the
            // output after it (what the engine hears passes its stretcher and limiter, some 170 ms).
            const auto window = (int) (0.002 * sessionRate), step = window / 2;
            const auto reference = highToneLevel (left.data() + switchedAt - (size_t) (0.02 * sessionRate), (int) (0.015 * sessionRate), sessionRate);
            ASSERT_GT (reference, 0.1) << "the tone plays";
            double worstDb = 0.0;

            for (auto at = switchedAt; at + (size_t) window < left.size(); at += (size_t) step)
                worstDb = std::max (worstDb, std::abs (20.0 * std::log10 (highToneLevel (left.data() + at, window, sessionRate) / reference)));

            EXPECT_LT (worstDb, 0.5);

            // The largest step after the switch is no larger than the tone's own before it.
            float ownStep = 0.0f, switchStep = 0.0f;

            for (size_t i = (size_t) (0.05 * sessionRate); i + 1 < left.size(); ++i)
            {
                auto& largest = i >= switchedAt ? switchStep : ownStep;
                largest = std::max (largest, std::abs (left[i + 1] - left[i]));
            }

            EXPECT_LE (switchStep, ownStep * 1.02f) << "a click at the switch";

            processor->trackVoiceStatus.stopRequest = true;
            render();
        }
    }
}

// A band-limited pulse centred on a known frame of a track comes back in the track's bass stem
// centred on that frame, within a tenth of a sample, whatever rate the session and the file run at:
// the stems go to 44.1 kHz and back and must not lag their own track.
TEST_F (StemSwitchTest, AStemLinesUpWithItsTrackAtEveryRate)
{
    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (juce::String (rate) + " Hz");
        processor = std::make_unique<PluginProcessor>();
        processor->prepareToPlay (rate, blockSize);

        // Two seconds, a Gaussian pulse of 3 ms spread (all of it below the bass band's 172 Hz)
        // centred on frame p, 0.6 s in.
        const auto frames = (int) (2.0 * rate);
        const auto p = (int) std::lround (0.6 * rate);
        const auto spread = 0.003 * rate;
        juce::AudioBuffer<float> audio (2, frames);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                audio.setSample (c, i, (float) (0.8 * std::exp (-0.5 * std::pow ((i - p) / spread, 2.0))));

        importLoop (audio, "Pulse", 0, rate);
        ASSERT_TRUE (separateAndWait (4)) << "status " << stemStatus();

        // The centroid over a window symmetric about p (what the pipeline adds to every stem, its
        // mean, then weighs the same on both sides).
        const auto& bass = track (0).recordedBuffer;
        const auto half = (int) std::lround (5.0 * spread);
        double sum = 0.0, moment = 0.0;

        for (int i = p - half; i <= p + half; ++i)
        {
            sum += bass.getSample (0, i);
            moment += (double) (i - p) * bass.getSample (0, i);
        }

        ASSERT_GT (sum, 0.0);
        EXPECT_NEAR (moment / sum, 0.0, 0.1) << "the bass stem's pulse is off its frame";
    }
}
