/*
 * Feeds every effect in the table a block holding NaN and both infinities, then checks that later
 * output is finite again. Each row builds one rack, warms it up and takes it through three
 * recoveries in turn: running on, switching off and on, and resetting. The rack is shared by the
 * three, so each recovery starts from whatever state the one before it left. A row supplies the
 * effect's type and the settings that differ from the defaults.
 */
#include "UnitRig.h"
#include "effects/EffectsRackProcessor.h"

#include <gtest/gtest.h>

#include <limits>

using namespace effect_test;

namespace
{
struct Row
{
    const char* name;
    int type;
    void (*configure) (Model::EffectsRack&);
};

// Needs two channels and at least 31 samples, since index 30 is written. Both channels are hit, so
// state kept per channel is tested on each side.
void poison (juce::AudioBuffer<float>& buffer)
{
    buffer.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 20, std::numeric_limits<float>::infinity());
    buffer.setSample (0, 30, -std::numeric_limits<float>::infinity());
}

// The pieces match the 256 samples given to prepare, the last one being shorter: 4800 samples make
// 18 full blocks and one of 192. Each view points into the buffer's own memory, so the output
// replaces the input in place.
void run (EffectsRackProcessor& rack, juce::AudioBuffer<float>& buffer)
{
    for (int start = 0; start < buffer.getNumSamples(); start += 256)
    {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, start, std::min (256, buffer.getNumSamples() - start));
        rack.process (view);
    }
}

const Row rows[] {
    { "phaser", Model::effectPhaser, [] (Model::EffectsRack& s) { s.PhaserDepth = 1.0f; s.PhaserFeedback = 0.9f; } },
    { "flanger", Model::effectFlanger, [] (Model::EffectsRack& s) { s.FlangerFeedback = 0.9f; } },
    { "freqshift", Model::effectFreqShift, [] (Model::EffectsRack& s) { s.FreqShiftHz = 100.0f; } },
    { "tremolo", Model::effectTremolo, [] (Model::EffectsRack&) {} },
    { "autopan", Model::effectAutoPan, [] (Model::EffectsRack&) {} },
    { "lofi", Model::effectLoFi, [] (Model::EffectsRack& s) { s.LoFiRateHz = 700.0f; } },
    { "air", Model::effectAir, [] (Model::EffectsRack& s) { s.AirEnhancerMidAmount = s.AirEnhancerHighAmount = 1.0f; } },
    { "bitcrush", Model::effectBitCrush, [] (Model::EffectsRack& s) { s.BitCrushAmount = 0.6f; } },
    { "formant", Model::effectFormant, [] (Model::EffectsRack& s) { s.FormantSemitones = 7.0f; } },
    { "noise", Model::effectNoise, [] (Model::EffectsRack& s) { s.NoiseWhite = s.NoiseDust = s.NoiseStatic = 1.0f; } },
};
}

// A NaN or infinity in the input spoils that block's output, never the effect: it is finite again
// by itself once the input is, after the idle clear once switched off and on, and after a reset.
TEST (NonFiniteInputTest, NoEffectKeepsANonFiniteState)
{
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        EffectsRackProcessor rack;
        Model::EffectsRack settings;
        settings.ShownKeys[(std::size_t) row.type] = true;
        *settings.getEnabledFlag (row.type) = true;
        row.configure (settings);
        rack.prepare (48000.0, 256, 2);
        rack.setParameters (settings);

        auto warm = noise (2, 4800, 7, 0.3f);
        run (rack, warm);
        // If the output were already spoiled here, the later checks would say nothing about
        // recovery. A failed ASSERT leaves the whole test, so the remaining rows are not run
        // either.
        ASSERT_TRUE (allFinite (warm));

        // By itself, with the effect left running.
        auto poisoned = noise (2, 256, 1, 0.3f);
        poison (poisoned);
        rack.process (poisoned);
        auto recovering = noise (2, 9600, 2, 0.3f);
        run (rack, recovering);
        EXPECT_TRUE (allFinite (recovering, 4800));
        // An effect that fell silent for good would still pass the finite check, so the last 4800
        // samples must also contain sound.
        EXPECT_GT (recovering.getMagnitude (4800, 4800), 0.0f);

        // Through the idle clear: poisoned, switched off, faded out, switched on again.
        poisoned = noise (2, 256, 3, 0.3f);
        poison (poisoned);
        rack.process (poisoned);
        *settings.getEnabledFlag (row.type) = false;
        // The rack sees a change to settings through this call. The 4800 samples that follow, 100
        // ms at 48 kHz, give the fade and the idle clear time to happen before the effect returns.
        rack.setParameters (settings);
        auto fading = noise (2, 4800, 4, 0.3f);
        run (rack, fading);
        *settings.getEnabledFlag (row.type) = true;
        rack.setParameters (settings);
        auto restarted = noise (2, 4800, 5, 0.3f);
        run (rack, restarted);
        EXPECT_TRUE (allFinite (restarted));

        // Through the rack's reset: the very next block is finite.
        poisoned = noise (2, 256, 6, 0.3f);
        poison (poisoned);
        rack.process (poisoned);
        // No block runs between the poisoned one and the reset, so the reset alone has to remove
        // the bad state.
        rack.reset();
        auto afterReset = noise (2, 256, 7, 0.3f);
        rack.process (afterReset);
        EXPECT_TRUE (allFinite (afterReset));
    }
}
