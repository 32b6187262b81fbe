/*
 * Checks the equaliser in two ways, both through a rack prepared by the rig. Responses are
 * measured: eqGainDb plays a sine through a new rack and compares its level after and before.
 * Structure is read from the EqEffect itself, which reports the bands it skips, the length of its
 * chain and the stage at each position. Settings are written before prepare, so a test can inspect
 * the chain or measure without waiting for a ramp.
 */
#include "EffectUnitRig.h"
#include "effects/EqEffect.h"

#include <gtest/gtest.h>

using namespace effect_test;

namespace
{
// Converts an amplitude ratio: 1 gives 0 dB and 0.5 gives about -6.02 dB.
double toDb (double gain) { return 20.0 * std::log10 (gain); }

// Builds a new rig on each call, so no filter state carries over between measurements. Only the
// second half of the sine counts, which leaves three seconds for the filters to settle.
double eqGainDb (const Model::EffectsRack& settings, double frequency, double sampleRate = 48000.0)
{
    EffectUnitRig rig;
    rig.settings = settings;
    // The assignment above replaced the keys the rig's constructor had filled, so they are filled
    // again.
    rig.settings.ShownKeys.fill (true);
    rig.settings.EqEnabled = true;
    rig.prepare (sampleRate, 512, 1);

    // Long enough for whole periods to dominate at the lowest frequencies measured.
    const int length = (int) (6.0 * sampleRate);
    auto buffer = sine (1, length, frequency, sampleRate);
    // Taken before the run, because the rack overwrites the buffer. At 12.5 Hz, the lowest
    // frequency measured here, the three seconds hold 37.5 periods.
    const auto input = rms (buffer, 0, length / 2, length / 2);
    rig.run (buffer, 512);
    return toDb (rms (buffer, 0, length / 2, length / 2) / input);
}
}

// Exact equality is possible because the chain is empty: even filters with unity gain could change
// the last bits by rounding.
TEST (EqEffectTest, TheDefaultEqPassesTheSignalBitForBit)
{
    EffectUnitRig rig;
    rig.settings.EqEnabled = true;
    rig.prepare (48000.0, 256, 2);

    auto buffer = noise (2, 4096, 21);
    const juce::AudioBuffer<float> input (buffer);
    rig.run (buffer, 256);

    EXPECT_EQ (rig.unit<EqEffect> (Model::effectEq).getChainLength(), 0);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i));
}

// Each row shapes one band and leaves the others at their defaults, which the test above shows to
// be neutral, so the measured gain belongs to that band alone.
TEST (EqEffectTest, BandResponses)
{
    struct Row
    {
        const char* name;
        int band, type, slope;
        float frequencyHz, gainDb, q;
        double measuredAt, expectedDb, toleranceDb;
    };

    // A second-order cut has its q as gain at the corner: 20 log10 (0.71) is -2.97 dB, and two
    // such sections give -5.95 dB. 25 Hz lies two octaves below 100 Hz, so 24 dB per octave gives
    // about -48 dB.
    const Row rows[] = {
        { "24 dB/oct low cut: -6 dB at its corner", 0, EqEffect::cut, 1, 100.0f, 0.0f, 0.71f, 100.0, -5.95, 0.1 },
        { "12 dB/oct low cut: -3 dB at its corner", 0, EqEffect::cut, 0, 100.0f, 0.0f, 0.71f, 100.0, -2.97, 0.1 },
        { "24 dB/oct low cut: an octave below the stopband's start", 0, EqEffect::cut, 1, 100.0f, 0.0f, 0.71f, 25.0, -48.2, 0.5 },
        { "24 dB/oct high cut: -6 dB at its corner", 7, EqEffect::cut, 1, 2000.0f, 0.0f, 0.71f, 2000.0, -5.95, 0.1 },
        { "bell: full gain at its centre", 3, EqEffect::bell, 0, 1000.0f, 6.0f, 1.0f, 1000.0, 6.0, 0.05 },
        { "bell on an end band", 7, EqEffect::bell, 0, 1000.0f, -9.0f, 1.0f, 1000.0, -9.0, 0.05 },
        { "low shelf: full gain well below", 0, EqEffect::shelf, 0, 200.0f, 6.0f, 0.71f, 20.0, 6.0, 0.1 },
        { "high shelf: full gain well above", 7, EqEffect::shelf, 0, 1000.0f, -12.0f, 0.71f, 15000.0, -12.0, 0.1 },
        { "an unknown end-band type is a bell", 0, 5, 0, 1000.0f, 6.0f, 1.0f, 1000.0, 6.0, 0.05 },
    };

    for (const auto& row : rows)
    {
        Model::EffectsRack settings;
        // The arrays hold pointers to members, so the band number picks the field to write.
        settings.*Model::EffectsRack::eqBandFreqHz[(std::size_t) row.band] = row.frequencyHz;
        settings.*Model::EffectsRack::eqBandGainDb[(std::size_t) row.band] = row.gainDb;
        settings.*Model::EffectsRack::eqBandQ[(std::size_t) row.band] = row.q;
        // Only the end bands take a type and a slope; for band 3 the row's values for these are
        // not applied.
        if (row.band == 0)
        {
            settings.EqLowBandType = row.type;
            settings.EqLowBandSlope = row.slope;
        }
        else if (row.band == 7)
        {
            settings.EqHighBandType = row.type;
            settings.EqHighBandSlope = row.slope;
        }

        EXPECT_NEAR (eqGainDb (settings, row.measuredAt), row.expectedDb, row.toleranceDb) << row.name;
    }
}

// 12.5 and 25 Hz are three and two octaves below the corner, where the slope has nearly reached
// its final steepness: about -72 dB against -48 dB.
TEST (EqEffectTest, TwoSectionsGiveTwentyFourDecibelsPerOctave)
{
    Model::EffectsRack settings;
    settings.EqBand0FreqHz = 100.0f;
    settings.EqLowBandSlope = 1;

    EXPECT_NEAR (eqGainDb (settings, 12.5) - eqGainDb (settings, 25.0), -24.0, 0.5);
}

TEST (EqEffectTest, NeutralBandsAreLeftOut)
{
    struct Row
    {
        const char* name;
        int band, type;
        float frequencyHz, gainDb;
        bool skipped;
    };

    // Pairs of rows enclose each threshold: a gain between 0.005 and 0.02 dB, a low cut between
    // 20.5 and 20.6 Hz, a high cut between 19,999 and 19,999.5 Hz. A cut is judged by its
    // frequency, not its gain: at 0 dB it still enters the chain.
    const Row rows[] = {
        { "bell at 0.005 dB", 3, EqEffect::bell, 1000.0f, 0.005f, true },
        { "bell at -0.005 dB", 3, EqEffect::bell, 1000.0f, -0.005f, true },
        { "bell at 0.02 dB", 3, EqEffect::bell, 1000.0f, 0.02f, false },
        { "shelf at 0 dB", 0, EqEffect::shelf, 100.0f, 0.0f, true },
        { "low cut at 20.5 Hz", 0, EqEffect::cut, 20.5f, 0.0f, true },
        { "low cut at 20.6 Hz", 0, EqEffect::cut, 20.6f, 0.0f, false },
        { "high cut at 19999.5 Hz", 7, EqEffect::cut, 19999.5f, 0.0f, true },
        { "high cut at 19999 Hz", 7, EqEffect::cut, 19999.0f, 0.0f, false },
    };

    for (const auto& row : rows)
    {
        EffectUnitRig rig;
        rig.settings.EqEnabled = true;
        rig.settings.*Model::EffectsRack::eqBandFreqHz[(std::size_t) row.band] = row.frequencyHz;
        rig.settings.*Model::EffectsRack::eqBandGainDb[(std::size_t) row.band] = row.gainDb;
        if (row.band == 0)
            rig.settings.EqLowBandType = row.type;
        if (row.band == 7)
            rig.settings.EqHighBandType = row.type;
        rig.prepare (48000.0, 256, 2);

        auto& eq = rig.unit<EqEffect> (Model::effectEq);
        EXPECT_EQ (eq.isBandSkipped (row.band), row.skipped) << row.name;
        EXPECT_EQ (eq.getChainLength(), row.skipped ? 0 : 1) << row.name;
    }
}

TEST (EqEffectTest, ChainOrderPutsEachSecondSectionBehindItsBand)
{
    EffectUnitRig rig;
    rig.settings.EqEnabled = true;
    rig.settings.EqBand0FreqHz = 80.0f;
    rig.settings.EqBand7FreqHz = 12000.0f;
    rig.settings.EqLowBandSlope = rig.settings.EqHighBandSlope = 1;
    for (int b = 1; b < 7; ++b)
        rig.settings.*Model::EffectsRack::eqBandGainDb[(std::size_t) b] = 3.0f;
    rig.prepare (48000.0, 256, 2);

    auto& eq = rig.unit<EqEffect> (Model::effectEq);
    // Stages 0 to 7 are the bands themselves, 8 is the second section of band 0 and 9 that of band
    // 7.
    const int expected[] = { 0, 8, 1, 2, 3, 4, 5, 6, 7, 9 };
    ASSERT_EQ (eq.getChainLength(), 10);
    for (int p = 0; p < 10; ++p)
        EXPECT_EQ (eq.getChainStage (p), expected[p]) << p;

    // Back to 12 dB per octave: the second sections leave the chain.
    rig.settings.EqLowBandSlope = rig.settings.EqHighBandSlope = 0;
    rig.apply();
    // One block is processed after the change, so that the chain is read as it stands once audio
    // has run with the new slopes.
    rig.runSilence (2, 256, 256);
    EXPECT_EQ (eq.getChainLength(), 8);
}

// At 32 kHz Nyquist is 16 kHz, below the 20 kHz asked for. A filter designed above Nyquist can
// become unstable and grow without bound.
TEST (EqEffectTest, FrequenciesAreCappedBelowNyquist)
{
    EffectUnitRig rig;
    rig.settings.EqEnabled = true;
    rig.settings.EqBand4FreqHz = 20000.0f;
    rig.settings.EqBand4GainDb = 6.0f;
    rig.prepare (32000.0, 256, 2);

    auto buffer = noise (2, 8192, 2);
    rig.run (buffer, 256);
    EXPECT_TRUE (allFinite (buffer));
    // Catches an output that is growing but has not yet overflowed to a non-finite value.
    EXPECT_LT (peak (buffer, 0, 0, 8192), 10.0);
}
