/*
 * Equalises a block in place through a series of second-order sections. updateParameters compares
 * each band with its cached settings, redesigns the changed ones and then lists the stages that
 * have an effect. process runs that list, one stage over the whole block before the next. Band b
 * uses stage b, and the two extra stages hold the second sections of the end bands' steep cuts.
 * prepare comes first, as it sizes the per-channel state.
 */
#include "EqEffect.h"
#include "DspMath.h"

#include "RackEffectFactory.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// Dividing by a0 lets process leave it out of the recursion. The target must already hold five
// coefficients, which the constructor sees to, so nothing is allocated here.
void store (juce::dsp::IIR::Coefficients<float>& target, double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    auto* c = target.coefficients.getRawDataPointer();
    c[0] = (float) (b0 / a0);
    c[1] = (float) (b1 / a0);
    c[2] = (float) (b2 / a0);
    c[3] = (float) (a1 / a0);
    c[4] = (float) (a2 / a0);
}
}

EqEffect::EqEffect()
{
    // Five coefficients each, rewritten in place from then on.
    for (auto& stage : stages)
        stage.coefficients = juce::dsp::IIR::Coefficients<float>::Ptr (new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f));
}

void EqEffect::prepare (const RackEffectSpec& spec, RackWorkspace&)
{
    sampleRate = spec.sampleRate;

    // The caps depend on the rate: every band is rebuilt at the next update.
    for (auto& band : bands)
        band = BandCache {};
    for (auto& stage : stages)
    {
        stage.s1.assign ((std::size_t) spec.numChannels, 0.0f);
        stage.s2.assign ((std::size_t) spec.numChannels, 0.0f);
    }
    // Until the next updateParameters the chain is empty and blocks pass unchanged.
    chainLength = 0;
}

void EqEffect::updateParameters (const RackParameters& parameters) noexcept
{
    const auto& s = parameters.settings;
    // Keeps every corner below Nyquist, where the tangent for the cuts would blow up; at 44100 Hz
    // the cap is 21609 Hz.
    const float cap = (float) (0.49 * sampleRate);

    for (int b = 0; b < numBands; ++b)
    {
        const float frequency = std::min (s.*Model::EffectsRack::eqBandFreqHz[(std::size_t) b], cap);
        const float gainDb = s.*Model::EffectsRack::eqBandGainDb[(std::size_t) b];
        const float q = s.*Model::EffectsRack::eqBandQ[(std::size_t) b];
        // Only the end bands read a type and slope from the settings; the inner ones are fixed as
        // bells with slope 0.
        const int type = b == 0 ? s.EqLowBandType : b == numBands - 1 ? s.EqHighBandType : bell;
        const int slope = b == 0 ? s.EqLowBandSlope : b == numBands - 1 ? s.EqHighBandSlope : 0;

        const auto& cache = bands[(std::size_t) b];
        if (frequency != cache.frequency || gainDb != cache.gainDb || q != cache.q || type != cache.type || slope != cache.slope)
            rebuildBand (b, frequency, gainDb, q, type, slope);
    }

    buildChain();
}

void EqEffect::rebuildBand (int band, float frequency, float gainDb, float q, int type, int slope) noexcept
{
    auto& cache = bands[(std::size_t) band];
    cache.frequency = frequency;
    cache.gainDb = gainDb;
    cache.q = q;
    cache.type = type;
    cache.slope = slope;

    const bool lowEnd = band == 0;
    const bool highEnd = band == numBands - 1;
    // An end band whose type is neither cut nor shelf falls through to the bell.
    const bool isCut = (lowEnd || highEnd) && type == cut;
    const bool isShelf = (lowEnd || highEnd) && type == shelf;
    auto& coefficients = *stages[(std::size_t) band].coefficients;
    const double sr = sampleRate;
    const double f = frequency;

    if (isCut)
    {
        // The tangent prewarps the corner so that the digital filter has it exactly at f. At a
        // quarter of the sample rate K is 1; with q 0.707, c is about 0.293, a1 is 0 and a2 about
        // 0.172, which gives gain 0 at DC and 1 at Nyquist.
        const double K = std::tan (pi * f / sr);
        if (lowEnd)
        {
            // A low cut at 20.5 Hz or below counts as off.
            cache.skipped = frequency <= 20.5f;
            const double c = 1.0 / (1.0 + K / q + K * K);
            store (coefficients, c, -2.0 * c, c, 1.0, 2.0 * c * (K * K - 1.0), c * (1.0 - K / q + K * K));
        }
        else
        {
            // The test sees the capped frequency: at a sample rate of 32000 Hz the cap is 15680,
            // so the high cut always stays in the chain.
            cache.skipped = frequency >= 19999.5f;
            const double Ki = 1.0 / K;
            const double c = 1.0 / (1.0 + Ki / q + Ki * Ki);
            store (coefficients, c, 2.0 * c, c, 1.0, 2.0 * c * (1.0 - Ki * Ki), c * (1.0 - Ki / q + Ki * Ki));
        }
    }
    else
    {
        cache.skipped = std::abs (gainDb) < 0.01f;

        // A is the square root of the linear gain, so +6 dB gives about 1.995 and A about 1.41.
        // From -100 dB down the gain counts as 0, and the floor on A keeps alpha / A finite.
        const double linear = gainDb <= -100.0f ? 0.0 : std::pow (10.0, (double) gainDb / 20.0);
        const double A = std::max (std::sqrt (linear), std::sqrt (1.0e-15));
        // The 2 Hz minimum keeps sin (w0), and with it alpha, above zero.
        const double w0 = 2.0 * pi * std::max (2.0, f) / sr;
        const double cosw = std::cos (w0);
        const double alpha = std::sin (w0) / (2.0 * q);
        const double twoSqrtAAlpha = 2.0 * std::sqrt (A) * alpha;

        // The low shelf has gain A * A at DC and 1 at Nyquist; the high shelf is its mirror image.
        if (isShelf && lowEnd)
            store (coefficients,
                   A * ((A + 1) - (A - 1) * cosw + twoSqrtAAlpha), 2 * A * ((A - 1) - (A + 1) * cosw),
                   A * ((A + 1) - (A - 1) * cosw - twoSqrtAAlpha),
                   (A + 1) + (A - 1) * cosw + twoSqrtAAlpha, -2 * ((A - 1) + (A + 1) * cosw),
                   (A + 1) + (A - 1) * cosw - twoSqrtAAlpha);
        else if (isShelf)
            store (coefficients,
                   A * ((A + 1) + (A - 1) * cosw + twoSqrtAAlpha), -2 * A * ((A - 1) + (A + 1) * cosw),
                   A * ((A + 1) + (A - 1) * cosw - twoSqrtAAlpha),
                   (A + 1) - (A - 1) * cosw + twoSqrtAAlpha, 2 * ((A - 1) - (A + 1) * cosw),
                   (A + 1) - (A - 1) * cosw - twoSqrtAAlpha);
        else
            store (coefficients, 1 + alpha * A, -2 * cosw, 1 - alpha * A, 1 + alpha / A, -2 * cosw, 1 - alpha / A);
    }

    if (lowEnd || highEnd)
    {
        const int second = lowEnd ? numBands : numBands + 1;
        const bool on = isCut && slope == 1 && ! cache.skipped;
        if (on)
        {
            // Old state is cleared only when the section comes on. While it keeps running its
            // state is kept, so moving the corner does not interrupt the sound.
            if (! cache.secondSectionOn)
                stages[(std::size_t) second].clear();
            // Two identical sections: twice the slope, the same corner.
            std::copy_n (coefficients.coefficients.begin(), 5, stages[(std::size_t) second].coefficients->coefficients.getRawDataPointer());
        }
        cache.secondSectionOn = on;
    }
}

void EqEffect::buildChain() noexcept
{
    chainLength = 0;
    auto add = [this] (int stage, bool use)
    {
        if (use)
            chain[(std::size_t) chainLength++] = stage;
    };

    // Each second section directly follows its first. With only band 3 boosted the chain is just
    // stage 3; with everything on it fills all numStages places.
    add (0, ! bands[0].skipped);
    add (numBands, bands[0].secondSectionOn);
    for (int b = 1; b < numBands - 1; ++b)
        add (b, ! bands[(std::size_t) b].skipped);
    add (numBands - 1, ! bands[numBands - 1].skipped);
    add (numBands + 1, bands[numBands - 1].secondSectionOn);
}

void EqEffect::process (const RackBlock& block) noexcept
{
    // Channels beyond the prepared count have no state and pass unfiltered.
    const int numChannels = std::min (block.numChannels, (int) stages[0].s1.size());
    if (chainLength == 0 || numChannels < 1 || block.numSamples < 1)
        return;

    for (int p = 0; p < chainLength; ++p)
    {
        auto& stage = stages[(std::size_t) chain[(std::size_t) p]];
        const auto* c = stage.coefficients->coefficients.begin();
        const float b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[3], a2 = c[4];

        for (int ch = 0; ch < numChannels; ++ch)
        {
            float s1 = stage.s1[(std::size_t) ch], s2 = stage.s2[(std::size_t) ch];
            auto* x = block.channels[ch];
            for (int i = 0; i < block.numSamples; ++i)
            {
                const float in = x[i];
                // Transposed direct form II: two state values per channel carry everything from
                // one sample to the next.
                const float out = b0 * in + s1;
                s1 = b1 * in - a1 * out + s2;
                s2 = b2 * in - a2 * out;
                x[i] = out;
            }
            // Done once per block, outside the sample loop. A NaN in the state is also dropped
            // here, so it cannot circulate into later blocks.
            DspMath::flushToZero (s1);
            DspMath::flushToZero (s2);
            stage.s1[(std::size_t) ch] = s1;
            stage.s2[(std::size_t) ch] = s2;
        }
    }
}

void EqEffect::clearState() noexcept
{
    for (auto& stage : stages)
        stage.clear();
}

template <>
std::unique_ptr<RackEffect> RackEffectFactory::make<EqEffect>()
{
    return std::make_unique<EqEffect>();
}
