/*
 * Runs the rack, and two reverb units on their own, inside RealtimeAudit::measure, which returns
 * counts of allocations, frees and locks. The rack, the source noise, the work buffer and the
 * meter are built before the audited lambda, so the counts come from parameter changes, processing
 * and reset. The order matters: prepare comes first, and the audit itself is checked before its
 * counts are relied on.
 */
#include "effects/CompressorEffect.h"
#include "effects/FilteredReverbUnit.h"
#include "effects/ReverbUnit.h"
#include "EffectUnitRig.h"
#include "support/RealtimeAudit.h"

#include <gtest/gtest.h>

using namespace effect_test;

// Every unit of types 0 to 7 on, with the parameter changes that rebuild coefficients, switch
// reverb characters (with crossfades), glide the delay and move the meter: nothing allocates once
// the rack is prepared.
TEST (EffectUnitAllocationTest, ProcessingAndParameterChangesAllocateNothing)
{
    EffectUnitRig rig;
    auto& s = rig.settings;
    s.FilterEnabled = s.DistortionEnabled = s.ChorusEnabled = s.DelayEnabled = true;
    s.ReverbEnabled = s.EqEnabled = s.CompressorEnabled = s.TapeSatEnabled = true;
    s.tail.TailApplyToDelay = s.tail.TailApplyToReverb = true;
    rig.prepare (48000.0, 512, 2);

    CompressorActivityMeter meter;
    meter.bucketLength = 64;
    // 1 << 20 is 1,048,576, well above the 12 x 4,708 = 56,496 samples per channel that the rounds
    // below process.
    meter.sampleLimit = 1 << 20;
    rig.unit<CompressorEffect> (Model::effectCompressor).setActivityMeter (&meter);

    auto source = noise (2, 4096, 5);
    juce::AudioBuffer<float> work (2, 4096);

    // Without this check, an audit that counted nothing would let the expectation at the end pass.
    ASSERT_GT (RealtimeAudit::measure ([] { juce::AudioBuffer<float> probe (2, 64); }).allocations, 0)
        << "the audit sees allocations";

    const auto counts = RealtimeAudit::measure ([&]
    {
        for (int round = 0; round < 12; ++round)
        {
            s.ReverbType = round % 5;
            s.DelayTimeMs = 100.0f + 50.0f * (float) round;
            s.DelayLowCutHz = round % 2 == 0 ? 20.0f : 300.0f;
            s.FilterMode = round % 3;
            s.DistortionType = round % 2;
            s.EqLowBandSlope = round % 2;
            s.EqBand5GainDb = (float) round;
            s.EqHighBandType = round % 3;
            s.CompressorRatio = 2.0f + (float) round;
            // Runs from -6 to 5 and so crosses 0, the unshifted case, at round 6.
            s.ReverbShimmerShift = round - 6;
            s.ReverbSpringCount = 1 + round % 3;
            // Off in round 7 only, so that both switching off and switching on again are audited.
            s.CompressorEnabled = round != 7;
            s.ChorusMix = round < 6 ? 0.5f : 1.0f;
            rig.apply();
            rig.rack.tailSourceActive = round % 3 == 0;

            // The prepared size, a shorter block, and one eight times as long as prepare was told.
            for (int length : { 512, 100, 4096 })
            {
                // Processing overwrites the buffer in place, so it is refilled each time; true
                // keeps the existing storage.
                work.makeCopyOf (source, true);
                juce::AudioBuffer<float> view (work.getArrayOfWritePointers(), 2, 0, length);
                rig.rack.process (view);
            }
        }

        rig.rack.reset();
    });

    EXPECT_TRUE (counts.isClean()) << counts.allocations << " allocations, " << counts.frees << " frees, "
                                   << counts.locks << " locks";
}

TEST (EffectUnitAllocationTest, EngineReverbUnitsResetWithoutAllocating)
{
    ReverbUnit plain;
    FilteredReverbUnit filtered;
    plain.prepare (512, 2, 48000.0);
    filtered.prepare (512, 2, 48000.0);

    const auto counts = RealtimeAudit::measure ([&]
    {
        plain.reset();
        filtered.reset();
        // A prepare that reallocated for the smaller shape would be counted here.
        plain.prepare (256, 2, 48000.0); // smaller: the wet buffer keeps its storage
    });

    EXPECT_TRUE (counts.isClean());
}
