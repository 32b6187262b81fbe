/*
 * Measures the heap use of the rack and the limiters by running them inside an audit that counts
 * allocations, frees, locks and bytes held. Probe units fill some of the rack's slots and can ask
 * for scratch, which they reserve during prepare. Running audio must leave the counts clean, a
 * repeated prepare must not allocate, and the first prepare must hold a known number of block-long
 * rows plus a small slack.
 */
#include "effects/EffectsRackProcessor.h"
#include "effects/LookaheadLimiterBank.h"
#include "ProbeEffect.h"
#include "support/RealtimeAudit.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
juce::AudioBuffer<float> noise (int channels, int length)
{
    juce::AudioBuffer<float> buffer (channels, length);
    juce::Random random (42);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, random.nextFloat() - 0.5f);
    return buffer;
}

// Takes every type's real unit out, so that the frame's own storage is what is measured.
void unplugAll (EffectsRackProcessor& rack)
{
    // This empties slots filled by plug too, so it has to run before plug.
    for (int type = 0; type < Model::numEffectTypes; ++type)
        rack.setEffectUnit (type, nullptr);
}

ProbeEffect& plug (EffectsRackProcessor& rack, int type, ProbeEffect::Output output, int scratchChannels = 0)
{
    // The probe gets no log, because push_back on a growing vector would allocate during the
    // measured process calls.
    auto probe = std::make_unique<ProbeEffect> (type, nullptr, output);
    probe->scratchChannels = scratchChannels;
    // Moving the unique_ptr leaves the object in place, so the reference stays good for as long as
    // the rack keeps this unit.
    auto& ref = *probe;
    rack.setEffectUnit (type, std::move (probe));
    return ref;
}
}

TEST (RackAllocationTest, ProcessingAllocatesNothingAfterPrepare)
{
    EffectsRackProcessor rack;
    plug (rack, Model::effectFilter, ProbeEffect::Output::lowPass, 2);
    plug (rack, Model::effectChorus, ProbeEffect::Output::lowPass);
    plug (rack, Model::effectDelay, ProbeEffect::Output::lowPass).ducking = RackEffect::Ducking::asDelay;
    plug (rack, Model::effectReverb, ProbeEffect::Output::lowPass).ducking = RackEffect::Ducking::asReverb;

    Model::EffectsRack settings;
    settings.FilterEnabled = settings.ChorusEnabled = settings.DelayEnabled = settings.ReverbEnabled = true;
    settings.tail.TailDryLevel = 0.3f;
    rack.prepare (44100.0, 512, 2);

    LookaheadLimiterBank limiter (5.0), noLookahead (0.0);
    limiter.prepare (2, 44100.0);
    noLookahead.prepare (2, 44100.0);

    auto source = noise (3, 4096);
    juce::AudioBuffer<float> work (3, 4096);

    // The audit does see the framework's buffers.
    ASSERT_GT (RealtimeAudit::measure ([] { juce::AudioBuffer<float> probeBuffer (2, 64); }).allocations, 0);

    const auto counts = RealtimeAudit::measure ([&]
    {
        for (int round = 0; round < 8; ++round)
        {
            // The rounds pair both tail modes with an active and an inactive source, and turn the
            // reverb off for round 5 alone, so it stops and starts again under measurement.
            settings.tail.TailMode = round % 2;
            settings.ChorusMix = round < 4 ? 0.5f : 1.0f;
            settings.ReverbEnabled = round != 5;
            rack.setParameters (settings);
            rack.tailSourceActive = round % 3 != 0;

            // Host-sized, odd-sized and longer-than-prepared buffers, with a channel the rack ignores.
            for (int length : { 512, 100, 4096 })
            {
                // Passing true lets the copy reuse the existing memory, as it runs inside the
                // measurement.
                work.makeCopyOf (source, true);
                juce::AudioBuffer<float> view (work.getArrayOfWritePointers(), 3, 0, length);
                rack.process (view);
                limiter.processInPlace (view);
                noLookahead.processInPlace (view);
            }

            juce::AudioBuffer<float> silent (work.getArrayOfWritePointers(), 2, 0, 512);
            silent.clear();
            rack.process (silent);
            (void) rack.hasActiveEffects();
        }

        rack.reset();
        resetLookaheadLimiters (limiter.begin(), limiter.end());
    });

    EXPECT_TRUE (counts.isClean()) << counts.allocations << " allocations, " << counts.frees << " frees, "
                                   << counts.locks << " locks";
}

TEST (RackAllocationTest, PreparingAgainForTheSameShapeKeepsTheStorage)
{
    EffectsRackProcessor rack;
    unplugAll (rack);
    plug (rack, Model::effectFilter, ProbeEffect::Output::lowPass, 2);
    rack.prepare (48000.0, 1024, 2);

    const auto counts = RealtimeAudit::measure ([&]
    {
        // The storage was paid for before the measurement. Only the rate changes here, so nothing
        // sized by block and channels needs to grow.
        rack.prepare (48000.0, 1024, 2);
        rack.prepare (44100.0, 1024, 2);
    });

    EXPECT_EQ (counts.allocations, 0);
}

// An offline render prepares its rack for the whole render. The rack's block-sized storage is the
// dry copy, the two duck gain rows and one workspace shared by every effect, however many effects
// ask for scratch.
TEST (RackAllocationTest, ALongBlockCostsTheFrameOnceNotOncePerEffect)
{
    constexpr int renderBlock = 449192;
    constexpr long long blockBytes = (long long) renderBlock * (long long) sizeof (float);

    struct Row
    {
        const char* name;
        int effectsWithScratch;
        long long expectedBlockRows; // rows of renderBlock floats
    };

    // Two dry channels and two duck rows make 4, and the shared stereo workspace adds 2. With
    // separate scratch, five effects would need 4 + 10 = 14.
    const Row rows[] = {
        { "no effect asks for scratch", 0, 2 + 2 },
        { "one effect asks for stereo scratch", 1, 2 + 2 + 2 },
        { "five effects ask for stereo scratch", 5, 2 + 2 + 2 },
    };

    for (const auto& row : rows)
    {
        EffectsRackProcessor rack;
        unplugAll (rack);

        // Each probe reserves 65536 ints when built, which is more than the slack below, so the
        // probes are made before the measurement.
        for (int e = 0; e < row.effectsWithScratch; ++e)
            plug (rack, e, ProbeEffect::Output::lowPass, 2);

        const auto held = RealtimeAudit::measure ([&] { rack.prepare (44100.0, renderBlock, 2); }).bytesHeld;

        const auto expected = row.expectedBlockRows * blockBytes;
        EXPECT_GE (held, expected) << row.name;
        // The slack covers small storage such as the probes' filter state. One row is 1,796,768
        // bytes, so an extra one cannot hide in it.
        EXPECT_LE (held, expected + 64 * 1024) << row.name;
        std::printf ("[ rack memory ] %s: %.2f MB for a %d-sample stereo block\n", row.name, (double) held / (1024.0 * 1024.0), renderBlock);
    }
}
