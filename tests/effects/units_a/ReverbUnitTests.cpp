/*
 * Tests ReverbUnit and FilteredReverbUnit without a rack. The units themselves are only prepared
 * and reset; audio goes directly through the reverb and filter objects they expose. To test reset,
 * the tests fill these with NaN or infinity, call it, and then require finite output from ordinary
 * noise.
 */
#include "EffectUnitRig.h"
#include "effects/FilteredReverbUnit.h"
#include "effects/ReverbUnit.h"

#include <gtest/gtest.h>

#include <limits>

using namespace effect_test;

TEST (ReverbUnitTest, PrepareAppliesTheUnitsSettingsAndSizesTheWetBuffer)
{
    ReverbUnit unit;
    // The rate a unit reports until prepare gives it another.
    EXPECT_EQ (unit.getSampleRate(), 44100.0);
    const auto& s = unit.getSettings();
    EXPECT_FLOAT_EQ (s.roomSize, 0.8f);
    EXPECT_FLOAT_EQ (s.damping, 0.4f);
    EXPECT_FLOAT_EQ (s.width, 1.0f);
    EXPECT_FLOAT_EQ (s.wetLevel, 0.3f);
    EXPECT_FLOAT_EQ (s.dryLevel, 0.15f);

    unit.prepare (512, 2, 48000.0);
    EXPECT_EQ (unit.getSampleRate(), 48000.0);
    EXPECT_EQ (unit.getWetBuffer().getNumChannels(), 2);
    EXPECT_EQ (unit.getWetBuffer().getNumSamples(), 512);
    // JUCE's reverb starts with a room size of 0.5, so 0.8 shows that prepare passed on the unit's
    // own settings.
    EXPECT_FLOAT_EQ (unit.getReverb().getParameters().roomSize, 0.8f);
    EXPECT_FLOAT_EQ (unit.getReverb().getParameters().dryLevel, 0.15f);

    // A smaller shape keeps the storage.
    const auto* storage = unit.getWetBuffer().getReadPointer (0);
    unit.prepare (256, 2, 48000.0);
    EXPECT_EQ (unit.getWetBuffer().getNumSamples(), 256);
    EXPECT_EQ (unit.getWetBuffer().getReadPointer (0), storage);
}

TEST (ReverbUnitTest, ResetClearsANonFiniteTail)
{
    ReverbUnit unit;
    unit.prepare (256, 2, 48000.0);

    // A NaN that enters a feedback loop stays there, since every product or sum with it is NaN;
    // only clearing the delay lines removes it.
    auto poisoned = constant (2, 256, std::numeric_limits<float>::quiet_NaN());
    unit.getReverb().processStereo (poisoned.getWritePointer (0), poisoned.getWritePointer (1), 256);
    unit.getWetBuffer().setSample (0, 3, 1.0f);

    unit.reset();
    EXPECT_EQ (unit.getWetBuffer().getMagnitude (0, 256), 0.0f);

    auto clean = noise (2, 4096, 1);
    // 4,096 samples are longer than the reverb's longest delay line at 48 kHz, so a NaN left
    // anywhere in it would reach the output.
    unit.getReverb().processStereo (clean.getWritePointer (0), clean.getWritePointer (1), 4096);
    EXPECT_TRUE (allFinite (clean));
}

TEST (FilteredReverbUnitTest, CoefficientsExistOnceItIsPrepared)
{
    FilteredReverbUnit unit;
    // Coefficients depend on the sample rate, which is first given in prepare.
    EXPECT_FALSE (unit.hasCoefficients());

    unit.prepare (512, 2, 44100.0);
    EXPECT_TRUE (unit.hasCoefficients());
    EXPECT_EQ (unit.getWetBuffer().getNumSamples(), 512);

    // Butterworth corners: -3 dB at each cut frequency.
    const auto& s = unit.getSettings();
    // Computed from the coefficients, with no audio run; 1 / sqrt (2) = 0.7071 is -3 dB.
    const auto highPass = unit.getHighPass().state->getMagnitudeForFrequency (s.lowCutHz, 44100.0);
    const auto lowPass = unit.getLowPass().state->getMagnitudeForFrequency (s.highCutHz, 44100.0);
    EXPECT_NEAR (highPass, 0.70710678, 1.0e-3);
    EXPECT_NEAR (lowPass, 0.70710678, 1.0e-3);
}

TEST (FilteredReverbUnitTest, ResetClearsReverbFiltersAndWetBuffer)
{
    FilteredReverbUnit unit;
    unit.prepare (256, 2, 48000.0);

    auto poisoned = constant (2, 256, std::numeric_limits<float>::infinity());
    unit.getReverb().processStereo (poisoned.getWritePointer (0), poisoned.getWritePointer (1), 256);
    {
        juce::dsp::AudioBlock<float> block (poisoned);
        // The same block goes on through both filters, so their recursive state is spoiled as
        // well.
        unit.getHighPass().process (juce::dsp::ProcessContextReplacing<float> (block));
        unit.getLowPass().process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    unit.reset();
    EXPECT_EQ (unit.getWetBuffer().getMagnitude (0, 256), 0.0f);

    auto clean = noise (2, 256, 2);
    unit.getReverb().processStereo (clean.getWritePointer (0), clean.getWritePointer (1), 256);
    juce::dsp::AudioBlock<float> block (clean);
    // State left over in a recursive filter would affect its output from the first sample on.
    unit.getHighPass().process (juce::dsp::ProcessContextReplacing<float> (block));
    unit.getLowPass().process (juce::dsp::ProcessContextReplacing<float> (block));
    EXPECT_TRUE (allFinite (clean));
}
