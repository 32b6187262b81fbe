/*
 * Checks the noise generator, which adds hiss, crackles and clicks to the input while an activity
 * gate is open. Tests set the three levels, run silence or a steady 0.01 input through a UnitRig,
 * and look at the gate, event counts, voice pools or the difference from the input. Clicks can
 * also be queued directly with triggerClick, before any audio runs, which makes pool behaviour
 * testable without waiting for random events. Gate and fade tests depend on the order of their
 * runs, because the generator carries its state from one buffer to the next.
 */
#include "UnitRig.h"
#include "effects/NoiseEffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace effect_test;

namespace
{
// The reference points into the rig's effect, so it is valid just as long as the rig.
NoiseGenerator& generatorOf (UnitRig& rig) { return rig.as<NoiseEffect>().getGenerator(); }

// Compares the samples from start up to but not including end, and returns 0 for an empty range.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel, int start, int end)
{
    float largest = 0.0f;
    for (int i = start; i < end; ++i)
        largest = std::max (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));
    return largest;
}
}

TEST (NoiseTest, GateOpensHoldsAndCloses)
{
    for (const double sr : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (sr);
        UnitRig rig (Model::effectNoise);
        rig.settings.NoiseWhite = rig.settings.NoiseDust = rig.settings.NoiseStatic = 1.0f;
        rig.prepare (sr, 512, 2);
        auto& generator = generatorOf (rig);

        // At 44.1 kHz these are 220, 5292 and 11025 samples, at 48 kHz 240, 5760 and 12000. The
        // margins of a few samples in the checks below absorb the rounding.
        const int attack = (int) (0.005 * sr), hold = (int) std::lround (0.12 * sr), release = (int) (0.25 * sr);
        EXPECT_EQ (generator.getHoldLength(), hold);

        // Silence: nothing is added, however high the levels.
        auto silence = constant (2, 4096, 0.0f);
        rig.run (silence);
        EXPECT_EQ (silence.getMagnitude (0, silence.getNumSamples()), 0.0f);
        EXPECT_EQ (generator.getActivityGate(), 0.0f);

        // Input at about -40 dBFS: the gate opens within 5 ms and the noise starts at once.
        std::vector<float> gate;
        auto active = constant (2, attack + 100, 0.01f);
        // Feeding one sample at a time records the gate per sample. The view shares memory with
        // the buffer, so the output ends up in active as well.
        for (int i = 0; i < active.getNumSamples(); ++i)
        {
            juce::AudioBuffer<float> one (active.getArrayOfWritePointers(), 2, i, 1);
            rig.run (one);
            gate.push_back (generator.getActivityGate());
        }
        EXPECT_GT (gate[0], 0.0f);
        // The very first active sample already carries noise, because the gate has left zero by
        // then.
        EXPECT_NE (active.getSample (0, 0), 0.01f);
        EXPECT_LT (gate[(std::size_t) attack - 3], 1.0f);
        EXPECT_GE (gate[(std::size_t) attack], 0.999f);

        // Silence again: held for 120 ms, then closed over 250 ms, then untouched again.
        gate.clear();
        auto after = constant (2, hold + release + 2000, 0.0f);
        for (int i = 0; i < after.getNumSamples(); ++i)
        {
            juce::AudioBuffer<float> one (after.getArrayOfWritePointers(), 2, i, 1);
            rig.run (one);
            gate.push_back (generator.getActivityGate());
        }
        // The hold counts from the last active sample, so the gate is still fully open just before
        // it runs out.
        EXPECT_EQ (gate[(std::size_t) hold - 2], 1.0f);
        EXPECT_LT (gate[(std::size_t) hold + 10], 1.0f);
        EXPECT_GT (gate[(std::size_t) (hold + release - 100)], 0.0f);
        EXPECT_EQ (gate[(std::size_t) (hold + release + 2)], 0.0f);
        // The input is zero here, so anything heard is noise let through by the closing gate.
        EXPECT_NE (after.getSample (0, hold + 100), 0.0f);
        EXPECT_EQ (after.getMagnitude (hold + release + 2, 1000), 0.0f);
    }
}

TEST (NoiseTest, ResetReplaysTheSameNoise)
{
    UnitRig rig (Model::effectNoise);
    rig.settings.NoiseWhite = rig.settings.NoiseDust = rig.settings.NoiseStatic = 1.0f;
    rig.prepare (48000.0, 256, 2);
    const auto input = noise (2, 96000, 7, 0.05f);

    auto first = input;
    rig.run (first);
    // Copied by value, so the reset and the second run cannot change the numbers checked below.
    const auto events = generatorOf (rig).getEventCounts();
    rig.unit->reset();
    auto second = input;
    rig.run (second);

    // Without at least one random event, equal output would say nothing about the event generators
    // being restarted.
    EXPECT_GT (events.crackles + events.clicks + events.pops + events.defects, 0);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (first.getSample (c, i), second.getSample (c, i));
}

TEST (NoiseTest, PoolsFoldToMonoAndAlternateOnWiderBuffers)
{
    auto render = [] (int channels)
    {
        UnitRig rig (Model::effectNoise);
        rig.settings.NoiseDust = 1.0f; // no hiss or static: only the click pool sounds
        rig.prepare (48000.0, 256, channels);
        // Both clicks are queued before the first block, so they start at the same point whatever
        // the channel count.
        generatorOf (rig).triggerClick (2, 20.0f);
        generatorOf (rig).triggerClick (1, 20.0f);
        // A quiet constant is needed to open the gate, since silence would mute the clicks too.
        auto buffer = constant (channels, 2048, 0.01f); // the first natural event is far later
        rig.run (buffer);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::add (buffer.getWritePointer (c), -0.01f, 2048); // the noise alone
        return buffer;
    };

    const auto mono = render (1);
    const auto stereo = render (2);
    const auto quad = render (4);

    // Makes sure that something sounded, as silent renders would satisfy the comparisons below.
    EXPECT_GT (stereo.getMagnitude (0, 0, 2048), 1.0e-4f);
    for (int i = 0; i < 2048; ++i)
    {
        // Mono is the sum of both sides times 1 / root 2, which keeps the power of unrelated left
        // and right signals. The small tolerance covers the rounding from removing the constant.
        const float folded = (stereo.getSample (0, i) + stereo.getSample (1, i)) * 0.70710677f;
        ASSERT_NEAR (mono.getSample (0, i), folded, 1.0e-6f) << i;
        ASSERT_EQ (quad.getSample (2, i), quad.getSample (0, i)) << i;
        ASSERT_EQ (quad.getSample (3, i), quad.getSample (1, i)) << i;
    }
}

TEST (NoiseTest, MuteFadesTheNoiseOutWithTheLevels)
{
    UnitRig rig (Model::effectNoise);
    rig.settings.NoiseWhite = 1.0f;
    rig.prepare (48000.0, 256, 2);
    auto warm = constant (2, 4800, 0.01f);
    // 100 ms of input opens the gate fully before the mute.
    rig.run (warm);

    rig.noiseMuted = true;
    const int fade = (int) std::floor (0.03 * 48000.0);
    // The input stays above the gate's threshold, so the noise can vanish through the mute alone
    // and not through the gate. The extra 960 samples are the stretch checked for exact silence.
    const auto input = constant (2, fade + 960, 0.01f);
    auto buffer = input;
    rig.run (buffer);

    // The noise is still there right after muting, which shows a fade and not a cut.
    EXPECT_GT (largestDifference (buffer, input, 0, 0, 64), 1.0e-4f);
    EXPECT_EQ (largestDifference (buffer, input, 0, fade + 1, buffer.getNumSamples()), 0.0f);
    EXPECT_EQ (largestDifference (buffer, input, 1, fade + 1, buffer.getNumSamples()), 0.0f);
}

TEST (NoiseTest, EachLevelDrivesItsOwnSources)
{
    struct Row { const char* name; float white, dust, statik; bool crackles, clicks; double cracklesPerSecondLow, cracklesPerSecondHigh; };
    // Crackles belong to the static level, while clicks, pops and defects belong to dust. The rate
    // bounds are per second, so 60 to 260 means 1200 to 5200 crackles in 20 seconds.
    const Row rows[] {
        { "static alone", 0.0f, 0.0f, 1.0f, true, false, 60.0, 260.0 },
        { "dust alone", 0.0f, 1.0f, 0.0f, false, true, 0.0, 0.0 },
        { "hiss alone", 1.0f, 0.0f, 0.0f, false, false, 0.0, 0.0 },
    };
    constexpr double seconds = 20.0;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        UnitRig rig (Model::effectNoise);
        rig.settings.NoiseWhite = row.white;
        rig.settings.NoiseDust = row.dust;
        rig.settings.NoiseStatic = row.statik;
        rig.prepare (48000.0, 4800, 2);
        const auto& generator = generatorOf (rig);

        int crackleVoicesSeen = 0, clickVoicesSeen = 0;
        auto block = constant (2, 4800, 0.01f);
        // Ten blocks of 4800 samples make one second, so this runs 200 blocks.
        for (int i = 0; i < (int) (seconds * 10); ++i)
        {
            // The last run left noise in the block, so the constant is written again to keep it
            // from building up.
            juce::FloatVectorOperations::fill (block.getWritePointer (0), 0.01f, 4800);
            juce::FloatVectorOperations::fill (block.getWritePointer (1), 0.01f, 4800);
            rig.run (block);
            // The dust voices play the crackles, so despite the name they follow NoiseStatic and
            // must stay idle in the dust row. Voices are sampled once per block, and the event
            // counts cover what happens in between.
            for (const auto& v : generator.getDustVoices())
                crackleVoicesSeen += v.active ? 1 : 0;
            for (const auto& v : generator.getClickVoices())
                clickVoicesSeen += v.active ? 1 : 0;
        }

        const auto& events = generator.getEventCounts();
        if (row.crackles)
        {
            EXPECT_GT (events.crackles, row.cracklesPerSecondLow * seconds);
            EXPECT_LT (events.crackles, row.cracklesPerSecondHigh * seconds);
        }
        else
        {
            EXPECT_EQ (events.crackles, 0);
            EXPECT_EQ (crackleVoicesSeen, 0);
        }

        if (row.clicks)
        {
            EXPECT_GT (events.clicks, 0);
            EXPECT_GT (events.pops, 0);
            EXPECT_GT (events.defects, 0);
            // Eight defects over 20 / 1.8 revolutions give about 88.9, and the 1 allows for a
            // partly finished turn.
            EXPECT_LT (events.defects, 8 * seconds / 1.8 + 1); // at most each defect once per revolution
        }
        else
        {
            EXPECT_EQ (events.clicks + events.pops + events.defects, 0);
            EXPECT_EQ (clickVoicesSeen, 0);
        }
    }
}

TEST (NoiseTest, FullPoolStealsTheQuietestVoice)
{
    UnitRig rig (Model::effectNoise);
    rig.settings.NoiseDust = 1.0f;
    rig.prepare (48000.0, 256, 2);
    auto& generator = generatorOf (rig);

    // Fills the pool with quiet voices. No audio runs between the triggers, so none of them can
    // end and free a slot.
    for (int i = 0; i < NoiseGenerator::numClickVoices; ++i)
        generator.triggerClick (0, -40.0f);
    for (int i = 0; i < 4; ++i)
        generator.triggerClick (0, 40.0f);

    int active = 0, loud = 0;
    for (const auto& voice : generator.getClickVoices())
    {
        active += voice.active ? 1 : 0;
        loud += std::abs (voice.amplitude) > 1.0e-3f ? 1 : 0; // 80 dB above the first sixteen
    }
    EXPECT_EQ (active, NoiseGenerator::numClickVoices);
    // Had a loud voice been stolen for the next loud one, fewer than four would remain.
    EXPECT_EQ (loud, 4); // every new event found a voice
}
