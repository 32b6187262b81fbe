/*
 * Whitens each channel with one lattice and resynthesises it with another, whose coefficients come
 * from a frequency-warped envelope. process cuts a block at hop boundaries and calls analyse at
 * each, which turns the ring of recent mono samples into two coefficient sets and a gain.
 * processSample feeds that ring, tracks the levels analyse reads for its guards, and runs the
 * lattices. Channels share the coefficients but have their own lattice states. prepare must come
 * first, since it sizes the buffers the other steps index.
 */
#include "FormantShifter.h"

#include "LevinsonDurbin.h"
#include "LpcLattice.h"
#include "NonFiniteGuard.h"

#include <algorithm>
#include <cmath>

namespace
{
float smoothstep (float x) noexcept { return x * x * (3.0f - 2.0f * x); }

float lerp (float a, float b, float u) noexcept { return a + (b - a) * u; }

// Pole of a one-pole smoother that covers about 63 percent of a step in the given time. 1 ms at
// 44100 Hz is 44.1 samples, giving about 0.978; the floor of one sample keeps the division valid.
float coefficientFor (double seconds, double rate) noexcept
{
    return (float) std::exp (-1.0 / std::max (seconds * rate, 1.0));
}

// One-pole follower: coefficient by direction.
float follow (float level, float input, float rising, float falling) noexcept
{
    const float c = input > level ? rising : falling;
    return c * level + (1.0f - c) * input;
}

void flushTiny (float& value) noexcept
{
    if (std::abs (value) < 1.0e-15f)
        value = 0.0f;
}
}

void FormantShifter::prepare (double sampleRate, int maximumBlock, int channels)
{
    const double r = sampleRate > 1000.0 ? sampleRate : 44100.0;
    analysisRate = r;
    numChannels = std::max (1, channels);
    maximumBlockSize = std::max (0, maximumBlock);

    // The order grows by two for each 4 kHz of sample rate, plus 8: at 44100 Hz q is 11 and the
    // order 30. The frame is 12 ms, 529 samples here, and at least four orders long so that the
    // longest lag still sums many products.
    const long q = std::lround (r / 4000.0);
    order = q < 2 ? 12 : (int) std::min (2 * q, 32L) + 8;
    frameLength = std::max (96, std::max (4 * order, (int) std::min (std::lround (0.012 * r), 2048L)));
    hop = (int) juce::jlimit (32L, 1024L, std::lround (0.00533 * r));
    // The hop must be a multiple of the coefficient interval so that a crossfade holds whole
    // interpolation steps. At 44100 Hz it rounds to 235 samples and drops to 232.
    hop -= hop % coefficientInterval;
    fftSize = r > 96000.0 ? 2048 : 1024;
    numBins = fftSize / 2 + 1;
    crossfadeStep = 1.0f / (float) hop;

    const auto p1 = (std::size_t) order + 1;
    ring.assign ((std::size_t) frameLength * 2, 0.0f);
    window.assign ((std::size_t) frameLength, 0.0f);
    frame.assign ((std::size_t) frameLength, 0.0f);
    for (auto* v : { &autocorrelation, &smoothedAutocorrelation, &normalisedAutocorrelation, &warpedAutocorrelation,
                     &lagWindow, &bandwidthBase, &predictor, &warpedPredictor })
        v->assign (p1, 0.0f);
    for (auto* v : { &analysisOld, &analysisNew, &warpedOld, &warpedNew, &analysisK, &synthesisK })
        v->assign ((std::size_t) order, 0.0f);
    for (auto* v : { &envelope, &smoothedEnvelope, &targetEnvelope, &preEmphasisResponse, &bandWeight })
        v->assign ((std::size_t) numBins, 0.0f);
    cosineTable.assign ((std::size_t) fftSize, 0.0f);
    fftBuffer.assign ((std::size_t) fftSize * 2, 0.0f);
    analysisStates.assign ((std::size_t) numChannels, std::vector<float> ((std::size_t) order, 0.0f));
    synthesisStates.assign ((std::size_t) numChannels, std::vector<float> ((std::size_t) order, 0.0f));
    fft = std::make_unique<juce::dsp::FFT> (juce::roundToInt (std::log2 (fftSize)));

    const juce::dsp::ProcessSpec spec { r, (juce::uint32) std::max (1, maximumBlockSize), 1 };
    lowPass.prepare (spec);
    lowPass.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    lowPass.setResonance (0.70710677f);
    lowPass.setCutoffFrequency ((float) std::min (0.4 * r, 10000.0));
    highPass.prepare (spec);
    highPass.setType (juce::dsp::StateVariableTPTFilterType::highpass);
    highPass.setResonance (0.70710677f);
    highPass.setCutoffFrequency ((float) std::min (0.35 * r, 4500.0));

    fastAttack = coefficientFor (0.001, r);
    fastRelease = coefficientFor (0.010, r);
    slowCoefficient = coefficientFor (0.120, r);
    bandAttack = coefficientFor (0.003, r);
    bandRelease = coefficientFor (0.040, r);
    guardFall = coefficientFor (0.0005, r);
    guardRise = coefficientFor (0.070, r);
    // The smoothing runs once per analysis, so its 45 ms time constant becomes a factor per hop:
    // 232 samples at 44100 Hz give about 0.89.
    hopSmoothing = (float) std::exp (-(double) hop / std::max (0.045 * r, 1.0));
    preEmphasis = (float) juce::jlimit (0.5, 0.9995, 1.0 - juce::MathConstants<double>::twoPi * 80.0 / r);

    const double twoPi = juce::MathConstants<double>::twoPi;
    for (int n = 0; n < frameLength; ++n)
        window[(std::size_t) n] = (float) (0.54 - 0.46 * std::cos (twoPi * n / std::max (frameLength - 1, 1)));

    for (int k = 0; k <= order; ++k)
    {
        const double base = -0.5 * std::pow (twoPi * k / r, 2.0);
        bandwidthBase[(std::size_t) k] = (float) base;
        lagWindow[(std::size_t) k] = (float) std::exp (base * 100.0 * 100.0); // a 100 Hz Gaussian lag window
    }

    const double c = preEmphasis;
    const double m0 = std::min (0.3 * r, 6000.0), m1 = std::min (0.45 * r, 9000.0);
    const double pi = juce::MathConstants<double>::pi;
    for (int j = 0; j < numBins; ++j)
    {
        const double f = j * 0.5 * r / std::max (numBins - 1, 1);
        preEmphasisResponse[(std::size_t) j] = (float) std::max (1.0 + c * c - 2.0 * c * std::cos (pi * j / std::max (numBins - 1, 1)), 1.0e-20);

        // The shift acts fully between 120 Hz and m0 and fades to nothing at 60 Hz and m1. At
        // 44100 Hz m0 is 6000 and m1 9000, so 90 Hz and 7500 Hz both get a weight of 0.5.
        double weight = 0.0;
        if (m0 > 120.0)
        {
            const double fadeIn = 0.5 - 0.5 * std::cos (pi * juce::jlimit (0.0, 1.0, (f - 60.0) / 60.0));
            const double fadeOut = m1 > m0 ? 0.5 - 0.5 * std::cos (pi * juce::jlimit (0.0, 1.0, (f - m0) / (m1 - m0)))
                                           : (f >= m1 ? 1.0 : 0.0);
            weight = juce::jlimit (0.0, 1.0, (1.0 - fadeOut) * fadeIn);
        }
        bandWeight[(std::size_t) j] = (float) weight;
    }

    for (int k = 0; k < fftSize; ++k)
        cosineTable[(std::size_t) k] = (float) std::cos (twoPi * k / fftSize);

    const int steps = (int) std::floor (0.03 * sampleRate);
    semitones.reset (steps);
    onOffFade.reset (steps);
    settleSmoothers();
    reset();
}

void FormantShifter::setSemitones (float newSemitones) noexcept
{
    semitoneTarget = juce::jlimit (-12.0f, 12.0f, newSemitones);
    semitones.setTargetValue (semitoneTarget);
    onOffFade.setTargetValue (semitoneTarget == 0.0f ? 0.0f : 1.0f);
}

void FormantShifter::settleSmoothers() noexcept
{
    semitones.setCurrentAndTargetValue (semitones.getTargetValue());
    onOffFade.setCurrentAndTargetValue (onOffFade.getTargetValue());
}

void FormantShifter::reset() noexcept
{
    lowPass.reset();
    highPass.reset();

    for (auto* v : { &ring, &frame, &autocorrelation, &smoothedAutocorrelation, &normalisedAutocorrelation, &warpedAutocorrelation,
                     &predictor, &warpedPredictor, &analysisOld, &analysisNew, &warpedOld, &warpedNew, &analysisK, &synthesisK,
                     &envelope, &smoothedEnvelope, &targetEnvelope, &fftBuffer })
        std::fill (v->begin(), v->end(), 0.0f);
    for (auto* states : { &analysisStates, &synthesisStates })
        for (auto& s : *states)
            std::fill (s.begin(), s.end(), 0.0f);

    untilAnalysis = 0;
    untilInterpolation = 0;
    writePosition = 0;
    crossfade = 1.0f;
    previousV = fastLevel = slowLevel = highBandLevel = lowBandLevel = 0.0f;
    transientGuard = 1.0f;
    largestRatio = 0.0f;
    oldGain = newGain = outputGain = analysisError = 1.0f;
}

void FormantShifter::process (float* const* channels, int channelsGiven, int numSamples, float* const* dry) noexcept
{
    const int n = std::min (channelsGiven, numChannels);
    const int m = std::min (numSamples, maximumBlockSize);
    if (n < 1 || m < 1)
        return;

    // Once the fade-out has ended, the state is cleared a single time, so a later fade-in starts
    // from silence rather than from old audio.
    if (! onOffFade.isSmoothing() && onOffFade.getCurrentValue() <= 0.0f && onOffFade.getTargetValue() <= 0.0f)
    {
        if (active)
        {
            reset();
            active = false;
        }
        semitones.skip (m);
        return;
    }

    active = true;
    const bool fading = onOffFade.isSmoothing() || onOffFade.getTargetValue() != 1.0f;
    if (fading)
        for (int c = 0; c < n; ++c)
            std::copy (channels[c], channels[c] + m, dry[c]);

    for (int done = 0; done < m;)
    {
        if (untilAnalysis < 1)
        {
            analyse();
            untilAnalysis = hop;
        }

        // A run stops at the next hop boundary and the remaining count carries over to the next
        // call, so the hop grid does not depend on the block size. With a hop of 232, a 512-sample
        // block starting at a boundary runs 232, 232 and 48 samples, leaving 184.
        const int run = std::min (untilAnalysis, m - done);
        for (int i = 0; i < run; ++i)
            processSample (channels, n, done + i);

        untilAnalysis -= run;
        done += run;
    }

    lowPass.snapToZero();
    highPass.snapToZero();
    for (auto* states : { &analysisStates, &synthesisStates })
        for (auto& s : *states)
            for (auto& v : s)
                flushTiny (v);
    for (auto* v : { &previousV, &fastLevel, &slowLevel, &highBandLevel, &lowBandLevel })
        flushTiny (*v);

    if (fading)
    {
        for (int i = 0; i < m; ++i)
        {
            const float v = onOffFade.getNextValue();
            for (int c = 0; c < n; ++c)
                channels[c][i] = channels[c][i] * v + dry[c][i] * (1.0f - v);
        }
    }
}

// Moves both lattice sets linearly from the previous analysis to the newest. A weighted mean of
// reflection coefficients below 1 in magnitude stays below 1, so the filters in between stay
// stable. The guard then pulls synthesis toward analysis: at 0 the two lattices would cancel and
// the gain would be 1.
void FormantShifter::interpolateCoefficients() noexcept
{
    const float a = juce::jlimit (0.0f, 1.0f, crossfade);
    const float z = juce::jlimit (0.0f, 1.0f, transientGuard);

    for (int i = 0; i < order; ++i)
    {
        const auto k = (std::size_t) i;
        analysisK[k] = lerp (analysisOld[k], analysisNew[k], a);
        synthesisK[k] = lerp (analysisK[k], lerp (warpedOld[k], warpedNew[k], a), z);
    }

    outputGain = 1.0f + z * (lerp (oldGain, newGain, a) - 1.0f);
}

void FormantShifter::processSample (float* const* channels, int n, int index) noexcept
{
    float x = 0.0f;
    for (int c = 0; c < n; ++c)
        x += channels[c][index];
    x /= (float) n;

    float v = lowPass.processSample (0, x);
    if (! NonFiniteGuard::isFinite (v))
    {
        // A NaN or infinity must not reach the analysis, whose state outlives the input.
        lowPass.reset();
        highPass.reset();
        v = 0.0f;
    }

    const float magnitude = std::abs (v);
    fastLevel = follow (fastLevel, magnitude, fastAttack, fastRelease);
    slowLevel = slowCoefficient * slowLevel + (1.0f - slowCoefficient) * magnitude;

    const float g = highPass.processSample (0, v);
    highBandLevel = follow (highBandLevel, std::abs (g), bandAttack, bandRelease);
    lowBandLevel = follow (lowBandLevel, magnitude, bandAttack, bandRelease);

    const float ratio = fastLevel / (slowLevel + 1.0e-7f);
    largestRatio = std::max (largestRatio, ratio);
    // A fast level of up to twice the slow one leaves the guard at 1; beyond that it closes
    // linearly, to 0.625 at a ratio of 3.5 and 0.25 from 5 on. It closes with a 0.5 ms time
    // constant and reopens with one of 70 ms.
    const float guardTarget = ratio < 2.0f ? 1.0f : 1.0f - 0.75f * (std::min (ratio, 5.0f) - 2.0f) / 3.0f;
    const float guardCoefficient = transientGuard > guardTarget ? guardFall : guardRise;
    transientGuard = guardCoefficient * transientGuard + (1.0f - guardCoefficient) * guardTarget;

    const float e = v - preEmphasis * previousV;
    previousV = v;
    ring[(std::size_t) writePosition] = e;
    // The second copy makes the last frameLength samples contiguous from writePosition. With a
    // length of 4 and samples 1 to 5 written, the ring holds 5 2 3 4 5 2 3 4, and reading from
    // position 1 gives 2 3 4 5.
    ring[(std::size_t) (writePosition + frameLength)] = e;
    if (++writePosition >= frameLength)
        writePosition = 0;

    if (untilInterpolation < 1)
    {
        interpolateCoefficients();
        untilInterpolation = coefficientInterval;
    }

    crossfade = std::min (crossfade + crossfadeStep, 1.0f);

    for (int c = 0; c < n; ++c)
    {
        auto* t = synthesisStates[(std::size_t) c].data();
        const float residual = LpcLattice::analyse (analysisK.data(), analysisStates[(std::size_t) c].data(), order, channels[c][index]);
        float y = LpcLattice::synthesise (synthesisK.data(), t, order, residual);

        if (NonFiniteGuard::isFinite (y))
        {
            y = juce::jlimit (-10000.0f, 10000.0f, y);
        }
        else
        {
            std::fill (t, t + order, 0.0f);
            y = 0.0f;
        }

        // The limited output goes into the lattice's first state, so an overshoot is not stored
        // there at full size. outputGain is applied afterwards and stays out of the recursion.
        t[0] = y;
        channels[c][index] = y * outputGain;
    }

    --untilInterpolation;
}

// Evaluates the fitted all-pole model: the zero-padded predictor is transformed and the inverse of
// its squared magnitude taken at each bin. Scaling to a mean of 1 leaves just the shape; the gain
// in analyse deals with level.
void FormantShifter::computeEnvelope() noexcept
{
    std::fill (fftBuffer.begin(), fftBuffer.end(), 0.0f);
    std::copy (predictor.begin(), predictor.end(), fftBuffer.begin());
    fft->performRealOnlyForwardTransform (fftBuffer.data(), true);

    double sum = 0.0;
    for (int j = 0; j < numBins; ++j)
    {
        const float re = fftBuffer[(std::size_t) (2 * j)], im = fftBuffer[(std::size_t) (2 * j + 1)];
        const float w = 1.0f / std::max (re * re + im * im, 1.0e-20f);
        envelope[(std::size_t) j] = w;
        sum += w;
    }

    const auto mean = (float) std::max (sum / numBins, 1.0e-20);
    for (auto& w : envelope)
        w /= mean;
}

void FormantShifter::computeTargetEnvelope (float warp) noexcept
{
    // Reading the source in steps of warp can jump over narrow peaks, so bins are averaged first
    // when warp is large. The largest warp analyse passes is 2, where the half width rounds to 1
    // and gives a three-bin mean.
    const int halfWidth = juce::jlimit (0, 8, (int) std::lroundf ((warp - 1.0f) * 0.5f));
    if (halfWidth >= 1)
    {
        for (int j = 0; j < numBins; ++j)
        {
            const int from = std::max (j - halfWidth, 0), to = std::min (j + halfWidth, numBins - 1);
            float sum = 0.0f;
            for (int i = from; i <= to; ++i)
                sum += envelope[(std::size_t) i];
            smoothedEnvelope[(std::size_t) j] = sum / (float) (to - from + 1);
        }
    }
    else
    {
        std::copy (envelope.begin(), envelope.end(), smoothedEnvelope.begin());
    }

    const float lastBin = (float) (numBins - 1);
    for (int j = 0; j < numBins; ++j)
    {
        const auto jj = (std::size_t) j;
        // Bin j takes its shape from bin j * warp: with a warp of 2, an octave down, bin 100 reads
        // bin 200, so a peak there moves to 100. Positions past the last bin hold its value.
        const float q = std::min ((float) j * warp, lastBin);
        const int i = (int) q;
        const int i2 = std::min (i + 1, numBins - 1);
        const float u = q - (float) i;
        // The envelope carries the pre-emphasis tilt, so the source is divided by the response at
        // its own bin and multiplied by that at the destination. Cross-multiplying puts this in
        // one division, whose ratio is limited to about 18 dB of power either way.
        const float moved = lerp (smoothedEnvelope[(std::size_t) i], smoothedEnvelope[(std::size_t) i2], u) * preEmphasisResponse[jj];
        const float here = lerp (preEmphasisResponse[(std::size_t) i], preEmphasisResponse[(std::size_t) i2], u) * envelope[jj];
        const float ratio = juce::jlimit (0.0158f, 63.1f, moved / std::max (here, 1.0e-20f));
        targetEnvelope[jj] = envelope[jj] * (1.0f + bandWeight[jj] * (ratio - 1.0f));
    }
}

// Inverse transform of a real, even power spectrum, done as a cosine sum because just order + 1
// lags are needed. The two end bins count once and the inner bins twice, for their mirror images.
void FormantShifter::computeWarpedAutocorrelation (float warp) noexcept
{
    const int half = fftSize / 2;
    const int mask = fftSize - 1;
    const float invN = 1.0f / (float) fftSize;

    for (int k = 0; k <= order; ++k)
    {
        float sum = 0.0f;
        int index = 0;
        for (int j = 1; j < half; ++j)
        {
            // Steps to j * k modulo the table length, which must be a power of two: with 1024
            // entries and k = 30, index 1020 becomes 1050 and wraps to 26.
            index = (index + k) & mask;
            sum += targetEnvelope[(std::size_t) j] * cosineTable[(std::size_t) index];
        }
        const float edge = (k & 1) ? -targetEnvelope[(std::size_t) half] : targetEnvelope[(std::size_t) half];
        warpedAutocorrelation[(std::size_t) k] = (targetEnvelope[0] + edge + 2.0f * sum) * invN;
    }

    // Downward shifts widen the formant bandwidths.
    const float beta = juce::jlimit (0.0f, 300.0f, (warp - 1.0f) * 100.0f);
    if (beta > 0.0f)
        for (int k = 1; k <= order; ++k)
            warpedAutocorrelation[(std::size_t) k] *= std::exp (bandwidthBase[(std::size_t) k] * beta * beta);

    const float energy = std::max (warpedAutocorrelation[0], 1.0e-20f);
    for (int k = 1; k <= order; ++k)
        warpedAutocorrelation[(std::size_t) k] /= energy;
    warpedAutocorrelation[0] = 1.0f;
}

void FormantShifter::analyse() noexcept
{
    // The model the last crossfade ended on becomes the start of the next, so the coefficients do
    // not jump. The vectors have equal sizes, so these assignments copy without allocating.
    analysisOld = analysisNew;
    warpedOld = warpedNew;
    oldGain = newGain;

    // Frame: the ring from the write position on, oldest first.
    const float* oldestFirst = ring.data() + writePosition;
    for (int t = 0; t < frameLength; ++t)
        frame[(std::size_t) t] = oldestFirst[t] * window[(std::size_t) t];

    for (int k = 0; k <= order; ++k)
    {
        float sum = 0.0f;
        for (int t = 0; t + k < frameLength; ++t)
            sum += frame[(std::size_t) t] * frame[(std::size_t) (t + k)];
        autocorrelation[(std::size_t) k] = sum;
    }
    // Raising lag 0 by 0.01 percent acts like a faint noise floor and keeps the recursion well
    // conditioned; the lower limit keeps silence from causing a division by zero.
    autocorrelation[0] = std::max (autocorrelation[0] * 1.0001f, 1.0e-20f);
    for (int k = 1; k <= order; ++k)
        autocorrelation[(std::size_t) k] *= lagWindow[(std::size_t) k];

    // A frame with a strong attack is not smoothed with the frames before it.
    const float s = largestRatio > 3.0f ? 0.0f : hopSmoothing;
    for (int k = 0; k <= order; ++k)
        smoothedAutocorrelation[(std::size_t) k] = smoothedAutocorrelation[(std::size_t) k] * s + autocorrelation[(std::size_t) k] * (1.0f - s);
    smoothedAutocorrelation[0] = std::max (smoothedAutocorrelation[0], 1.0e-20f);
    for (int k = 0; k <= order; ++k)
        normalisedAutocorrelation[(std::size_t) k] = smoothedAutocorrelation[(std::size_t) k] / smoothedAutocorrelation[0];
    normalisedAutocorrelation[0] = 1.0f;

    analysisError = juce::jlimit (1.0e-12f, 1.0f, levinsonDurbin (normalisedAutocorrelation.data(), order, predictor.data(), analysisNew.data()));

    computeEnvelope();

    const float shift = semitones.skip (hop);
    // Noisy rises as the high band goes from 35 to 70 percent of the low-passed level, voiced
    // rises as the prediction error falls from 0.6 to 0.12, and loud opens between levels of about
    // 0.00032 and 0.0032.
    const float noisy = juce::jlimit (0.0f, 1.0f, (highBandLevel / (lowBandLevel + 1.0e-7f) - 0.35f) / 0.35f);
    const float voiced = juce::jlimit (0.0f, 1.0f, (0.6f - analysisError) / 0.48f);
    const float loud = juce::jlimit (0.0f, 1.0f, (lowBandLevel - 3.1623e-4f) / 0.00284607f);
    // Low level alone can cancel the shift, while full noise leaves 15 percent and an unvoiced
    // frame 45. With noisy at 0.5 and the others at 1 the amount is 0.575, so 12 semitones become
    // 6.9.
    lastShiftAmount = juce::jlimit (0.0f, 1.0f, (1.0f - 0.85f * smoothstep (noisy)) * (0.45f + 0.55f * smoothstep (voiced)) * smoothstep (loud));
    lastEffectiveShift = lastShiftAmount * shift;

    const float t = lastEffectiveShift < -12.0f ? -1.0f : std::min (lastEffectiveShift, 12.0f) / 12.0f;
    const float warp = 1.0f / std::max (std::pow (2.0f, t), 1.0f / 32.0f);

    computeTargetEnvelope (warp);
    computeWarpedAutocorrelation (warp);

    const float warpedError = levinsonDurbin (warpedAutocorrelation.data(), order, warpedPredictor.data(), warpedNew.data());
    // Whitening scales the energy by analysisError and synthesis by 1 / warpedError, so the square
    // root of the quotient offsets the change in level: a warped error of 0.04 against 0.16 gives
    // 0.5.
    newGain = juce::jlimit (0.125f, 8.0f, std::sqrt (juce::jlimit (1.0e-12f, 1.0f, warpedError) / analysisError));

    crossfade = 0.0f;
    untilInterpolation = 0;
    largestRatio = 0.0f;
}
