/*
 * Renders synthetic sines through renderTrackToFile and judges the result by reading the written
 * WAV back. identityJob supplies a baseline that should change nothing; each rendering test alters
 * the few fields it is about, and render gathers the return value, the audio and the progress
 * reports. Renders within a test share one output path, so each file is read back before the next
 * render starts. The stretch settings, the buffer appending and the automation start value are
 * checked by direct calls, without a render.
 */
#include "RenderTestKit.h"

#include "export/OfflineRenderChain.h"
#include "export/OfflineTrackRender.h"

#include <gtest/gtest.h>

using ExportTestKit::TestFolder;
using namespace RenderTestKit;

// The offline track render: the stretch ratio, an identity render at the input's exact length,
// the limiter's latency, mono widening, the effect tails' end and the progress it reports.
namespace
{
    constexpr double rate = 44100.0;

    struct Render
    {
        bool ok = false;
        juce::AudioBuffer<float> audio;
        ProgressLog progress;
    };

    // The job keeps a pointer to the source, so the buffer must outlive every render made from it.
    // Gain stage and limiter are skipped so that a test sees just what it switches on.
    TrackRenderJob identityJob (const juce::AudioBuffer<float>& source, const TestFolder& folder)
    {
        TrackRenderJob job;
        job.source = &source;
        job.skipGainStage = true;
        job.skipLimiter = true;
        job.bitDepth = 32;
        job.sampleRate = rate;
        job.outputPath = (folder / "Track.wav").getFullPathName();
        job.formatName = "wav";
        job.endSample = source.getNumSamples();
        return job;
    }

    Render render (const TrackRenderJob& job)
    {
        Render r;
        // The recorder holds the address of r.progress, so it must not be called once r has been
        // returned. The null thread means that nothing can ask this render to stop.
        r.ok = renderTrackToFile (job, nullptr, r.progress.recorder());
        // A file that cannot be read gives an empty buffer, so callers check ok before they trust
        // the audio's length.
        r.audio = readAudio (juce::File (job.outputPath));
        return r;
    }

    Model::EffectsRack reverbRack()
    {
        Model::EffectsRack rack;
        rack.ReverbEnabled = true;
        rack.ReverbMix = 0.5f;
        return rack;
    }
}

// The ratio is the original tempo over the target tempo: 100 BPM plus 25 gives 100 / 125 = 0.8.
// Speed is in semitones and moves both values, so 12 gives 120 / 240 = 0.5 and 12 semitones, while
// pitch leaves the ratio alone. In the last case 120 - 500 is raised to 0.01, and 120 / 0.01 =
// 12000.
TEST (OfflineTrackRender, TheStretchFollowsSpeedPitchAndTempo)
{
    struct Case { float original, speed, pitch, offset, ratio, semitones; const char* name; };
    const Case cases[] = {
        { 120.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, "no change: ratio 1" },
        { 120.0f, 12.0f, 0.0f, 0.0f, 0.5f, 12.0f, "an octave up doubles the tempo" },
        { 120.0f, 0.0f, 5.0f, 0.0f, 1.0f, 5.0f, "pitch alone keeps the length" },
        { 100.0f, 0.0f, 0.0f, 25.0f, 0.8f, 0.0f, "+25 BPM on 100" },
        { 120.0f, 0.0f, 0.0f, -500.0f, 12000.0f, 0.0f, "a target below 0.01 BPM is 0.01" },
    };

    for (const auto& c : cases)
    {
        const auto s = StretchSettings::forTempo (c.original, c.speed, c.pitch, c.offset);
        // The tolerance grows with the ratio, because a fixed one could not suit both 0.5 and
        // 12000; for the latter it is 0.12.
        EXPECT_NEAR (s.ratio, c.ratio, c.ratio * 1e-5f) << c.name;
        EXPECT_FLOAT_EQ (s.semitones, c.semitones) << c.name;
    }
}

TEST (OfflineTrackRender, AnIdentityRenderReproducesTheInputAtItsExactLength)
{
    const TestFolder folder;
    const auto source = ExportTestKit::sine (2, (int) (3 * rate));

    // The second pass runs the limiter. Its delay has to be taken out again, or the length or the
    // sample-by-sample comparison below would be off.
    for (const auto skipLimiter : { true, false })
    {
        auto job = identityJob (source, folder);
        job.skipLimiter = skipLimiter;
        const auto r = render (job);
        ASSERT_TRUE (r.ok) << skipLimiter;
        ASSERT_EQ (r.audio.getNumChannels(), 2);
        EXPECT_EQ (r.audio.getNumSamples(), source.getNumSamples()) << "limiter skipped: " << skipLimiter;

        // Away from the two ends the stretcher's overlap leaves the signal within 1 % of its level.
        for (int ch = 0; ch < 2; ++ch)
        {
            double error = 0.0, signal = 0.0;

            // Of 132300 frames, 10000 are left out at each end, so 112300 are compared.
            for (int i = 10000; i < source.getNumSamples() - 10000; ++i)
            {
                const auto d = r.audio.getSample (ch, i) - source.getSample (ch, i);
                error += d * d;
                signal += source.getSample (ch, i) * source.getSample (ch, i);
            }

            // This is the RMS of the difference divided by the RMS of the source, so the bound is
            // relative and does not depend on how loud the sine is.
            EXPECT_LT (std::sqrt (error / signal), 0.01) << "channel " << ch << ", limiter skipped: " << skipLimiter;
        }
    }
}

TEST (OfflineTrackRender, AMonoSourceWidensOnlyWhenAnEffectIsOn)
{
    const TestFolder folder;
    const auto source = ExportTestKit::sine (1, (int) rate);

    struct Case { bool effect; int channels; };

    // Turning the EQ on is enough to widen the output, with no other setting touched.
    for (const auto c : { Case { false, 1 }, Case { true, 2 } })
    {
        auto job = identityJob (source, folder);
        job.effectsRack.EqEnabled = c.effect;
        const auto r = render (job);
        ASSERT_TRUE (r.ok);
        EXPECT_EQ (r.audio.getNumChannels(), c.channels) << "effect on: " << c.effect;
    }
}

TEST (OfflineTrackRender, TailsEndAfterTwoQuietSecondsAndOnlyWhenSomethingRings)
{
    const TestFolder folder;
    const auto source = ExportTestKit::sine (2, (int) rate);
    // A quarter of a second at 44100 Hz is 11025 frames, so eight blocks make the two quiet
    // seconds.
    const auto block = (int) std::lround (0.25 * rate);

    struct Case { bool tails; bool reverb; bool longer; const char* name; };
    const Case cases[] = {
        { true, true, true, "tails asked, a reverb rings: a tail" },
        { false, true, false, "tails not asked: none" },
        { true, false, false, "tails asked but nothing rings: none" },
    };

    for (const auto& c : cases)
    {
        auto job = identityJob (source, folder);
        job.includeEffectTails = c.tails;

        if (c.reverb)
            job.effectsRack = reverbRack();

        const auto r = render (job);
        ASSERT_TRUE (r.ok) << c.name;

        if (! c.longer)
        {
            EXPECT_EQ (r.audio.getNumSamples(), source.getNumSamples()) << c.name;
            continue;
        }

        // The tail is whole quarter-second blocks after the audio; the last eight are quiet and
        // the one before them was not, so the tail ended on the two quiet seconds.
        const auto tailFrames = r.audio.getNumSamples() - source.getNumSamples();
        ASSERT_EQ (tailFrames % block, 0) << c.name;
        const auto blocks = tailFrames / block;
        // More than eight blocks are required because the last check reads block number blocks -
        // 9, which would otherwise lie before the tail.
        ASSERT_GT (blocks, 8) << c.name;
        EXPECT_LE (blocks, 120) << "at most 30 s";

        for (int b = blocks - 8; b < blocks; ++b)
            EXPECT_LT (peakOf (r.audio, source.getNumSamples() + b * block, block), 0.001f) << "quiet block " << b;

        // With 20 blocks, for example, 12 to 19 must be quiet and 11 must reach the threshold. Had
        // 11 been quiet as well, the tail should have ended one block sooner.
        EXPECT_GE (peakOf (r.audio, source.getNumSamples() + (blocks - 9) * block, block), 0.001f) << "the last loud block";
    }
}

TEST (OfflineTrackRender, ProgressRisesFromTenThroughSeventyToAHundred)
{
    const TestFolder folder;
    const auto source = ExportTestKit::sine (2, (int) (22 * rate));   // two input blocks and a bit

    auto job = identityJob (source, folder);
    // Tails and a ringing effect are both needed, since either one alone adds no tail and this
    // test looks for reports made during it.
    job.includeEffectTails = true;
    job.effectsRack = reverbRack();
    const auto r = render (job);

    ASSERT_TRUE (r.ok);
    // This stops the test on a short list, because front and back are undefined on an empty
    // vector.
    ASSERT_GE (r.progress.values.size(), 5u);
    EXPECT_EQ (r.progress.values.front(), 10);
    EXPECT_TRUE (r.progress.contains (70));
    EXPECT_EQ (r.progress.values.back(), 100);
    EXPECT_TRUE (r.progress.neverFalls());
    EXPECT_TRUE (std::any_of (r.progress.values.begin(), r.progress.values.end(), [] (int p) { return p > 70 && p < 100; }))
        << "the tail reports between 70 and 100";
}

// The end is exclusive, so 10000 to 30000 gives 20000 frames. When the end is not past the start,
// the range is ignored and all 44100 frames are rendered.
TEST (OfflineTrackRender, AnEmptyOrInvertedRangeRendersTheWholeBuffer)
{
    const TestFolder folder;
    const auto source = ExportTestKit::sine (2, (int) rate);

    struct Case { int first, end; int frames; const char* name; };
    const Case cases[] = {
        { 0, 0, (int) rate, "empty" },
        { 30000, 1000, (int) rate, "inverted" },
        { 10000, 30000, 20000, "a range" },
    };

    for (const auto& c : cases)
    {
        auto job = identityJob (source, folder);
        job.firstSample = c.first;
        job.endSample = c.end;
        const auto r = render (job);
        ASSERT_TRUE (r.ok) << c.name;
        EXPECT_EQ (r.audio.getNumSamples(), c.frames) << c.name;
    }
}

TEST (OfflineTrackRender, AThreadAskedToExitLeavesNoFile)
{
    const TestFolder folder;
    const auto source = ExportTestKit::sine (2, (int) rate);
    ExportTestKit::OwnerThread thread;
    // The request is made before the render begins, so the job is cancelled from the outset; it
    // must return false, leave the folder empty and never report 100.
    thread.signalThreadShouldExit();

    auto job = identityJob (source, folder);
    ProgressLog progress;
    EXPECT_FALSE (renderTrackToFile (job, &thread, progress.recorder()));
    EXPECT_TRUE (folder.names().isEmpty());
    EXPECT_FALSE (progress.contains (100));
}

// The last argument is the number of frames to skip at the block's start, and written counts the
// valid frames: skipping 40 of 100 gives 60, a whole block makes 160, and skipping all 100 adds
// none. The target starts empty and may end up longer than written.
TEST (OfflineTrackRender, AppendingGrowsTheTargetAndASilentBlockAddsSilence)
{
    juce::AudioBuffer<float> target, block (2, 100);
    block.clear();
    int written = 0;

    appendBufferTail (target, written, 2, block, 40);
    EXPECT_EQ (written, 60);

    for (int i = 0; i < 100; ++i)
        block.setSample (0, i, 1.0f), block.setSample (1, i, -1.0f);

    appendBufferTail (target, written, 2, block, 0);
    appendBufferTail (target, written, 2, block, 100);   // nothing past the block's end
    EXPECT_EQ (written, 160);
    ASSERT_GE (target.getNumSamples(), 160);
    // Frame 59 is the last silent one and frame 60 the first of the second block, so a shift by
    // one would show. The opposite signs reveal swapped channels.
    EXPECT_EQ (target.getSample (0, 59), 0.0f);
    EXPECT_EQ (target.getSample (0, 60), 1.0f);
    EXPECT_EQ (target.getSample (1, 159), -1.0f);

    AutomationLane lane;
    lane.points[0] = { -50.0f, 0.0f, 0.0f };
    lane.points[1] = { 50.0f, 10.0f, 0.0f };
    // Zero lies 50 of the 100 units between the points, so the value is 0 + 10 * 50 / 100 = 5.
    EXPECT_FLOAT_EQ (automationCurveStartValue (lane), 5.0f) << "halfway between the points around 0";
}
