/*
 * Sends impulses, noise and silence through a fully wet delay and checks when the echoes arrive,
 * how loud they are and what the loop filters do to them. Each test prepares a rig through one
 * helper, runs buffers in place and reads either the samples or the state of the delay unit. Delay
 * times turn into samples at 48 per millisecond, the factor behind the expected positions. A
 * setting changed after prepare reaches the unit through apply, and the glide then advances only
 * as audio is run.
 */
#include "EffectUnitRig.h"
#include "effects/DelayEffect.h"

#include <gtest/gtest.h>

using namespace effect_test;

namespace
{
// A delay heard alone (mix 1, nothing ducking) at 48 kHz.
EffectUnitRig& echoRig (EffectUnitRig& rig, float timeMs, float feedback, float lowCutHz = 20.0f, float highCutHz = 20000.0f,
                        int channels = 2, int blockSize = 480)
{
    // The default corners of 20 Hz and 20 kHz are the ends of the range, where the filters leave
    // the loop. Echoes then come back unfiltered and can be compared with plain numbers.
    rig.settings.DelayEnabled = true;
    rig.settings.DelayMix = 1.0f;
    rig.settings.DelayTimeMs = timeMs;
    rig.settings.DelayFeedback = feedback;
    rig.settings.DelayLowCutHz = lowCutHz;
    rig.settings.DelayHighCutHz = highCutHz;
    rig.prepare (48000.0, blockSize, channels);
    return rig;
}
}

TEST (DelayEffectTest, EchoesOfAnImpulse)
{
    struct Row
    {
        const char* name;
        float timeMs, feedback;
        int echoAt;
        float firstEcho, secondEcho;
    };

    // 250 ms is 12000 samples and 100 ms is 4800. Echo n arrives at n times that position, with
    // the feedback applied n - 1 times, so the first echo has full level whatever the feedback is.
    const Row rows[] = {
        { "250 ms with plain repeats", 250.0f, 0.5f, 12000, 1.0f, 0.5f },
        { "feedback 0 gives one echo", 250.0f, 0.0f, 12000, 1.0f, 0.0f },
        { "strong feedback", 100.0f, 0.95f, 4800, 1.0f, 0.95f },
    };

    for (const auto& row : rows)
    {
        EffectUnitRig rig;
        echoRig (rig, row.timeMs, row.feedback);
        // The buffer ends just before a third echo would arrive, so only two echoes have to be
        // accounted for.
        auto buffer = impulse (2, 3 * row.echoAt);
        rig.run (buffer, 480);

        EXPECT_NEAR (peak (buffer, 0, 0, row.echoAt - 1), 0.0, 1.0e-4) << row.name << ": silent until the first echo";
        EXPECT_NEAR (buffer.getSample (0, row.echoAt), row.firstEcho, 1.0e-3f) << row.name;
        EXPECT_NEAR (buffer.getSample (0, 2 * row.echoAt), row.secondEcho, 1.0e-3f) << row.name;
        // The window leaves out a few samples next to both echoes, so it measures only the gap
        // between them.
        EXPECT_NEAR (peak (buffer, 0, row.echoAt + 2, row.echoAt - 4), 0.0, 1.0e-3) << row.name << ": nothing between echoes";
    }
}

TEST (DelayEffectTest, LoopFiltersDarkenAndThinEveryRepeat)
{
    EffectUnitRig rig;
    echoRig (rig, 250.0f, 0.0f, 150.0f, 8000.0f);
    auto& unit = rig.unit<DelayEffect> (Model::effectDelay);
    auto buffer = impulse (2, 36000);
    rig.run (buffer, 480);

    EXPECT_TRUE (unit.getLowCut().isInPath());
    EXPECT_TRUE (unit.getHighCut().isInPath());
    // One filtered echo: energy around 250 ms, nothing at 500 ms.
    EXPECT_GT (rms (buffer, 0, 12000, 480), 0.001);
    // The filters spread the impulse over several samples, so its first sample comes back below
    // full level.
    EXPECT_LT (buffer.getSample (0, 12000), 1.0f);
    // With feedback 0 nothing may return at sample 24000, and the window starts 10 samples before
    // it.
    EXPECT_NEAR (peak (buffer, 0, 23990, 2000), 0.0, 1.0e-6);
}

TEST (DelayEffectTest, CornersAtTheEndsOfTheRangeTakeTheFiltersOutOfTheLoop)
{
    struct Row
    {
        float lowCutHz, highCutHz;
        bool lowCutInPath, highCutInPath;
    };

    // Each filter is decided by its own corner: the two mixed rows have one filter in the loop and
    // the other out.
    for (const auto& row : { Row { 20.0f, 20000.0f, false, false }, Row { 150.0f, 8000.0f, true, true },
                             Row { 20.0f, 8000.0f, false, true }, Row { 1500.0f, 20000.0f, true, false } })
    {
        EffectUnitRig rig;
        echoRig (rig, 250.0f, 0.5f, row.lowCutHz, row.highCutHz);
        rig.runSilence (2, 480, 480);
        auto& unit = rig.unit<DelayEffect> (Model::effectDelay);
        EXPECT_EQ (unit.getLowCut().isInPath(), row.lowCutInPath) << row.lowCutHz;
        EXPECT_EQ (unit.getHighCut().isInPath(), row.highCutInPath) << row.highCutHz;
    }
}

TEST (DelayEffectTest, StereoSidesStaySeparate)
{
    EffectUnitRig rig;
    echoRig (rig, 250.0f, 0.6f, 150.0f, 8000.0f);

    auto buffer = noise (2, 48000, 9);
    // The right channel gets exact silence, so any sample there that is not exactly 0 has leaked
    // across from the left.
    buffer.clear (1, 0, 48000); // left only
    rig.run (buffer, 480);

    // The left echoes start at sample 12000. Checking them first shows that the delay was
    // sounding, so the silence on the right means something.
    EXPECT_GT (rms (buffer, 0, 12000, 24000), 0.01);
    EXPECT_EQ (peak (buffer, 1, 0, 48000), 0.0);
}

TEST (DelayEffectTest, TimeChangesGlideOverFiftyMilliseconds)
{
    EffectUnitRig rig;
    echoRig (rig, 250.0f, 0.5f);
    auto& unit = rig.unit<DelayEffect> (Model::effectDelay);
    EXPECT_FLOAT_EQ (unit.getCurrentDelayInSamples(), 12000.0f);

    rig.settings.DelayTimeMs = 500.0f;
    rig.apply();

    // 50 ms at 48 kHz: 2,400 samples from 12,000 to 24,000.
    rig.runSilence (2, 1200, 240);
    // Half of the 2400 samples have passed, so a linear glide stands half way, at 18000.
    EXPECT_NEAR (unit.getCurrentDelayInSamples(), 18000.0f, 1.0f);
    rig.runSilence (2, 1200, 240);
    EXPECT_FLOAT_EQ (unit.getCurrentDelayInSamples(), 24000.0f);
}

TEST (DelayEffectTest, TheLongestTimeFitsTheLine)
{
    EffectUnitRig rig;
    echoRig (rig, 2000.0f, 0.0f, 20.0f, 20000.0f, 1, 512);
    auto& unit = rig.unit<DelayEffect> (Model::effectDelay);

    // The line holds the longest delay, 2000 ms or 96000 samples, plus one block of 512.
    EXPECT_EQ (unit.getMaximumDelayInSamples(), 96000 + 512);
    EXPECT_FLOAT_EQ (unit.getCurrentDelayInSamples(), 96000.0f);

    // The buffer runs 512 samples past the echo position, so the echo at 96000 lies inside it.
    auto buffer = impulse (1, 96512);
    rig.run (buffer, 512);
    EXPECT_NEAR (buffer.getSample (0, 96000), 1.0f, 1.0e-3f);
    EXPECT_NEAR (peak (buffer, 0, 0, 95999), 0.0, 1.0e-4);
}

TEST (DelayEffectTest, TimesBelowOneSampleBecomeOneSample)
{
    EffectUnitRig rig;
    echoRig (rig, 0.0f, 0.0f);
    // A setting of 0 ms is raised to one sample, so the delay does not drop to zero length.
    EXPECT_FLOAT_EQ (rig.unit<DelayEffect> (Model::effectDelay).getCurrentDelayInSamples(), 1.0f);
}
