/*
 * Renders generated sine tracks through renderChop and checks the returned outcome, frame count,
 * channel count, sample rate and level. A case usually starts from chopOf and plainSettings,
 * changes the few fields it is about, and passes both to renderOf. Levels are mostly read over
 * short windows and divided by the RMS of the untouched sine, so 1.0 means unchanged and 0.5 means
 * about 6 dB down. Silence and the first frame of a declick are compared with exactly 0, without a
 * tolerance.
 */
#include "RenderTestKit.h"

#include "export/ChopRender.h"

#include <gtest/gtest.h>

using namespace RenderTestKit;

// The chop render: envelope, volume, loop, declick, clip, mono and tails, each through the render
// at ratio 1 with the gain stage and the limiter off unless a case says otherwise.
namespace
{
    constexpr double renderRate = 44100.0;
    constexpr float amplitude = 0.5f;   // the test sine's left channel
    // A sine's RMS is its peak over the square root of two, here 0.5 / 1.414, about 0.354. It must
    // follow the amplitude of the test sine, or every level share shifts.
    const float sineRms = amplitude / std::sqrt (2.0f);

    // The range starts at 0, so endSample is also the frame count, which lets tests compare it
    // with the rendered length. Both fades are zeroed so that the envelope shows only what a case
    // sets.
    ChopExport::ChopExportJob chopOf (int frames)
    {
        ChopExport::ChopExportJob job;
        job.startSample = 0;
        job.endSample = frames;
        job.sourceSampleRate = (float) renderRate;
        job.chop.envelope.fadeInSeconds = 0.0f;
        job.chop.envelope.fadeOutSeconds = 0.0f;
        return job;
    }

    ChopRenderSettings plainSettings()
    {
        ChopRenderSettings s;
        s.skipGainStage = true;
        s.skipLimiter = true;
        return s;
    }

    // The track is passed by reference, so a missing track cannot be tested through here. Without
    // a log the render gets an empty std::function as its progress callback.
    ChopRenderResult renderOf (const ChopExport::ChopExportJob& job, const juce::AudioBuffer<float>& track,
                               const ChopRenderSettings& settings = plainSettings(), ProgressLog* log = nullptr)
    {
        return renderChop (job, &track, settings, nullptr, log != nullptr ? log->recorder() : std::function<void (int)>());
    }

    // The level at a time, as a share of the untouched sine's.
    float levelAt (const ChopRenderResult& r, double seconds)
    {
        // The window is 441 frames, 10 ms at 44100 Hz: short enough that a ramp hardly moves
        // within it. At 0.5 s the position is frame 22050.
        return rmsAround (r.audio, (int) (seconds * renderRate), 441) / sineRms;
    }
}

TEST (ChopRender, AttackDecayAndReleaseLongerThanTheChopShareItEvenly)
{
    const auto track = ExportTestKit::sine (1, (int) (2 * renderRate));
    auto job = chopOf ((int) (1.5 * renderRate));
    // The three phases ask for 3 s in a chop of 1.5 s, so each has to shrink to half its length.
    job.chop.envelope.attackSeconds = job.chop.envelope.decaySeconds = job.chop.envelope.releaseSeconds = 1.0f;
    job.chop.envelope.sustainLevel = 0.5f;

    const auto r = renderOf (job, track);
    ASSERT_EQ (r.outcome, ChopRenderResult::Outcome::rendered);
    EXPECT_EQ (r.audio.getNumSamples(), job.endSample);

    // Each phase became half a second: up to full level at 0.5 s, down to the sustain at 1 s,
    // released to silence at 1.5 s.
    struct Point { double seconds; float level; };
    // The points alternate between the middle of a phase and its end, which pins straight ramps as
    // well as the turning points. Midway through the decay from 1 to 0.5 the level is 0.75, and
    // midway through the release from 0.5 it is 0.25.
    for (const auto p : { Point { 0.25, 0.5f }, Point { 0.5, 1.0f }, Point { 0.75, 0.75f }, Point { 1.0, 0.5f }, Point { 1.25, 0.25f } })
        EXPECT_NEAR (levelAt (r, p.seconds), p.level, 0.05f) << p.seconds << " s";
}

TEST (ChopRender, VolumeAtMinus100DecibelsIsSilence)
{
    const auto track = ExportTestKit::sine (2, (int) renderRate);
    auto job = chopOf ((int) renderRate);
    job.chop.volumeDb = -100.0f;

    const auto r = renderOf (job, track);
    ASSERT_EQ (r.outcome, ChopRenderResult::Outcome::rendered);
    EXPECT_GT (r.audio.getNumSamples(), 0);
    // As a plain gain, -100 dB would be 0.00001 and leave a tiny signal. The exact zero requires
    // this volume to mute the chop.
    EXPECT_EQ (peakOf (r.audio), 0.0f);

    job.chop.volumeDb = -6.0f;
    EXPECT_NEAR (levelAt (renderOf (job, track), 0.5), 0.5f, 0.03f) << "-6 dB halves the level";
}

TEST (ChopRender, AnAutomatedChopFollowsItsVolumeLaneNotItsStaticVolume)
{
    const auto track = ExportTestKit::sine (2, (int) renderRate);
    auto job = chopOf ((int) renderRate);
    // The static volume would mute the chop, so any use of it brings the measured level to 0 and
    // fails both cases.
    job.chop.volumeDb = -100.0f;
    job.chop.automationOn = true;

    struct Case { float laneDb; float level; const char* name; };
    const Case cases[] = {
        { 0.0f, 1.0f, "a flat 0 dB lane leaves the level" },
        { -6.0f, 0.5f, "a flat -6 dB lane halves it" },
    };

    for (const auto& c : cases)
    {
        // Giving each point in use the same value makes the lane flat wherever its points lie in
        // time. The job is shared by the cases, so each one overwrites the values of the last.
        for (int i = 0; i < job.chop.volumeLane.count; ++i)
            job.chop.volumeLane.points[(size_t) i].value = c.laneDb;

        EXPECT_NEAR (levelAt (renderOf (job, track), 0.5), c.level, 0.03f) << c.name;
    }
}

TEST (ChopRender, ALoopingChopKeepsItsSustainToTheLastFrame)
{
    const auto track = ExportTestKit::sine (1, (int) (2 * renderRate));
    auto job = chopOf ((int) renderRate);
    job.chop.shouldLoop = true;
    job.chop.envelope.attackSeconds = 0.1f;
    job.chop.envelope.decaySeconds = 0.1f;
    job.chop.envelope.releaseSeconds = 1.0f;
    job.chop.envelope.sustainLevel = 0.5f;
    auto settings = plainSettings();
    settings.declickFadeSeconds = 0.015f;

    const auto r = renderOf (job, track, settings);
    ASSERT_EQ (r.outcome, ChopRenderResult::Outcome::rendered);
    ASSERT_EQ (r.audio.getNumSamples(), job.endSample);

    const auto end = r.audio.getNumSamples();
    // 2205 frames are 50 ms. A release running to the chop's end would leave almost nothing here,
    // so a level still at the sustain of 0.5 shows that it was skipped.
    EXPECT_NEAR (rmsAround (r.audio, end - 2205, 2205) / sineRms, 0.5f, 0.05f) << "no release and no declick at the end";
    EXPECT_EQ (r.audio.getSample (0, 0), 0.0f) << "the declick still fades it in";

    // Only the loop flag changes, so the drop in level comes from it alone.
    job.chop.shouldLoop = false;
    const auto oneShot = renderOf (job, track, settings);
    EXPECT_LT (rmsAround (oneShot.audio, end - 2205, 2205) / sineRms, 0.1f) << "a one-shot chop releases";
}

// A looping chop's attack and decay are never squeezed into the chop: longer than it, they are cut
// off at its end with the slope they have.
TEST (ChopRender, ALoopingChopsLongAttackAndDecayAreCutOffNotSqueezed)
{
    const auto track = ExportTestKit::sine (1, (int) (2 * renderRate));

    struct Case { float attack, decay; double seconds; float level; const char* name; };
    // The levels tell cutting off from squeezing. A 2 s attack squeezed into this 1 s chop would
    // be at 0.5 after half a second, where the uncut slope gives 0.5 / 2 = 0.25. In the last row
    // the decay has run 0.4 s of its 2 s, so 1 - 0.4 / 2 = 0.8.
    const Case cases[] = {
        { 2.0f, 0.0f, 0.5, 0.25f, "attack of 2 s: a quarter way up at 0.5 s" },
        { 2.0f, 0.0f, 0.95, 0.475f, "and not yet half way near the end" },
        { 0.5f, 2.0f, 0.25, 0.5f, "the attack fits: half way at 0.25 s" },
        { 0.5f, 2.0f, 0.9, 0.8f, "the decay to 0 over 2 s from 0.5 s: 0.8 at 0.9 s" },
    };

    for (const auto& c : cases)
    {
        auto job = chopOf ((int) renderRate);
        job.chop.shouldLoop = true;
        job.chop.envelope.attackSeconds = c.attack;
        job.chop.envelope.decaySeconds = c.decay;
        // With a decay the sustain is 0, so the level falls the full range at 0.5 per second.
        // Without one it stays at 1, so only the attack shapes the chop.
        job.chop.envelope.sustainLevel = c.decay > 0.0f ? 0.0f : 1.0f;

        const auto r = renderOf (job, track);
        ASSERT_EQ (r.outcome, ChopRenderResult::Outcome::rendered) << c.name;
        EXPECT_NEAR (levelAt (r, c.seconds), c.level, 0.04f) << c.name;
    }
}

TEST (ChopRender, EveryChopRisesFromSilenceOverTheDeclickTime)
{
    const auto track = ExportTestKit::sine (2, (int) renderRate);
    auto settings = plainSettings();
    settings.declickFadeSeconds = 0.01f;

    for (const auto skipLimiter : { true, false })
    {
        settings.skipLimiter = skipLimiter;
        const auto r = renderOf (chopOf ((int) renderRate), track, settings);
        ASSERT_EQ (r.outcome, ChopRenderResult::Outcome::rendered);
        EXPECT_EQ (r.audio.getSample (0, 0), 0.0f) << skipLimiter;
        EXPECT_LT (peakOf (r.audio, 0, 100), 0.1f) << skipLimiter;
        // The declick lasts 441 frames, so frame 1000 is well past it and the sine is back near
        // its peak of 0.5.
        EXPECT_GT (peakOf (r.audio, 1000, 200), 0.4f) << skipLimiter;
    }
}

TEST (ChopRender, ALoudChopIsClippedAndAMonoChopStaysMono)
{
    auto loud = ExportTestKit::sine (1, (int) renderRate);
    // The peak becomes 0.5 x 4 = 2.0, twice full scale, so the 0.99 ceiling must hold even in the
    // cases that skip the limiter.
    loud.applyGain (4.0f);

    struct Case { bool skipLimiter; bool stereoEffect; int channels; };
    for (const auto c : { Case { true, false, 1 }, Case { false, false, 1 }, Case { true, true, 2 } })
    {
        auto job = chopOf ((int) renderRate);

        if (c.stereoEffect)
        {
            // Panning makes the two sides differ, so the mono track has to come out with two
            // channels.
            job.effectsRack.AutoPanEnabled = true;
            job.effectsRack.AutoPanDepth = 1.0f;
        }

        auto settings = plainSettings();
        settings.skipLimiter = c.skipLimiter;
        const auto r = renderOf (job, loud, settings);
        ASSERT_EQ (r.outcome, ChopRenderResult::Outcome::rendered);
        EXPECT_LE (peakOf (r.audio), 0.99f);
        EXPECT_EQ (r.audio.getNumChannels(), c.channels) << "stereo effect: " << c.stereoEffect;
    }
}

TEST (ChopRender, TailsOfASilentChopEndAfterTwoQuietSecondsPlusTheDucking)
{
    const auto track = ExportTestKit::sine (2, (int) renderRate);
    auto job = chopOf ((int) renderRate);
    // A silent chop makes each tail block quiet from the start, so the tail's length depends only
    // on how long the render waits.
    job.chop.volumeDb = -100.0f;
    job.effectsRack.ReverbEnabled = true;
    job.effectsRack.ReverbMix = 0.5f;
    job.effectsRack.tail.TailMode = 1;
    job.effectsRack.tail.TailReleaseMs = 200.0f;
    auto settings = plainSettings();
    settings.includeEffectTails = true;

    struct Case { bool tailFx; int tailFrames; const char* name; };
    // A tail block is 11025 frames, 0.25 s. Eight make the 2 s wait; five releases of 200 ms add 1
    // s, which is four more blocks.
    const Case cases[] = {
        { false, 8 * 11025, "2 s of quiet blocks" },
        { true, 12 * 11025, "2 s plus five releases (1 s) in gate mode" },
    };

    for (const auto& c : cases)
    {
        job.chop.useTailFx = c.tailFx;
        const auto r = renderOf (job, track, settings);
        ASSERT_EQ (r.outcome, ChopRenderResult::Outcome::rendered) << c.name;
        EXPECT_EQ (r.audio.getNumSamples(), job.endSample + c.tailFrames) << c.name;
    }
}

TEST (ChopRender, ProgressRisesToAHundredAndAnEmptyRangeGivesNothing)
{
    const auto track = ExportTestKit::sine (2, (int) renderRate);
    ProgressLog log;
    const auto r = renderOf (chopOf ((int) renderRate), track, plainSettings(), &log);
    ASSERT_EQ (r.outcome, ChopRenderResult::Outcome::rendered);
    EXPECT_EQ (log.values.front(), 10);
    EXPECT_EQ (log.values.back(), 100);
    EXPECT_TRUE (log.neverFalls());

    auto empty = chopOf (0);
    EXPECT_EQ (renderOf (empty, track).outcome, ChopRenderResult::Outcome::nothing);
    // The range is valid here and the track is null, which must give the same outcome as an empty
    // range.
    EXPECT_EQ (renderChop (chopOf (100), nullptr, plainSettings(), nullptr, {}).outcome, ChopRenderResult::Outcome::nothing);
}

TEST (ChopRender, AnotherExportRateConvertsAndTheSameRateDoesNot)
{
    const auto track = ExportTestKit::sine (2, (int) renderRate);
    auto settings = plainSettings();

    struct Case { int target; double rate; int frames; };
    // A target of 0 keeps the chop's own rate, just as naming that rate does. The chop lasts one
    // second, so its frame count equals the rate it is written at: 44100 x 48000 / 44100 = 48000.
    for (const auto c : { Case { 44100, 44100.0, 44100 }, Case { 0, 44100.0, 44100 }, Case { 48000, 48000.0, 48000 } })
    {
        settings.targetSampleRate = c.target;
        const auto r = renderOf (chopOf ((int) renderRate), track, settings);
        ASSERT_EQ (r.outcome, ChopRenderResult::Outcome::rendered);
        EXPECT_EQ (r.sampleRate, c.rate);
        EXPECT_EQ (r.audio.getNumSamples(), c.frames) << c.target;
    }
}
