/*
 * Processes audio through a rack with a whole range of effects switched on and counts the
 * allocations, frees and locks made meanwhile. The rack, the source and the work buffer are set up
 * before the measurement, so the counts cover only copying, processing, parameter changes and
 * resets.
 */
#include "UnitRig.h"
#include "effects/EffectsRackProcessor.h"
#include "support/RealtimeAudit.h"

#include <gtest/gtest.h>

TEST (UnitsBAllocationTest, ProcessingAllocatesNothingAfterPrepare)
{
    for (const int channels : { 1, 2, 3 })
    {
        SCOPED_TRACE (channels);
        EffectsRackProcessor rack;
        Model::EffectsRack settings;
        // Relies on the effect types from phaser to noise being consecutive integers.
        for (int type = Model::effectPhaser; type <= Model::effectNoise; ++type)
        {
            settings.ShownKeys[(std::size_t) type] = true;
            *settings.getEnabledFlag (type) = true;
        }
        settings.FreqShiftHz = 50.0f;
        settings.AirEnhancerMidAmount = settings.AirEnhancerHighAmount = 0.5f;
        settings.BitCrushAmount = 0.5f;
        settings.FormantSemitones = 4.0f;
        settings.NoiseWhite = settings.NoiseDust = settings.NoiseStatic = 1.0f;
        // Prepared for two channels and 512 samples, yet later given one to three channels and
        // 48000 samples in one call, so mismatched sizes are measured too.
        rack.prepare (48000.0, 512, 2);
        rack.setParameters (settings);

        const auto source = effect_test::noise (channels, 48000, 7, 0.3f);
        juce::AudioBuffer<float> work (channels, 48000);

        const auto counts = RealtimeAudit::measure ([&]
        {
            for (int round = 0; round < 4; ++round)
            {
                // The true keeps the existing memory; otherwise the copy itself could allocate and
                // be counted.
                work.makeCopyOf (source, true);
                rack.process (work); // ramps in and out, holds, hops, events and idle clears on the way
                // Changes take effect in the following round: bit crush is at zero in round 2,
                // while formant is at zero and the phaser off in round 3.
                settings.BitCrushAmount = round == 1 ? 0.0f : 0.5f;
                settings.FormantSemitones = round == 2 ? 0.0f : -6.0f;
                settings.PhaserEnabled = round != 2;
                rack.setParameters (settings);
                rack.reset();
            }
        });
        EXPECT_TRUE (counts.isClean()) << counts.allocations << " allocations, " << counts.frees << " frees, "
                                       << counts.locks << " locks";
    }
}
