/*
 * Checks the filter, distortion and chorus through a rack, and the StateVariableBlockFilter
 * directly against JUCE's own filter. The rack tests write their settings before prepare, so the
 * effect starts settled and its output can be compared with a computed value. Changes made later
 * go through apply and need further blocks to take effect. The last test feeds three filters the
 * same samples and requires identical bits from all of them.
 */
#include "EffectUnitRig.h"
#include "effects/FilterEffect.h"
#include "effects/StateVariableBlockFilter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace effect_test;

// Each row gets its own rack and is measured with sineGain, which plays two seconds and compares
// levels over the last one, after the filter has settled.
TEST (FilterEffectTest, GainsAndCornersFollowModeCutoffAndResonance)
{
    struct Row
    {
        const char* name;
        int mode;
        float cutoffHz, resonance;
        double sampleRate, frequency, expectedGain, tolerance;
    };

    // Away from the centre an analogue band-pass would give about 0.10 a decade to either side.
    // Near Nyquist the bilinear transform warps the scale: at 44.1 kHz, 10 kHz acts like 12.1
    // times the 1 kHz corner, hence 0.08. The high-pass value is the squared frequency ratio, (50
    // / 1000)^2 = 0.0025.
    const Row rows[] = {
        { "band-pass at its centre has the resonance as gain", 2, 1000.0f, 2.91f, 44100.0, 1000.0, 2.91, 0.02 },
        { "band-pass a decade below", 2, 1000.0f, 2.91f, 44100.0, 100.0, 0.10, 0.01 },
        { "band-pass a decade above", 2, 1000.0f, 2.91f, 44100.0, 10000.0, 0.08, 0.01 },
        { "low-pass at its corner has the same gain", 0, 1000.0f, 2.91f, 44100.0, 1000.0, 2.91, 0.02 },
        { "low-pass passes the bass", 0, 1000.0f, 0.70710677f, 44100.0, 50.0, 1.0, 0.01 },
        { "high-pass stops the bass", 1, 1000.0f, 0.70710677f, 44100.0, 50.0, 0.0025, 0.001 },
        { "an unknown mode acts as low-pass", 7, 1000.0f, 0.70710677f, 44100.0, 50.0, 1.0, 0.01 },
    };

    for (const auto& row : rows)
    {
        EffectUnitRig rig;
        rig.settings.FilterEnabled = true;
        rig.settings.FilterMode = row.mode;
        rig.settings.FilterCutoffHz = row.cutoffHz;
        rig.settings.FilterResonance = row.resonance;
        rig.prepare (row.sampleRate, 512, 1);

        EXPECT_NEAR (sineGain (rig, row.frequency, row.sampleRate), row.expectedGain, row.tolerance) << row.name;
    }
}

TEST (FilterEffectTest, CutoffIsCappedJustBelowNyquist)
{
    struct Row
    {
        double sampleRate;
        float cutoffHz, expectedHz;
    };

    // The cap is 0.49 of the sample rate: 32,000 x 0.49 = 15,680 Hz. At 44.1 kHz it lies at 21,609
    // Hz, so 20 kHz passes unchanged.
    for (const auto& row : { Row { 32000.0, 20000.0f, 15680.0f }, Row { 44100.0, 20000.0f, 20000.0f }, Row { 48000.0, 3000.0f, 3000.0f } })
    {
        EffectUnitRig rig;
        rig.settings.FilterEnabled = true;
        rig.settings.FilterCutoffHz = row.cutoffHz;
        rig.prepare (row.sampleRate, 256, 2);
        rig.runSilence (2, 256, 256);

        EXPECT_FLOAT_EQ (rig.unit<FilterEffect> (Model::effectFilter).getCutoffFrequency(), row.expectedHz) << row.sampleRate;
    }
}

TEST (FilterEffectTest, SwitchedOnAgainAfterFadingOutStartsFromRest)
{
    EffectUnitRig rig;
    rig.settings.FilterEnabled = true;
    // A high resonance makes the filter ring on after the noise, so state that survived the pause
    // would be audible later.
    rig.settings.FilterResonance = 8.0f;
    rig.prepare (44100.0, 256, 2);

    auto ringing = noise (2, 4096, 3);
    rig.run (ringing, 256);

    rig.settings.FilterEnabled = false;
    rig.apply();
    // 1,322 samples are about 30 ms at 44.1 kHz. In blocks of 256 they end inside the sixth block,
    // which makes the seventh the first wholly idle one.
    rig.runSilence (2, 1322 + 512, 256); // the ramp out, then the idle block that clears

    rig.settings.FilterEnabled = true;
    rig.apply();
    auto afterReturn = constant (2, 2048, 0.0f);
    rig.run (afterReturn, 256);

    // From rest, silence in gives exactly silence out.
    EXPECT_EQ (peak (afterReturn, 0, 0, 2048), 0.0);
    EXPECT_EQ (peak (afterReturn, 1, 0, 2048), 0.0);
}

// The curve is applied sample by sample, so a constant input must give a constant output, and
// single samples are enough to check it.
TEST (DistortionEffectTest, CurvesAtBothEndsOfTheDrive)
{
    struct Row
    {
        const char* name;
        int type;
        float drive, input, expected;
    };

    // Drive 1 multiplies by 10 before the curve. Hard clipping then turns 0.05 into 0.5, and 0.2
    // into 2, which is limited to 1. The soft curve divides by the tanh of its gain, so that an
    // input of 1 still comes out as 1.
    const Row rows[] = {
        { "hard clip, drive 0: unchanged within range", 1, 0.0f, 0.5f, 0.5f },
        { "hard clip, drive 0: clipped beyond +1", 1, 0.0f, 1.5f, 1.0f },
        { "hard clip, drive 0: clipped beyond -1", 1, 0.0f, -2.0f, -1.0f },
        { "hard clip, drive 1: gain of 10", 1, 1.0f, 0.05f, 0.5f },
        { "hard clip, drive 1: 0.2 reaches full scale", 1, 1.0f, 0.2f, 1.0f },
        { "soft, drive 0: tanh (0.05) / tanh (0.1)", 0, 0.0f, 0.5f, 0.50124f },
        { "soft, drive 0: full scale stays full scale", 0, 0.0f, 1.0f, 1.0f },
        { "soft, drive 1: tanh (1) / tanh (10)", 0, 1.0f, 0.1f, 0.76159f },
        { "soft, drive 1: negative side is symmetric", 0, 1.0f, -0.1f, -0.76159f },
        { "an unknown type is soft", 4, 1.0f, 0.1f, 0.76159f },
    };

    for (const auto& row : rows)
    {
        EffectUnitRig rig;
        rig.settings.DistortionEnabled = true;
        // The default mix of 0.99 would add a little of the input to the values in the table.
        rig.settings.DistortionMix = 1.0f;
        rig.settings.DistortionType = row.type;
        rig.settings.DistortionDrive = row.drive;
        rig.prepare (44100.0, 64, 2);

        auto buffer = constant (2, 64, row.input);
        rig.run (buffer, 64);

        EXPECT_NEAR (buffer.getSample (0, 10), row.expected, 1.0e-4f) << row.name;
        // The other channel and the last sample of the block, so both channels and the whole
        // length are covered.
        EXPECT_NEAR (buffer.getSample (1, 63), row.expected, 1.0e-4f) << row.name;
    }
}

TEST (DistortionEffectTest, DefaultMixKeepsOnePercentOfTheInput)
{
    EffectUnitRig rig;
    rig.settings.DistortionEnabled = true; // mix 0.99, soft, drive 0.3
    rig.prepare (44100.0, 512, 1);

    auto buffer = constant (1, 512, 0.5f);
    rig.run (buffer, 512);

    // The soft curve's gain runs from 0.1 at drive 0 to 10 at drive 1; drive 0.3 gives 3.07. For
    // an input of 0.5 the curve returns about 0.915, and with one percent of the input added the
    // result is about 0.911.
    const float d = 9.9f * 0.3f + 0.1f;
    const float saturated = std::tanh (d * 0.5f) / std::tanh (d);
    EXPECT_NEAR (buffer.getSample (0, 100), 0.99f * saturated + 0.01f * 0.5f, 1.0e-5f);
}

TEST (ChorusEffectTest, RunsFullyWetWithoutADryCopyAtMixOne)
{
    EffectUnitRig rig;
    rig.settings.ChorusEnabled = true;
    rig.settings.ChorusMix = 1.0f;
    rig.prepare (48000.0, 256, 2);

    auto buffer = noise (2, 4096, 5);
    const juce::AudioBuffer<float> input (buffer);
    rig.run (buffer, 256);

    // JUCE drops this flag once a buffer is written through its own methods, so a copy of the
    // input left there would turn it false.
    EXPECT_TRUE (rig.rack.getDryBuffer().hasBeenCleared());
    EXPECT_TRUE (allFinite (buffer));
    // Starts at sample 1,024, well past the chorus delay, to show that the wet signal is not
    // silent.
    EXPECT_GT (rms (buffer, 0, 1024, 2048), 0.1);
    EXPECT_NE (buffer.getSample (0, 2000), input.getSample (0, 2000));
}

TEST (ChorusEffectTest, WithoutDepthTheWetSignalIsTheInputSevenMillisecondsLate)
{
    EffectUnitRig rig;
    rig.settings.ChorusEnabled = true;
    rig.settings.ChorusMix = 1.0f;
    // Depth 0 holds the delay still; as it is a whole number of samples, interpolation does not
    // spread the impulse.
    rig.settings.ChorusDepth = 0.0f;
    rig.prepare (48000.0, 512, 1);

    auto buffer = impulse (1, 1024);
    rig.run (buffer, 512);

    // 7 ms at 48 kHz is 336 samples.
    EXPECT_NEAR (buffer.getSample (0, 336), 1.0f, 1.0e-4f);
    EXPECT_NEAR (peak (buffer, 0, 0, 336), 0.0, 1.0e-6);
    // 337 + 687 = 1,024, the rest of the buffer. A repeat of the impulse, for example at sample
    // 672, would fail here.
    EXPECT_NEAR (peak (buffer, 0, 337, 687), 0.0, 1.0e-6);
}

TEST (StateVariableBlockFilterTest, EqualsTheFrameworksFilterBitForBit)
{
    using Type = juce::dsp::StateVariableTPTFilterType;

    struct Row
    {
        const char* name;
        Type type;
        float cutoffHz, resonance, laterCutoffHz;
        double sampleRate;
        int blockSize;
    };

    // The rows vary the block size as well as the filter, down to 17 samples and to one, because
    // the block path must give the same result however the signal is divided.
    const Row rows[] = {
        { "low-pass, default resonance", Type::lowpass, 1000.0f, 0.70710677f, 300.0f, 44100.0, 512 },
        { "high-pass, resonant", Type::highpass, 2500.0f, 4.0f, 8000.0f, 48000.0, 64 },
        { "band-pass, near Nyquist", Type::bandpass, 23000.0f, 2.91f, 40.0f, 48000.0, 17 },
        { "low-pass, one-sample blocks", Type::lowpass, 60.0f, 10.0f, 15000.0f, 96000.0, 1 },
    };

    for (const auto& row : rows)
    {
        constexpr int channels = 2, blocks = 40;
        juce::dsp::StateVariableTPTFilter<float> reference;
        reference.prepare ({ row.sampleRate, (juce::uint32) row.blockSize, (juce::uint32) channels });
        // The block path, and the per-sample path that chained and feedback effects call.
        StateVariableBlockFilter filter, perSample;
        filter.prepare (row.sampleRate, channels);
        perSample.prepare ({ row.sampleRate, (juce::uint32) row.blockSize, (juce::uint32) channels });

        for (auto* f : { &filter, &perSample })
        {
            f->setType (row.type);
            f->setCutoffFrequency (row.cutoffHz);
            f->setResonance (row.resonance);
        }
        reference.setType (row.type);
        reference.setCutoffFrequency (row.cutoffHz);
        reference.setResonance (row.resonance);

        // A fixed seed, so that a difference can be reproduced.
        juce::Random random (7);
        int differing = 0;

        for (int b = 0; b < blocks; ++b)
        {
            // The corner moves halfway through, and the state is cleared once, as the rack does.
            if (b == blocks / 2)
            {
                // All three filters change together at block 20 and are cleared together at block
                // 35; the last five blocks therefore also compare the start from rest.
                filter.setCutoffFrequency (row.laterCutoffHz);
                perSample.setCutoffFrequency (row.laterCutoffHz);
                reference.setCutoffFrequency (row.laterCutoffHz);
            }

            if (b == blocks - 5)
            {
                filter.reset();
                perSample.reset();
                reference.reset();
            }

            for (int c = 0; c < channels; ++c)
            {
                std::vector<float> samples ((size_t) row.blockSize);

                for (auto& x : samples)
                    x = random.nextFloat() * 2.0f - 1.0f;

                // The copies are taken before the block path runs, since it replaces the samples
                // in place.
                auto expected = samples;

                for (auto& x : expected)
                    x = reference.processSample (c, x);

                auto oneByOne = samples;

                for (auto& x : oneByOne)
                    x = perSample.processSample (c, x);

                filter.process (c, samples.data(), row.blockSize);

                // Comparing bytes is stricter than ==, which treats 0.0 and -0.0 as equal. Both
                // paths are counted, so one sample can add two.
                for (size_t i = 0; i < samples.size(); ++i)
                    differing += (std::memcmp (&samples[i], &expected[i], sizeof (float)) != 0 ? 1 : 0)
                               + (std::memcmp (&oneByOne[i], &expected[i], sizeof (float)) != 0 ? 1 : 0);
            }

            // Tiny states flush as the framework's do, once per block.
            reference.snapToZero();
            // Flushing only some of the filters would let their states drift apart.
            filter.snapToZero();
            perSample.snapToZero();
        }

        EXPECT_EQ (differing, 0) << row.name;
        EXPECT_EQ (filter.getCutoffFrequency(), reference.getCutoffFrequency()) << row.name;
    }
}
