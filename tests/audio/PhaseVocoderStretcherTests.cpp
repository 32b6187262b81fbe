/*
 * Runs sines and noise through a stretcher and checks frequency, level, delay, silence handling
 * and repeatability, and checks single inner steps on values set by hand through a probe. A
 * stretcher is configured, given a transposition where needed, then fed consecutive blocks,
 * because its history and phases carry from call to call. stretchMono does this for one channel;
 * the stereo tests have their own loops and finish split work before the next block. Lengths are
 * in samples, and the frequencies given to the stretcher are fractions of the sample rate.
 */
#include "audio/PhaseVocoderStretcher.h"
#include "audio/StretchFft.h"
#include "audio/StretchTiming.h"
#include "StretchTestSignals.h"
#include "StretcherProbe.h"
#include "support/OutputSketch.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using namespace StretchTestSignals;

namespace
{
// 0.12 seconds at 44.1 kHz; the interval below is a quarter of it, so four hops span one block.
constexpr int block = 5292;
constexpr int interval = 1323;

// Feeds mono input in calls of outputBlock output samples, input following the ratio.
std::vector<float> stretchMono (PhaseVocoderStretcher& stretcher, const std::vector<float>& input,
                                double ratio, int outputBlock)
{
    std::vector<float> output;
    // Kept as a fraction so that the input counts follow the ratio without drift: at ratio 3 a
    // call for 512 outputs advances 170.67, and the first two calls take 170 and 171 samples.
    double inputPosition = 0.0;
    std::vector<float> out ((size_t) outputBlock);
    while (true)
    {
        const auto from = (int) inputPosition;
        inputPosition += outputBlock / ratio;
        const auto to = (int) inputPosition;
        // Stops before a call that would read past the input. A remainder too short for a whole
        // call is not fed, so the output length is a multiple of outputBlock.
        if (to > (int) input.size())
            break;
        const float* in = input.data() + from;
        float* o = out.data();
        stretcher.process (&in, to - from, &o, outputBlock);
        output.insert (output.end(), out.begin(), out.end());
    }
    return output;
}
}

TEST (PhaseVocoderStretcherTest, ConfigurationSizesTheTransform)
{
    PhaseVocoderStretcher stretcher (1);
    stretcher.configure (2, block, interval);
    // The transform is longer than the block, 6,144 points for 5,292 samples, and has half as many
    // bands as points.
    EXPECT_EQ (stretcher.getFftSize(), 6144);
    EXPECT_EQ (stretcher.getBands(), 3072);
    EXPECT_EQ (stretcher.getChannels(), 2);
    // Twice 6,615 is 13,230, and the next power of two is 16,384.
    EXPECT_EQ (stretcher.getOutputRingLength(), 16384);   // 2 x (5,292 + 1,323) rounded up
    EXPECT_EQ (stretcher.getInputHistoryLength(), 16384);
}

TEST (PhaseVocoderStretcherTest, SinesKeepTheirFrequencyAcrossRatiosAndMoveWithTransposition)
{
    struct Row { double ratio; float transpose; double frequency; const char* name; };
    // The ratio is output per input. Only the row at 3.0 is above 2, where phases turn random, and
    // its frequency must hold there too.
    const Row rows[] = {
        { 1.0, 1.0f, 0.02, "identity" },
        { 2.0, 1.0f, 0.02, "twice as long" },
        { 0.5, 1.0f, 0.02, "half as long" },
        { 3.0, 1.0f, 0.013, "random mode" },
        { 1.0, 2.0f, 0.02, "octave up" },
        { 1.0, 0.5f, 0.02, "octave down" },
    };

    for (const auto& row : rows)
    {
        PhaseVocoderStretcher stretcher (7);
        stretcher.configure (1, block, interval);
        // 8000 / 44100 is about 0.18 of the rate. The transposed rows use 0.02, low enough to be
        // scaled by the full factor: 0.04 an octave up, 0.01 an octave down.
        stretcher.setTransposition (row.transpose, 8000.0f / 44100.0f);

        const auto input = sine (44100 * 4, row.frequency);
        const auto output = stretchMono (stretcher, input, row.ratio, 512);
        // Also guards the reads below: the measured range ends at 10,584 + 4,096 = 14,680, inside
        // the 15,876 samples required here.
        ASSERT_GT ((int) output.size(), 3 * block) << row.name;

        // The output lags by one block, so the second block still holds the onset of the sine;
        // measuring starts after it.
        const int start = 2 * block;
        const int length = 4096;
        // The tolerance of 2e-4 is below 1 / 4096, the bin spacing of a plain transform of the
        // measured length.
        EXPECT_NEAR (dominantFrequency (output, start, length), row.frequency * row.transpose, 2e-4) << row.name;
        // A sine of amplitude 0.5 has an RMS level of about 0.354, and neither stretching nor
        // transposing may move it by more than 0.1.
        EXPECT_NEAR (rms (output, start, length), 0.5 / std::sqrt (2.0), 0.1) << row.name;
    }
}

TEST (PhaseVocoderStretcherTest, RatioOneReproducesASineDelayedByOneBlock)
{
    PhaseVocoderStretcher stretcher (3);
    stretcher.configure (1, block, interval);
    const auto input = sine (44100 * 2, 0.01);
    const auto output = stretchMono (stretcher, input, 1.0, 441);

    double error = 0.0, signal = 0.0;
    for (int i = 2 * block; i < (int) output.size(); ++i)
    {
        // Output i is held against input i - block, sample by sample, so a wrong phase or a delay
        // off by a few samples shows up here even if the frequency is right.
        const double d = output[(size_t) i] - input[(size_t) (i - block)];
        error += d * d;
        signal += double (input[(size_t) (i - block)]) * input[(size_t) (i - block)];
    }
    // An energy ratio of 1e-3 is -30 dB, an error of about 3 % of the sine's amplitude.
    EXPECT_LT (error / signal, 1e-3);
}

TEST (PhaseVocoderStretcherTest, TonalityLimitShiftsHighPartialsInsteadOfScalingThem)
{
    PhaseVocoderStretcher stretcher (1);
    stretcher.configure (1, block, interval);
    stretcher.setTransposition (2.0f, 8000.0f / 44100.0f);
    // 8000 / 44100 is 0.181406, and dividing it by the square root of the factor 2 gives 0.128273.
    // The limit therefore depends on the transposition as well as on the second argument.
    EXPECT_NEAR (stretcher.getTonalityLimit(), 0.128273f, 1e-6f);

    // 0.2 of the rate is above the limit: it moves to 0.128273 x 2 + (0.2 - 0.128273).
    struct Row { double in; double out; };
    // 0.1 lies below the limit and doubles to 0.2. Plain doubling would put 0.2 at 0.4, so the
    // second row tells shifting from scaling.
    for (const auto& row : { Row { 0.1, 0.2 }, Row { 0.2, 0.328273 } })
    {
        // A new stretcher for each row, so that the first sine's history and phases cannot reach
        // the second measurement.
        PhaseVocoderStretcher shifter (1);
        shifter.configure (1, block, interval);
        shifter.setTransposition (2.0f, 8000.0f / 44100.0f);
        const auto output = stretchMono (shifter, sine (44100, row.in), 1.0, 1024);
        EXPECT_NEAR (dominantFrequency (output, 2 * block, 4096), row.out, 2e-4) << row.in;
    }

    PhaseVocoderStretcher unlimited (1);
    unlimited.setTransposition (2.0f, 0.0f);
    // A limit of 0 means none. It is reported as 1.0, the whole rate, which lies above the highest
    // frequency a signal can hold (0.5), so everything is scaled.
    EXPECT_EQ (unlimited.getTonalityLimit(), 1.0f);
}

TEST (PhaseVocoderStretcherTest, ASinglePeakMakesTheBandMapAPureOffset)
{
    StretcherProbe<PhaseVocoderStretcher> stretcher (1);
    stretcher.configure (1, block, interval);

    // One run of bands above the envelope, centred on band 100 (0.0164 of the rate).
    std::fill (stretcher.bandEnergy.begin(), stretcher.bandEnergy.end(), 0.0f);
    // The smoothed energies are the envelope the peaks must exceed. At 1.0 against zero everywhere
    // else, only the three bands set below rise above it.
    std::fill (stretcher.smoothedEnergy.begin(), stretcher.smoothedEnergy.end(), 1.0f);
    stretcher.bandEnergy[99] = 2.0f;
    stretcher.bandEnergy[100] = 4.0f;
    stretcher.bandEnergy[101] = 2.0f;
    stretcher.buildBandMap (1.5f, 0.5f);

    // Neighbouring bands above the envelope form one peak, not three. With energies 2, 4, 2 their
    // centre is band 100 exactly.
    ASSERT_EQ (stretcher.peaks.size(), 1u);
    EXPECT_FLOAT_EQ (stretcher.peaks[0].inputBin, 100.0f);
    // Band b is centred at b + 0.5, so the factor is applied to 100.5 and the half is taken off
    // again afterwards.
    EXPECT_FLOAT_EQ (stretcher.peaks[0].outputBin, 150.25f);   // (100.5 x 1.5) - 0.5

    const auto& map = stretcher.getBandMap();
    for (size_t b = 0; b < map.size(); ++b)
    {
        // The offset is 150.25 - 100 = 50.25. With one peak there is no second one to interpolate
        // towards, so the same offset holds to both ends of the map. Band 0 maps to -50.25, before
        // the first input band: entries outside the spectrum are kept as they are.
        ASSERT_FLOAT_EQ (map[b].inputBin, (float) b - 50.25f) << b;   // band 150 included
        ASSERT_EQ (map[b].freqGrad, 1.0f) << b;
    }
}

TEST (PhaseVocoderStretcherTest, TimeFactorIsClampedAndGoesRandomAboveTwo)
{
    struct Row { float timeFactor; float clamped; bool random; };
    // The lower bound raises 0.3 to 0.5, while 2.01 passes unchanged. Random mode needs a factor
    // strictly above 2, so 2.0 itself still gives false.
    const Row rows[] = { { 0.3f, 0.5f, false }, { 1.0f, 1.0f, false }, { 2.0f, 2.0f, false }, { 2.01f, 2.01f, true } };

    StretcherProbe<PhaseVocoderStretcher> stretcher (1);
    stretcher.configure (1, block, interval);
    for (const auto& row : rows)
    {
        // prepareHop derives the clamped factor and the mode from this field, so it has to be set
        // first.
        stretcher.hop.timeFactor = row.timeFactor;
        stretcher.prepareHop();
        EXPECT_EQ (stretcher.hopClampedTimeFactor, row.clamped) << row.timeFactor;
        EXPECT_EQ (stretcher.hopRandomMode, row.random) << row.timeFactor;
    }
}

TEST (PhaseVocoderStretcherTest, NoOutputStillStoresTheInputAndWidensTheNextInterval)
{
    StretcherProbe<PhaseVocoderStretcher> stretcher (1);
    stretcher.configure (1, block, interval);
    const auto input = noise (1000, 5);
    const float* in = input.data();
    // A marker value: with a count of zero the output pointer must not be written through.
    float untouched = 123.0f;
    float* out = &untouched;

    stretcher.process (&in, 1000, &out, 0);

    EXPECT_EQ (untouched, 123.0f);
    // The stored samples sit at -1000 to -1, so -1001 is the place just before them, and the next
    // hop's interval takes in all of the new input.
    EXPECT_EQ (stretcher.getLastInputOffset(), -1001);
    EXPECT_EQ (stretcher.inputHistory.at (0, -1), input.back());
    EXPECT_EQ (stretcher.inputHistory.at (0, -1000), input.front());
}

TEST (PhaseVocoderStretcherTest, OutputWithoutInputReusesTheLastSpectraInRandomMode)
{
    PhaseVocoderStretcher stretcher (11);
    stretcher.configure (1, block, interval);
    const auto input = noise (4 * block, 9);
    stretchMono (stretcher, input, 1.0, 1323);
    // Taken after the run at ratio 1, so a change seen below comes from the call without input
    // alone.
    const auto before = stretcher.randomState;   // ratio 1 draws nothing

    std::vector<float> out (3 * interval);
    float* o = out.data();
    // A null input is allowed together with a count of 0. Three intervals of output make the
    // stretcher hop again with nothing new to analyse.
    stretcher.process (nullptr, 0, &o, 3 * interval);

    EXPECT_EQ (stretcher.getLastInputOffset(), -block);
    // Output without input counts as a stretch beyond 2, so the phases are drawn at random and the
    // generator moves on.
    EXPECT_NE (stretcher.randomState, before);
    // The held spectra must keep sounding; fading to silence would fail here.
    EXPECT_GT (rms (out, 0, (int) out.size()), 0.01);
}

TEST (PhaseVocoderStretcherTest, LongSilencePassesTheInputThroughUntilSignalReturns)
{
    PhaseVocoderStretcher stretcher (1);
    stretcher.configure (1, block, interval);
    // At amplitude 1e-10 the 10,684 samples sum to an energy of about 5e-17. They last just over
    // two blocks, which is long enough to enter silent mode.
    const auto quiet = sine (2 * block + 100, 0.01, 1e-10f);   // energy far below 1e-15
    stretchMono (stretcher, quiet, 1.0, 2 * block + 100);

    // Silent mode: more output than input repeats the input.
    const auto tiny = sine (100, 0.05, 1e-10f);
    std::vector<float> out (250);
    const float* in = tiny.data();
    float* o = out.data();
    stretcher.process (&in, 100, &o, 250);
    for (int j = 0; j < 250; ++j)
        ASSERT_EQ (out[(size_t) j], tiny[(size_t) (j % 100)]) << j;

    // No input at all: zeros.
    stretcher.process (nullptr, 0, &o, 250);
    for (float x : out)
        ASSERT_EQ (x, 0.0f);

    // Signal: back to normal processing at once.
    const auto loud = sine (250, 0.05);
    in = loud.data();
    stretcher.process (&in, 250, &o, 250);
    EXPECT_EQ (stretcher.getSilentSamples(), 0);
    // Passing through would have copied the first loud sample, so a different value shows that the
    // normal path ran within this very call.
    EXPECT_NE (out[0], loud[0]);
}

TEST (PhaseVocoderStretcherTest, SameSeedSameOutputAndTheSeedMattersInRandomMode)
{
    const auto input = noise (44100, 21);
    // Each run builds its own stretcher, so the seed is the only thing that can differ between two
    // runs. Ratio 3 is above 2 and therefore draws random phases.
    auto run = [&] (int seed)
    {
        PhaseVocoderStretcher stretcher (seed);
        stretcher.configure (1, block, interval);
        stretcher.setTransposition (1.3f, 0.2f);
        return stretchMono (stretcher, input, 3.0, 700);
    };

    const auto a = run (42);
    // Compares whole vectors bit for bit: a seed must reproduce its output exactly, not just
    // closely.
    EXPECT_EQ (a, run (42));
    EXPECT_NE (a, run (43));
}

TEST (PhaseVocoderStretcherTest, HopInputPositionsStayExactForLongCalls)
{
    struct Row { int t; int in; int out; int expected; const char* name; };
    // The position is t x in / out, rounded to the nearest integer: 1 x 1 / 2 gives 1 and 3 x 1 /
    // 4 gives 1. An output count of 0 gives 0 instead of dividing.
    const Row rows[] = {
        { 0, 100, 100, 0, "start" },
        { 1, 1, 2, 1, "half rounds away from zero" },
        { 3, 1, 4, 1, "below half" },
        { 100, 5, 0, 0, "no output" },
        { 16777217, 33554432, 33554432, 16777217, "beyond float precision" },
        { 16777219, 50331651, 33554434, 25165829, "long render at 1.5, half up" },
        { 2000000000, 1000000000, 2000000000, 1000000000, "no overflow" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (PhaseVocoderStretcher::hopInputPosition (row.t, row.in, row.out), row.expected) << row.name;
}

// Plain, stretched, transposed and random-phase runs, whole and split, held to the sketches of their
// outputs recorded from the stretcher on a transform checked against its definition, within the
// rounding another such transform brings (see OutputSketch). Random phases make the waveform
// itself depend on every rounding (a band's phase is the direction of a sum of neighbours that
// nearly cancel), so those runs are held to their level; their frequencies are checked above.
TEST (PhaseVocoderStretcherTest, TransposedStretchedAndRandomRunsKeepTheirRecordedOutput)
{
    struct Row
    {
        const char* name;
        bool split;
        float factor;        // transposition
        int inputPerBlock;   // against 512 output samples
        OutputSketch::Summary recorded;
        // Last and defaulted, so that only the random rows need to name it.
        bool randomPhase = false;
    };

    // The ratio is 512 over the input count: 300 gives 1.71, 700 gives 0.73 and 100 gives 5.12,
    // which is above 2 and makes the phases random. Split rows have records of their own because
    // splitting changes the output.
    const Row rows[] = {
        { "whole, plain", false, 1.0f, 512, { 0.1329603796, { 0.0355098635, -0.04940936718, 0.05701311309, 0.08156698929 } } },
        { "whole, slower", false, 1.0f, 300, { 0.1108814375, { -0.09397518642, 0.03277921861, 0.1266558948, 0.2787918972 } } },
        { "whole, faster", false, 1.0f, 700, { 0.1133374819, { -0.00876921844, 0.04962776132, -0.08311227442, -0.0162771246 } } },
        { "whole, up a fourth and slower", false, 1.3348399f, 300, { 0.1053828355, { 0.01682426281, -0.0662133654, -0.03316095562, -0.199400855 } } },
        { "whole, down and faster", false, 0.8f, 700, { 0.1117733821, { -0.08120834749, -0.04389369095, 0.06419341302, -0.1059242023 } } },
        { "whole, random phase", false, 1.1892071f, 100, { 0.06243392888, { -0.004247949972, 0.04762224757, -0.01451566817, -0.0001550372268 } }, true },
        { "split, plain", true, 1.0f, 512, { 0.1290054823, { 0.2706118695, -0.05830569851, 0.05868043201, -0.2162044193 } } },
        { "split, slower", true, 1.0f, 300, { 0.1071876088, { -0.03238036569, -0.1200715462, 0.1518616844, 0.03043908158 } } },
        { "split, faster", true, 1.0f, 700, { 0.1102027933, { -0.09280645429, -0.1573460031, -0.2176168377, 0.1418344388 } } },
        { "split, up a fourth and slower", true, 1.3348399f, 300, { 0.1019622793, { -0.093168583, 0.02850367576, -0.1356057693, 0.05132666975 } } },
        { "split, down and faster", true, 0.8f, 700, { 0.1086627693, { -0.1188647331, 0.09804488202, -0.1281263609, 0.01881882384 } } },
        { "split, random phase", true, 1.1892071f, 100, { 0.05876787084, { 0.0118294375, 0.03162331386, 0.05776805018, -0.0004770132172 } }, true },
    };

    constexpr int outputPerBlock = 512, blocks = 60;
    // 700 is the largest input count in the table, so 60 blocks of any row stay inside the noise.
    // Different seeds and levels keep the two channels apart.
    const auto left = StretchTestSignals::noise (blocks * 700, 3, 0.3f);
    const auto right = StretchTestSignals::noise (blocks * 700, 4, 0.2f);

    for (const auto& row : rows)
    {
        PhaseVocoderStretcher stretcher (7);
        stretcher.configure (2, 5760, 1440);
        // Untransposed rows pass no tonality limit; the others use 8 kHz as a fraction of 48 kHz,
        // the rate this block and interval belong to.
        stretcher.setTransposition (row.factor, row.factor != 1.0f ? 8000.0f / 48000.0f : 0.0f);
        std::vector<float> out0 (outputPerBlock), out1 (outputPerBlock);
        float* outputs[] = { out0.data(), out1.data() };
        OutputSketch sketch;

        for (int b = 0; b < blocks; ++b)
        {
            const float* inputs[] = { left.data() + b * row.inputPerBlock, right.data() + b * row.inputPerBlock };

            if (row.split)
            {
                stretcher.processSplit (inputs, row.inputPerBlock, outputs, outputPerBlock);
                // Runs the remaining steps until none is left, so that a block's work is complete
                // before the next block arrives and the result does not depend on timing.
                while (stretcher.runNextStep())
                {
                }
            }
            else
            {
                stretcher.process (inputs, row.inputPerBlock, outputs, outputPerBlock);
            }

            for (const auto* channel : outputs)
                sketch.add (channel, outputPerBlock);
        }

        const auto rendered = sketch.summary();
        const auto distance = row.randomPhase ? OutputSketch::relativeLevelDistance (rendered, row.recorded)
                                              : OutputSketch::relativeDistance (rendered, row.recorded);
        EXPECT_LT (distance, OutputSketch::roundingBound) << row.name << " rendered " << rendered;
    }
}

TEST (PhaseVocoderStretcherTest, AboveA48kHzRateOnlyTheBandsBelow24kHzAreWorked)
{
    struct Row { float rate; int bands; int worked; };
    // At 88.2 kHz the transform has 12,288 points, and 24000 / 88200 x 12288 is 3343.7, so 3344
    // bands are worked. At 96 kHz the same sum gives exactly 3072. Up to 48 kHz every band already
    // lies below 24 kHz.
    const Row rows[] = { { 44100.0f, 3072, 3072 }, { 48000.0f, 3072, 3072 }, { 88200.0f, 6144, 3344 },
                         { 96000.0f, 6144, 3072 }, { 176400.0f, 12288, 3344 }, { 192000.0f, 12288, 3072 } };

    for (const auto& row : rows)
    {
        PhaseVocoderStretcher stretcher (1);
        stretcher.configure (2, StretchTiming::blockSamplesFor (row.rate), StretchTiming::intervalSamplesFor (row.rate),
                             StretchTiming::bandLimitFractionFor (row.rate));
        EXPECT_EQ (stretcher.getBands(), row.bands) << row.rate;
        EXPECT_EQ (stretcher.getWorkedBands(), row.worked) << row.rate;
        // The last worked band has index worked - 1 and its centre half a band higher, hence the
        // 0.5. For 88.2 kHz that is 23,998.8 Hz; one more band would be centred above 24 kHz.
        const auto topCentre = (stretcher.getWorkedBands() - 0.5) / stretcher.getFftSize() * row.rate;
        EXPECT_LT (topCentre, 24000.0) << row.rate;
    }
}

namespace
{
// Energy of x[start .. start + length) (Hann-windowed) in the bands centred below and above a
// frequency, as fractions of the rate.
struct BandEnergies
{
    double below = 0.0;
    double above = 0.0;
};

BandEnergies energiesAround (const std::vector<float>& x, int start, int length, double split)
{
    StretchFft fft;
    fft.setSize (length, length);
    // The transform may be longer than the measured range, and the points beyond it stay zero.
    std::vector<float> windowed ((size_t) fft.getFftSize(), 0.0f);
    // Without the window, strong partials would leak across the split and hide differences near
    // -100 dB.
    for (int i = 0; i < length; ++i)
        windowed[(size_t) i] = (float) (0.5 - 0.5 * std::cos (twoPi * i / length)) * x[(size_t) (start + i)];

    std::vector<StretchFft::Complex> spectrum ((size_t) fft.getBands());
    fft.forward (windowed.data(), spectrum.data());

    BandEnergies energies;
    // The condition picks which of the two sums the band's energy is added to; a band centred
    // exactly on the split counts as above.
    for (int k = 0; k < fft.getBands(); ++k)
        ((k + 0.5) / fft.getFftSize() < split ? energies.below : energies.above) += std::norm (spectrum[(size_t) k]);
    return energies;
}

double decibels (double ratio)
{
    // Energies take 10 x log10, not 20. The small addend turns a ratio of zero into -300 dB
    // instead of minus infinity.
    return 10.0 * std::log10 (ratio + 1e-30);
}
}

// At 96 and 192 kHz the bands above 24 kHz are left out: against the same stretch with every band
// worked, what differs below 20 kHz lies far below the output (-98 to -124 dB when this was
// written), and the output above 26 kHz is gone (-81 to -110 dB of what every band gives there).
// The input: partials from 220 Hz to 18 kHz, quiet noise and a 30 kHz partial, in stereo; one row
// changes the transposition, and with it the bands analysed, as the measured second begins.
TEST (PhaseVocoderStretcherTest, AtHighRatesTheOutputBelow20kHzMatchesEveryBandWorked)
{
    struct Row
    {
        const char* name;
        float rate;
        bool split;
        float semitones;
        double speed;   // input per output
        // Defaults to the row's own semitones, so rows that leave it out set the same
        // transposition again halfway.
        float semitonesFromTheSecondSecond = semitones;
    };

    const Row rows[] = {
        { "96 kHz, plain", 96000.0f, false, 0.0f, 1.0 },
        { "96 kHz, split, up six semitones and slower", 96000.0f, true, 6.0f, 0.8 },
        { "96 kHz, down six semitones and faster", 96000.0f, false, -6.0f, 1.25 },
        { "96 kHz, random phase", 96000.0f, false, 2.0f, 0.3 },
        { "96 kHz, split, down six semitones, then up six", 96000.0f, true, -6.0f, 1.0, 6.0f },
        { "192 kHz, plain", 192000.0f, false, 0.0f, 1.0 },
        { "192 kHz, split, down six semitones and slower", 192000.0f, true, -6.0f, 0.8 },
        { "192 kHz, up six semitones and faster", 192000.0f, false, 6.0f, 1.25 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto rate = (double) row.rate;
        const int outputPerBlock = (int) (rate / 100.0), blocks = 200;   // two seconds
        // The extra block is slack for the last reads: at 96 kHz and speed 1.25 the blocks use
        // 240,000 samples and 240,960 are made.
        const auto length = (int) (blocks * outputPerBlock * row.speed) + outputPerBlock;

        std::vector<float> channels[2];
        for (int c = 0; c < 2; ++c)
        {
            channels[c] = noise (length, 11u + (uint32_t) c, 0.02f);
            for (const double hz : { 220.0, 1000.0, 4500.0, 12000.0, 18000.0, 30000.0 })
            {
                const auto partial = sine (length, hz / rate, 0.1f, 0.3 * c);
                for (int i = 0; i < length; ++i)
                    channels[c][(size_t) i] += partial[(size_t) i];
            }
        }

        // Both renders use the same seed, input and calls, and differ only in the band limit;
        // otherwise their difference would measure more than the bands left out.
        const auto render = [&] (float bandLimit)
        {
            PhaseVocoderStretcher stretcher (5);
            stretcher.configure (2, StretchTiming::blockSamplesFor (row.rate), StretchTiming::intervalSamplesFor (row.rate), bandLimit);
            stretcher.setTransposition (StretchTiming::transposeFactorFor (row.semitones), 8000.0f / row.rate);
            std::vector<float> rendered[2];
            std::vector<float> out0 ((size_t) outputPerBlock), out1 ((size_t) outputPerBlock);
            float* outputs[] = { out0.data(), out1.data() };
            double position = 0.0;

            for (int b = 0; b < blocks; ++b)
            {
                // Block 100 begins at exactly one second, where the measured range starts, so the
                // change and its transition are measured too.
                if (b == blocks / 2)
                    stretcher.setTransposition (StretchTiming::transposeFactorFor (row.semitonesFromTheSecondSecond), 8000.0f / row.rate);
                const auto from = (int) position;
                // The position is accumulated and the count taken from its whole parts, so a
                // fraction lost in one block is made up in a later one.
                position += outputPerBlock * row.speed;
                const float* inputs[] = { channels[0].data() + from, channels[1].data() + from };
                const auto count = (int) position - from;

                if (row.split)
                {
                    stretcher.processSplit (inputs, count, outputs, outputPerBlock);
                    while (stretcher.runNextStep())
                    {
                    }
                }
                else
                {
                    stretcher.process (inputs, count, outputs, outputPerBlock);
                }

                rendered[0].insert (rendered[0].end(), out0.begin(), out0.end());
                rendered[1].insert (rendered[1].end(), out1.begin(), out1.end());
            }
            return std::array<std::vector<float>, 2> { rendered[0], rendered[1] };
        };

        const auto limited = render (StretchTiming::bandLimitFractionFor (row.rate));
        // Half the rate is the highest frequency there is, so this limit leaves no band out.
        const auto everyBand = render (0.5f);

        // The second second, after the stretcher's latency.
        const int start = (int) rate, span = (int) rate;
        for (int c = 0; c < 2; ++c)
        {
            // Built from sample 0, although only the second second is measured, so that the same
            // start index fits all the signals.
            std::vector<float> difference ((size_t) start + (size_t) span);
            for (int i = 0; i < start + span; ++i)
                difference[(size_t) i] = limited[(size_t) c][(size_t) i] - everyBand[(size_t) c][(size_t) i];

            // Measuring below 20 kHz and above 26 kHz leaves a gap around the cut at 24 kHz, where
            // the two renders are expected to differ.
            const auto reference = energiesAround (everyBand[(size_t) c], start, span, 20000.0 / rate);
            const auto ultrasonic = energiesAround (everyBand[(size_t) c], start, span, 26000.0 / rate);
            const auto kept = energiesAround (limited[(size_t) c], start, span, 26000.0 / rate);
            const auto differs = energiesAround (difference, start, span, 20000.0 / rate);

            // Each figure is relative to what the full render holds in the same range, so it does
            // not depend on the input's level.
            const auto differenceDb = decibels (differs.below / reference.below);
            const auto leftAboveDb = decibels (kept.above / ultrasonic.above);
            // Looser than the worst figures noted above by 8 dB here (-98) and by 6 dB in the next
            // check (-81), which leaves room for rounding.
            EXPECT_LT (differenceDb, -90.0) << "channel " << c << ": the difference below 20 kHz";
            EXPECT_LT (leftAboveDb, -75.0) << "channel " << c << ": what is left above 26 kHz";
        }
    }
}
