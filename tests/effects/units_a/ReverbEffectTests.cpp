/*
 * Checks the reverb through a rack: its characters, their tuning, the input cuts and what happens
 * when the character changes. Most tests start from reverbRig, which makes the reverb fully wet,
 * so that the output contains no dry signal. The tests then compare the audio, or read the state
 * that ReverbEffect and its networks expose. Blocks are 480 samples, 10 ms at 48 kHz, which lets
 * fades and ramps end on block borders.
 */
#include "EffectUnitRig.h"
#include "effects/ReverbEffect.h"

#include <gtest/gtest.h>

using namespace effect_test;

namespace
{
// Other settings must be written before this call, because it ends in prepare, which takes over
// the settings as they stand.
EffectUnitRig& reverbRig (EffectUnitRig& rig, int type, double sampleRate = 48000.0, int channels = 2, int blockSize = 480)
{
    rig.settings.ReverbEnabled = true;
    rig.settings.ReverbMix = 1.0f;
    rig.settings.ReverbType = type;
    rig.prepare (sampleRate, blockSize, channels);
    return rig;
}

// Feeds silence straight into one character, past the rack, and reports whether exact silence
// returns. The call is not a neutral query: it moves that character on by 2,048 samples.
bool silentThrough (ReverbEffect& unit, int character)
{
    juce::AudioBuffer<float> silence (2, 2048);
    silence.clear();
    unit.processReverbMode (character, silence.getArrayOfWritePointers(), 2, 2048);
    return peak (silence, 0, 0, 2048) == 0.0 && peak (silence, 1, 0, 2048) == 0.0;
}
}

// The level is taken from sample 4,800 to 23,999, or 0.1 to 0.5 s after the start, so an output
// with only the impulse and early echoes would not pass.
TEST (ReverbEffectTest, EveryCharacterAnswersAnImpulseWithATail)
{
    for (int type : { 0, 1, 2, 3 })
    {
        EffectUnitRig rig;
        reverbRig (rig, type);
        auto buffer = impulse (2, 48000);
        rig.run (buffer, 480);

        EXPECT_TRUE (allFinite (buffer)) << type;
        EXPECT_GT (rms (buffer, 0, 4800, 19200), 1.0e-4) << type;
        EXPECT_GT (rms (buffer, 1, 4800, 19200), 1.0e-4) << type;
        EXPECT_EQ (rig.unit<ReverbEffect> (Model::effectReverb).getCurrentCharacter(), type);
    }
}

TEST (ReverbEffectTest, AnUnknownTypePlaysTheHall)
{
    juce::AudioBuffer<float> outputs[2];
    int index = 0;
    for (int type : { 0, 5 })
    {
        EffectUnitRig rig;
        reverbRig (rig, type);
        // The same seed for both types, so the outputs can be compared sample by sample.
        outputs[index] = noise (2, 9600, 4);
        rig.run (outputs[index], 480);
        EXPECT_EQ (rig.unit<ReverbEffect> (Model::effectReverb).getCurrentCharacter(), ReverbEffect::hall) << type;
        ++index;
    }

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 9600; ++i)
            ASSERT_EQ (outputs[0].getSample (c, i), outputs[1].getSample (c, i));
}

TEST (ReverbEffectTest, SpringCountSetsTheSpringLevels)
{
    struct Row
    {
        int count;
        float levels[3];
    };

    // n springs play at 1 / sqrt (n) each, which keeps the sum of the squared levels at 1. The
    // count is limited to 1 to 3: 0 acts as one spring and 7 as three.
    const Row rows[] = {
        { 1, { 1.0f, 0.0f, 0.0f } },
        { 2, { 0.70710677f, 0.70710677f, 0.0f } },
        { 3, { 0.57735026f, 0.57735026f, 0.57735026f } },
        { 0, { 1.0f, 0.0f, 0.0f } },
        { 7, { 0.57735026f, 0.57735026f, 0.57735026f } },
    };

    for (const auto& row : rows)
    {
        EffectUnitRig rig;
        rig.settings.ReverbSpringCount = row.count;
        reverbRig (rig, ReverbEffect::spring);
        const auto& springs = rig.unit<ReverbEffect> (Model::effectReverb).getSpringNetwork();
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ (springs.getLevel (k), row.levels[k]) << "count " << row.count << ", spring " << k + 1;
    }
}

TEST (ReverbEffectTest, SpringPlacementAcrossTheStereoField)
{
    struct Row
    {
        int count;
        bool centred;
    };

    for (const auto& row : { Row { 1, true }, Row { 2, false } })
    {
        EffectUnitRig rig;
        rig.settings.ReverbSpringCount = row.count;
        reverbRig (rig, ReverbEffect::spring);
        auto buffer = noise (2, 24000, 8);
        rig.run (buffer, 480);

        const double left = rms (buffer, 0, 0, 24000), right = rms (buffer, 1, 0, 24000);
        if (row.centred)
        {
            // Exact equality is intended: a single centred spring must give both channels the same
            // values, not merely similar ones.
            EXPECT_EQ (left, right) << "one spring sounds equally in both channels";
        }
        else
        {
            EXPECT_GT (left, right) << "spring 2 leans left";
        }
    }
}

// Each gain is below 1, so every loop dies away; the three springs have different gains, falling
// from the first to the third.
TEST (ReverbEffectTest, SpringLoopGainsFollowTheirDecayTimes)
{
    EffectUnitRig rig;
    reverbRig (rig, ReverbEffect::spring);
    const auto& springs = rig.unit<ReverbEffect> (Model::effectReverb).getSpringNetwork();
    EXPECT_NEAR (springs.getLoopGain (0), 0.8679606f, 1.0e-6f);
    EXPECT_NEAR (springs.getLoopGain (1), 0.8528439f, 1.0e-6f);
    EXPECT_NEAR (springs.getLoopGain (2), 0.8424721f, 1.0e-6f);
}

// At 44.1 kHz 2,646 samples are 60 ms and 4,410 are 100 ms; the chunk is 4 samples shorter than
// the offset. The shimmer lengths are set although the plate is selected, so prepare must size
// networks that are not playing.
TEST (ReverbEffectTest, PlateAndShimmerLengthsAtFortyFourPointOneKilohertz)
{
    EffectUnitRig rig;
    reverbRig (rig, ReverbEffect::plate, 44100.0);
    auto& unit = rig.unit<ReverbEffect> (Model::effectReverb);

    EXPECT_EQ (unit.getPlateNetwork().getDelayLength (PlateReverbNetwork::leftFirstDelay), 6598);
    EXPECT_EQ (unit.getShimmerNetwork().getShifterOffset(), 2646);
    EXPECT_EQ (unit.getShimmerNetwork().getShifterSpan(), 4410);
    EXPECT_EQ (unit.getShimmerNetwork().getChunkLength(), 2642);
}

// A mono block must equal the two stereo outputs added and scaled. With 0.4 on the left and 0.2 on
// the right, the plate gives the average, 0.3, and the spring 0.6 x 0.7071 = 0.424.
TEST (ReverbEffectTest, MonoBlocksMixTheCharacterOutputs)
{
    struct Row
    {
        int type;
        float scale;
    };

    for (const auto& row : { Row { ReverbEffect::plate, 0.5f }, Row { ReverbEffect::spring, 0.70710677f } })
    {
        EffectUnitRig stereo, mono;
        reverbRig (stereo, row.type, 48000.0, 2);
        reverbRig (mono, row.type, 48000.0, 1);

        auto left = noise (1, 9600, 12);
        juce::AudioBuffer<float> both (2, 9600);
        // Copied before the runs, because the mono rack later overwrites the source.
        both.copyFrom (0, 0, left, 0, 0, 9600);
        both.copyFrom (1, 0, left, 0, 0, 9600);
        stereo.run (both, 480);
        mono.run (left, 480);

        for (int i = 0; i < 9600; i += 7)
            ASSERT_NEAR (left.getSample (0, i), (both.getSample (0, i) + both.getSample (1, i)) * row.scale, 1.0e-5f)
                << row.type << " at " << i;
    }
}

TEST (ReverbEffectTest, InputCutsAtTheEndsOfTheRangeAreSwitchedOff)
{
    struct Row
    {
        float lowCutHz, highCutHz;
        bool lowCutInPath, highCutInPath;
    };

    // Each cut is judged by itself: in the third row the low cut stays out while the high cut,
    // only 30 Hz below the top, is in the path.
    for (const auto& row : { Row { 20.0f, 20000.0f, false, false }, Row { 300.0f, 8000.0f, true, true },
                             Row { 20.0f, 19970.0f, false, true } })
    {
        EffectUnitRig rig;
        rig.settings.ReverbLowCutHz = row.lowCutHz;
        rig.settings.ReverbHighCutHz = row.highCutHz;
        reverbRig (rig, ReverbEffect::plate);
        rig.runSilence (2, 480, 480);

        auto& unit = rig.unit<ReverbEffect> (Model::effectReverb);
        EXPECT_EQ (unit.getLowCut().isInPath(), row.lowCutInPath) << row.lowCutHz;
        EXPECT_EQ (unit.getHighCut().isInPath(), row.highCutInPath) << row.highCutHz;
    }
}

TEST (ReverbEffectTest, ASwitchWhileSilentIsImmediate)
{
    struct Row
    {
        const char* name;
        bool enabled;
        float mix;
    };

    for (const auto& row : { Row { "switched off", false, 1.0f }, Row { "mix 0", true, 0.0f } })
    {
        EffectUnitRig rig;
        // Set directly rather than through reverbRig, which would force the reverb on and the mix
        // to 1.
        rig.settings.ReverbEnabled = row.enabled;
        rig.settings.ReverbMix = row.mix;
        rig.settings.ReverbType = ReverbEffect::plate;
        rig.prepare (48000.0, 480, 2);

        rig.settings.ReverbType = ReverbEffect::spring;
        rig.apply();
        rig.runSilence (2, 480, 480);

        auto& unit = rig.unit<ReverbEffect> (Model::effectReverb);
        EXPECT_EQ (unit.getCurrentCharacter(), ReverbEffect::spring) << row.name;
        // Previous and current character agree after one block, so the change did not go through
        // the 80 ms fade of the next test.
        EXPECT_EQ (unit.getPreviousCharacter(), ReverbEffect::spring) << row.name;
        EXPECT_FALSE (unit.isCrossfading()) << row.name;
    }
}

TEST (ReverbEffectTest, ASwitchWhileHeardCrossfadesForEightyMillisecondsThenCutsTheOldTail)
{
    EffectUnitRig rig;
    reverbRig (rig, ReverbEffect::plate);
    auto& unit = rig.unit<ReverbEffect> (Model::effectReverb);

    auto sound = noise (2, 9600, 2);
    rig.run (sound, 480);
    // Without a ringing plate the final check would pass even if nothing had been cleared.
    ASSERT_FALSE (silentThrough (unit, ReverbEffect::plate)) << "the plate rings";

    rig.settings.ReverbType = ReverbEffect::spring;
    rig.apply();

    // 80 ms at 48 kHz = 3,840 samples = 8 blocks of 480.
    auto during = noise (2, 3840, 3);
    rig.run (during, 480);
    EXPECT_EQ (unit.getPreviousCharacter(), ReverbEffect::plate);
    // The fade is over after exactly these eight blocks, but the plate is still recorded as the
    // previous character; that ends with the next block.
    EXPECT_FALSE (unit.isCrossfading());

    rig.runSilence (2, 480, 480);
    EXPECT_EQ (unit.getPreviousCharacter(), ReverbEffect::spring);
    // Silence has to be exact, so the plate's delay lines must have been cleared rather than left
    // to decay.
    EXPECT_TRUE (silentThrough (unit, ReverbEffect::plate)) << "the plate's tail is gone";
}

TEST (ReverbEffectTest, ShimmerWithoutShiftKeepsItsPhase)
{
    EffectUnitRig rig;
    rig.settings.ReverbShimmerShift = 0;
    reverbRig (rig, ReverbEffect::shimmer);
    auto buffer = noise (2, 9600, 1);
    rig.run (buffer, 480);

    const auto& shimmer = rig.unit<ReverbEffect> (Model::effectReverb).getShimmerNetwork();
    // With a ratio of exactly 1 the phase must not move at all, so it is compared for equality
    // even after 9,600 samples.
    EXPECT_EQ (shimmer.getRatio(), 1.0f);
    EXPECT_EQ (shimmer.getPhase(), 0.0f);
}

TEST (ReverbEffectTest, SwitchedOnAgainAfterFadingOutStartsFromSilence)
{
    for (int type : { 0, 1, 2, 3 })
    {
        EffectUnitRig rig;
        reverbRig (rig, type);
        auto sound = noise (2, 9600, 5);
        rig.run (sound, 480);

        rig.settings.ReverbEnabled = false;
        rig.apply();
        // 1,440 samples are 30 ms, the ramp out, which fills three blocks; two idle blocks follow,
        // in which the reverb can be cleared.
        rig.runSilence (2, 1440 + 960, 480);

        rig.settings.ReverbEnabled = true;
        rig.apply();
        auto after = constant (2, 9600, 0.0f);
        rig.run (after, 480);

        // A tail kept through the pause would sound again here, as the input is silent.
        EXPECT_EQ (peak (after, 0, 0, 9600), 0.0) << type;
        EXPECT_EQ (peak (after, 1, 0, 9600), 0.0) << type;
    }
}
