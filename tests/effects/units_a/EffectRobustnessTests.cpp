/*
 * Puts the effects under extreme input and checks that they recover and stay bounded. One test
 * feeds NaN and infinities into each effect, clears it in one of two ways and expects finite
 * output afterwards. The other runs a minute of loud noise through delay and reverb settings and
 * watches the peak and the level. Both take their settings from tables of functions that write
 * into a rig's settings before prepare, and each case gets a fresh rig.
 */
#include "EffectUnitRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace effect_test;

namespace
{
struct EffectCase
{
    const char* name;
    // Used to find the enabled flag of the effect, so it has to name the effect that configure
    // switches on.
    int type;
    std::function<void (Model::EffectsRack&)> configure;
};

// Each effect on at full wet with settings that keep state (resonance, feedback, long tails).
const std::vector<EffectCase>& effectCases()
{
    // The list is built on the first call and kept, so the returned reference stays valid. The
    // four reverb cases share one effect type and differ in ReverbType, since each type keeps its
    // own kind of state. The delay loop of 10 ms is 480 samples, exactly one block, so bad samples
    // from one block would come back in the next.
    static const std::vector<EffectCase> cases {
        { "filter", Model::effectFilter, [] (auto& s) { s.FilterEnabled = true; s.FilterResonance = 8.0f; } },
        { "distortion", Model::effectDistortion, [] (auto& s) { s.DistortionEnabled = true; s.DistortionMix = 1.0f; } },
        { "chorus", Model::effectChorus, [] (auto& s) { s.ChorusEnabled = true; s.ChorusMix = 1.0f; } },
        { "delay", Model::effectDelay, [] (auto& s) { s.DelayEnabled = true; s.DelayMix = 1.0f; s.DelayFeedback = 0.95f; s.DelayTimeMs = 10.0f; } },
        { "hall", Model::effectReverb, [] (auto& s) { s.ReverbEnabled = true; s.ReverbMix = 1.0f; s.ReverbType = 0; } },
        { "spring", Model::effectReverb, [] (auto& s) { s.ReverbEnabled = true; s.ReverbMix = 1.0f; s.ReverbType = 1; s.ReverbSpringCount = 3; } },
        { "plate", Model::effectReverb, [] (auto& s) { s.ReverbEnabled = true; s.ReverbMix = 1.0f; s.ReverbType = 2; } },
        { "shimmer", Model::effectReverb, [] (auto& s) { s.ReverbEnabled = true; s.ReverbMix = 1.0f; s.ReverbType = 3; } },
        { "eq", Model::effectEq, [] (auto& s) { s.EqEnabled = true; s.EqBand0FreqHz = 80.0f; s.EqLowBandSlope = 1; s.EqBand3GainDb = 9.0f; } },
        { "compressor", Model::effectCompressor, [] (auto& s) { s.CompressorEnabled = true; } },
        { "tape", Model::effectTapeSat, [] (auto& s) { s.TapeSatEnabled = true; s.TapeSatMix = 1.0f; } },
    };
    return cases;
}

juce::AudioBuffer<float> poisonedBlock (float poison)
{
    auto buffer = noise (2, 480, 77);
    // The step of 37 is odd, so the bad samples alternate between the channels: 13 in all, 7 on
    // the left and 6 on the right.
    for (int i = 0; i < 480; i += 37)
        buffer.setSample (i % 2, i, poison);
    return buffer;
}
}

// A NaN or an infinity that gets into an effect's state must not stay there: the rack's idle clear
// (after the effect fades out) and its reset both bring the effect back to finite output.
TEST (EffectRobustnessTest, NonFiniteInputIsForgottenByTheIdleClearAndByReset)
{
    const float poisons[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };

    for (const auto& effect : effectCases())
    {
        for (const float poison : poisons)
        {
            // With 11 cases, 3 bad values and 2 ways of clearing there are 66 combinations. Each
            // starts with its own rig, so nothing carries over from an earlier one.
            for (const bool viaReset : { false, true })
            {
                EffectUnitRig rig;
                effect.configure (rig.settings);
                rig.prepare (48000.0, 480, 2);

                auto poisoned = poisonedBlock (poison);
                // The output of this block is not checked, as bad input may well give bad output.
                // What counts is what remains afterwards.
                rig.run (poisoned, 480);

                if (viaReset)
                {
                    rig.rack.reset();
                }
                else
                {
                    *rig.settings.getEnabledFlag (effect.type) = false;
                    // The changed flag has to be applied before the silence is run, or the effect
                    // would not start to fade out.
                    rig.apply();
                    // At 48 kHz, 1440 samples are 30 ms or three blocks, and the fourth block is
                    // the idle one.
                    rig.runSilence (2, 1440 + 480, 480); // ramp out, then the idle block that clears
                    *rig.settings.getEnabledFlag (effect.type) = true;
                    rig.apply();
                }

                // 9600 samples are 200 ms, long enough for the 10 ms delay loop to go round about
                // 20 times, so anything left in it would show.
                auto after = noise (2, 9600, 78);
                rig.run (after, 480);
                EXPECT_TRUE (allFinite (after)) << effect.name << ", poison " << poison << (viaReset ? ", reset" : ", idle clear");
            }
        }
    }
}

// A minute of full-scale noise at the most extreme settings: the output stays finite, bounded and
// does not creep upwards.
TEST (EffectRobustnessTest, DelayAndReverbStayStableUnderAMinuteOfFullScaleNoise)
{
    struct Row
    {
        const char* name;
        std::function<void (Model::EffectsRack&)> configure;
        // The highest absolute sample allowed on either channel. For the delay, feedback of 0.95
        // sums to at most 1 / (1 - 0.95) = 20 times the input.
        double bound;
    };

    const Row rows[] = {
        { "delay, shortest time, most feedback, open loop", [] (auto& s) {
              s.DelayEnabled = true; s.DelayMix = 1.0f; s.DelayTimeMs = 10.0f; s.DelayFeedback = 0.95f;
              s.DelayLowCutHz = 20.0f; s.DelayHighCutHz = 20000.0f; }, 20.0 },
        { "delay, most feedback, narrow loop", [] (auto& s) {
              // Both corners sit at 1500 Hz, so the loop passes only a narrow band around that
              // frequency.
              s.DelayEnabled = true; s.DelayMix = 1.0f; s.DelayTimeMs = 2000.0f; s.DelayFeedback = 0.95f;
              s.DelayLowCutHz = 1500.0f; s.DelayHighCutHz = 1500.0f; }, 20.0 },
        { "hall, largest room, no damping", [] (auto& s) {
              s.ReverbEnabled = true; s.ReverbMix = 1.0f; s.ReverbType = 0; s.ReverbSize = 1.0f; s.ReverbDamping = 0.0f;
              s.ReverbWidth = 1.0f; s.ReverbLowCutHz = 20.0f; s.ReverbHighCutHz = 20000.0f; }, 100.0 },
        { "spring, three springs, full bass and treble", [] (auto& s) {
              s.ReverbEnabled = true; s.ReverbMix = 1.0f; s.ReverbType = 1; s.ReverbSpringCount = 3; s.ReverbSpringBass = 1.0f;
              s.ReverbSpringTreble = 1.0f; s.ReverbLowCutHz = 20.0f; s.ReverbHighCutHz = 20000.0f; }, 100.0 },
        { "plate, longest decay, no damping", [] (auto& s) {
              s.ReverbEnabled = true; s.ReverbMix = 1.0f; s.ReverbType = 2; s.ReverbPlateDecay = 1.0f; s.ReverbPlateDamp = 0.0f;
              s.ReverbLowCutHz = 20.0f; s.ReverbHighCutHz = 20000.0f; }, 100.0 },
        { "shimmer, two octaves up, full amount", [] (auto& s) {
              // The shift is in semitones, so 24 is two octaves up, and -12 in the next row is one
              // octave down.
              s.ReverbEnabled = true; s.ReverbMix = 1.0f; s.ReverbType = 3; s.ReverbShimmerShift = 24; s.ReverbShimmerAmount = 1.0f;
              s.ReverbShimmerDecay = 1.0f; s.ReverbShimmerDamp = 0.0f; s.ReverbLowCutHz = 20.0f; s.ReverbHighCutHz = 20000.0f; }, 100.0 },
        { "shimmer, an octave down, full amount", [] (auto& s) {
              s.ReverbEnabled = true; s.ReverbMix = 1.0f; s.ReverbType = 3; s.ReverbShimmerShift = -12; s.ReverbShimmerAmount = 1.0f;
              s.ReverbShimmerDecay = 1.0f; s.ReverbShimmerDamp = 0.0f; s.ReverbLowCutHz = 20.0f; s.ReverbHighCutHz = 20000.0f; }, 100.0 },
    };

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int tenSeconds = 480000;

    for (const auto& row : rows)
    {
        EffectUnitRig rig;
        row.configure (rig.settings);
        rig.prepare (sampleRate, blockSize, 2);

        // The noise is kept apart from the working buffer because the run overwrites its buffer.
        // Every round then gets the same input, so a rise in level can only come from the effect.
        auto chunk = noise (2, tenSeconds, 99, 1.0f);
        juce::AudioBuffer<float> work (2, tenSeconds);
        double lastRms = 0.0, previousRms = 0.0, highest = 0.0;
        bool finite = true;

        // Six rounds of ten seconds make the minute. The rig is not reset between them, so energy
        // stored in the loops carries on building up.
        for (int round = 0; round < 6; ++round)
        {
            work.makeCopyOf (chunk, true);
            rig.run (work, blockSize);
            // Tracked separately from the peak, because comparisons with NaN are false and a
            // maximum could pass over one.
            finite = finite && allFinite (work);
            highest = std::max ({ highest, peak (work, 0, 0, tenSeconds), peak (work, 1, 0, tenSeconds) });
            // After the loop, these two hold the levels of the fifth and sixth rounds, measured on
            // the left channel.
            previousRms = lastRms;
            lastRms = rms (work, 0, 0, tenSeconds);
        }

        EXPECT_TRUE (finite) << row.name;
        EXPECT_LT (highest, row.bound) << row.name;
        // An effect that had fallen silent would pass the peak limit, so some output is required.
        EXPECT_GT (lastRms, 0.01) << row.name;
        // Up to 5 percent of growth over ten seconds is accepted. A loop that gains energy would
        // keep growing from round to round and go past it.
        EXPECT_LT (lastRms, previousRms * 1.05) << row.name << ": the level creeps up";
    }
}
