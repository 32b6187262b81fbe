/*
 * Checks the formant shifter at two levels. The lattice filters and levinsonDurbin are called
 * directly with small arrays, while the effect itself runs inside a UnitRig. Those tests write the
 * settings, call prepare, pass buffers through run, which overwrites them in place, and then read
 * the shifter's getters or the processed samples. Several tests run one rig repeatedly, so the
 * filter, guard and fade state left by one buffer is the starting point for the next and the order
 * of the runs matters.
 */
#include "UnitRig.h"
#include "effects/FormantShifterEffect.h"
#include "effects/LevinsonDurbin.h"
#include "effects/LpcLattice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace effect_test;

namespace
{
// A voiced, vowel-like test signal: a 100 Hz pulse train through a resonance at `formantHz`.
juce::AudioBuffer<float> vowel (int channels, int length, double sampleRate, double formantHz, float level)
{
    juce::AudioBuffer<float> buffer (channels, length);
    // The pole radius must stay below 1 or the resonator would ring forever. At 0.995 a pulse
    // falls to about 37 % after 200 samples, so it is still audible when the next one arrives.
    const double radius = 0.995, theta = juce::MathConstants<double>::twoPi * formantHz / sampleRate;
    const double a1 = 2.0 * radius * std::cos (theta), a2 = -radius * radius;
    double y1 = 0.0, y2 = 0.0;
    // Samples between pulses: 480 at 48 kHz, 441 at 44.1 kHz.
    const int period = (int) std::lround (sampleRate / 100.0);
    for (int i = 0; i < length; ++i)
    {
        const double y = (i % period == 0 ? 1.0 : 0.0) + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, (float) (y * level * 0.05));
    }
    return buffer;
}
}

TEST (FormantTest, ParameterSetsPerRate)
{
    struct Row { double sampleRate; int order, frame, hop, fft; };
    // The frame is 12 ms long, so 0.012 * 44100 = 529.2 gives 529. At 192 kHz the same rule would
    // give 2304, but the frame stops at the FFT size of 2048.
    const Row rows[] { { 44100.0, 30, 529, 232, 1024 }, { 48000.0, 32, 576, 256, 1024 }, { 96000.0, 40, 1152, 512, 1024 },
                       { 192000.0, 40, 2048, 1016, 2048 }, { 8000.0, 12, 96, 40, 1024 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.sampleRate);
        UnitRig rig (Model::effectFormant);
        rig.prepare (row.sampleRate, 256, 2);
        const auto& shifter = rig.as<FormantShifterEffect>().getShifter();
        EXPECT_EQ (shifter.getOrder(), row.order);
        EXPECT_EQ (shifter.getFrameLength(), row.frame);
        EXPECT_EQ (shifter.getHop(), row.hop);
        EXPECT_EQ (shifter.getFftSize(), row.fft);
    }
}

TEST (FormantTest, LatticesAreExactInverses)
{
    std::mt19937 engine (3);
    // Reflection coefficients below 1 in magnitude keep the synthesis lattice stable, so rounding
    // errors die away instead of growing over the 2000 samples.
    std::uniform_real_distribution<float> coefficient (-0.5f, 0.5f), sample (-1.0f, 1.0f);
    for (const int order : { 1, 12, 32, 40 })
    {
        SCOPED_TRACE (order);
        // Analysis and synthesis need separate delay states, s and t, both starting at zero.
        // Sharing one or starting them unequal would break the inversion.
        std::vector<float> k ((std::size_t) order), s ((std::size_t) order, 0.0f), t ((std::size_t) order, 0.0f);
        for (auto& v : k)
            v = coefficient (engine);

        for (int i = 0; i < 2000; ++i)
        {
            const float x = sample (engine);
            const float y = LpcLattice::synthesise (k.data(), t.data(), order, LpcLattice::analyse (k.data(), s.data(), order, x));
            // The caller must store the output in t[0] after each call, because synthesise reads
            // it as the previous sample on the next one.
            t[0] = y;
            ASSERT_NEAR (y, x, 2.0e-5f) << "sample " << i; // single-precision rounding only
        }
    }
}

TEST (FormantTest, LevinsonDurbinCases)
{
    struct Row { const char* name; std::vector<float> r; std::vector<float> k; float error; };
    // For r[n] = 0.8^n the first reflection explains everything: k = -0.8, the rest are 0 and the
    // error is 1 - 0.64 = 0.36. Equal lags would give k = -1 and an error of 0, so the last row
    // expects the limit of 0.995, which leaves 0.009975.
    const Row rows[] {
        { "first-order process", { 1.0f, 0.8f, 0.64f, 0.512f }, { -0.8f, 0.0f, 0.0f }, 0.36f },
        { "silence", { 0.0f, 0.0f, 0.0f }, { 0.0f, 0.0f }, 1.0e-12f },
        { "limited reflection", { 1.0f, 1.0f }, { -0.995f }, 1.0f - 0.995f * 0.995f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // The order comes from the expected k values, and r must hold one more lag than that.
        const int order = (int) row.k.size();
        std::vector<float> a ((std::size_t) order + 1), k ((std::size_t) order);
        const float error = levinsonDurbin (row.r.data(), order, a.data(), k.data());
        EXPECT_NEAR (error, row.error, 1.0e-5f);
        EXPECT_EQ (a[0], 1.0f);
        for (int i = 0; i < order; ++i)
            EXPECT_NEAR (k[(std::size_t) i], row.k[(std::size_t) i], 1.0e-5f) << i;
    }
}

TEST (FormantTest, GuardsScaleTheShift)
{
    struct Row { const char* name; juce::AudioBuffer<float> input; float lowest; float highest; };
    // Not const, because run writes its output back into each row's input. The first row peaks at
    // 1.0e-4, which is -80 dBFS and so 10 dB under the level guard.
    Row rows[] {
        { "below -70 dBFS", sine (2, 48000, 200.0, 48000.0, 1.0e-4f), 0.0f, 0.0f },
        { "loud and voiced", sine (2, 48000, 200.0, 48000.0, 0.3f), 0.95f, 1.0f },
        { "loud noise", noise (2, 48000, 7, 0.5f), 0.0f, 0.15f },
    };

    for (auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        UnitRig rig (Model::effectFormant);
        rig.settings.FormantSemitones = 8.0f;
        rig.prepare (48000.0, 256, 2);
        rig.run (row.input);

        const auto& shifter = rig.as<FormantShifterEffect>().getShifter();
        EXPECT_GE (shifter.getShiftAmount(), row.lowest);
        EXPECT_LE (shifter.getShiftAmount(), row.highest);
        // The guards scale the requested semitones: an amount of 0.5 would turn 8 semitones into
        // 4.
        EXPECT_FLOAT_EQ (shifter.getEffectiveShift(), shifter.getShiftAmount() * 8.0f);
        EXPECT_TRUE (allFinite (row.input));
    }
}

TEST (FormantTest, AttackPullsTheTransientGuardDown)
{
    UnitRig rig (Model::effectFormant);
    rig.settings.FormantSemitones = 5.0f;
    // Blocks of 48 samples are 1 ms long, so the 2 ms hit below spans two of them and the guard is
    // read straight after it, before it can recover.
    rig.prepare (48000.0, 48, 1);
    const auto& shifter = rig.as<FormantShifterEffect>().getShifter();

    auto calm = sine (1, 24000, 200.0, 48000.0, 0.01f);
    rig.run (calm);
    EXPECT_GT (shifter.getTransientGuard(), 0.99f);

    auto hit = noise (1, 96, 7, 0.9f); // 2 ms
    rig.run (hit);
    EXPECT_LT (shifter.getTransientGuard(), 0.5f);

    // One second of the calm signal gives the guard time to recover. The level matches the first
    // buffer, so the same threshold applies.
    auto after = sine (1, 48000, 200.0, 48000.0, 0.01f);
    rig.run (after);
    EXPECT_GT (shifter.getTransientGuard(), 0.99f);
}

TEST (FormantTest, ShiftMovesTheFormantUpOrDown)
{
    struct Row { const char* name; float semitones; double expectedPeakHz; };
    // Twelve semitones are a factor of 2, so the 800 Hz formant should land on 1600 or 400 Hz.
    const Row rows[] { { "up an octave", 12.0f, 1600.0 }, { "down an octave", -12.0f, 400.0 } };
    const double sr = 48000.0;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        UnitRig rig (Model::effectFormant);
        rig.settings.FormantSemitones = row.semitones;
        rig.prepare (sr, 256, 1);
        const auto input = vowel (1, 96000, sr, 800.0, 1.0f);
        auto buffer = input;
        rig.run (buffer);

        // Harmonics of 100 Hz: the new peak region gains against the old formant.
        const auto* in = input.getReadPointer (0);
        const auto* out = buffer.getReadPointer (0);
        // Measured over the last second, after the effect has settled. Dividing by the 800 Hz
        // level cancels any overall gain change, so the comparison sees just the change in
        // spectral shape.
        const double before = amplitudeAt (in, 48000, 48000, row.expectedPeakHz, sr) / amplitudeAt (in, 48000, 48000, 800.0, sr);
        const double after = amplitudeAt (out, 48000, 48000, row.expectedPeakHz, sr) / amplitudeAt (out, 48000, 48000, 800.0, sr);
        EXPECT_GT (after, 4.0 * before);
    }
}

TEST (FormantTest, ZeroSemitonesIsAnIdentityAfterTheFade)
{
    UnitRig rig (Model::effectFormant);
    rig.settings.FormantSemitones = 7.0f;
    rig.prepare (48000.0, 256, 2);
    const auto& shifter = rig.as<FormantShifterEffect>().getShifter();

    auto shifted = vowel (2, 24000, 48000.0, 700.0, 1.0f);
    // The shift has to be running first, otherwise the zero setting below would have nothing to
    // fade out.
    rig.run (shifted);
    EXPECT_TRUE (shifter.isActive());

    rig.settings.FormantSemitones = 0.0f;
    auto fading = vowel (2, 2048, 48000.0, 700.0, 1.0f); // longer than the 1,440-sample fade
    rig.run (fading);
    EXPECT_FALSE (shifter.isActive());

    const auto input = vowel (2, 4800, 48000.0, 700.0, 1.0f);
    auto buffer = input;
    // Exact equality holds here because the fade finished in the previous buffer. Any wet signal
    // left over would show up as a difference.
    rig.run (buffer);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i));

    // A bypassed shifter must wake up again when the setting leaves zero.
    rig.settings.FormantSemitones = -3.0f;
    buffer = input;
    rig.run (buffer);
    EXPECT_TRUE (shifter.isActive());
}

TEST (FormantTest, NonFiniteSampleSilencesOnlyItsChannel)
{
    UnitRig rig (Model::effectFormant);
    rig.settings.FormantSemitones = 6.0f;
    rig.prepare (48000.0, 256, 2);
    auto buffer = vowel (2, 9600, 48000.0, 700.0, 1.0f);
    // The bad samples sit in the middle of a block, with good audio before and after. If they
    // reached the recursive filters, the NaN would circulate there and spoil later output too.
    buffer.setSample (0, 5000, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (0, 5001, std::numeric_limits<float>::infinity());
    rig.run (buffer);

    EXPECT_TRUE (allFinite (buffer));
    EXPECT_EQ (buffer.getSample (0, 5000), 0.0f);
    // Channel 1 must keep sounding at the very moment channel 0 is silenced.
    EXPECT_GT (buffer.getMagnitude (1, 5000, 100), 0.0f);
    EXPECT_GT (buffer.getMagnitude (0, 6000, 1000), 0.0f); // channel 0 recovers
}
