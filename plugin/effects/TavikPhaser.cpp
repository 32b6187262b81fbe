/*
 * Sweeps a chain of allpass stages by turning an LFO value into a cutoff and then into one shared
 * coefficient. Setters only move smoother targets; process advances the ramps and feeds each
 * channel's last output into its next sample. The centre is normalised against the sample rate
 * held at that moment and prepare does not recompute it, so setCentre belongs after prepare.
 */
#include "TavikPhaser.h"

#include "NonFiniteGuard.h"

#include <algorithm>
#include <cmath>

namespace
{
const float log10Of20 = std::log10 (20.0f);
}

TavikPhaser::TavikPhaser()
    : lfo ([] (float x) { return std::sin (x); })
{
}

void TavikPhaser::prepare (double newSampleRate, int maximumBlockSize, int numChannels)
{
    sampleRate = newSampleRate;
    numChannels = std::max (1, numChannels);

    feedbackSmoothers.assign ((std::size_t) numChannels, Linear {});
    lastOutput.assign ((std::size_t) numChannels, 0.0f);
    states.assign ((std::size_t) numChannels, {});

    // The LFO runs at a quarter of the rate: one value per coefficient update.
    lfo.prepare ({ sampleRate * 0.25, (juce::uint32) (std::max (0, maximumBlockSize) / 4 + 1), 1 });
    // Both ramps last about 50 ms but tick at different rates: at 44100 Hz this one takes 551
    // steps of four samples, the feedback ramp 2205 steps of one.
    lfoRampSteps = (int) std::floor (sampleRate * 0.25 * 0.05);
    feedbackRampSteps = (int) std::floor (0.05 * sampleRate);

    // The new smoothers start with a target of 0, so update must supply the real targets before
    // reset snaps to them. The other order would leave the feedback ramping up from 0.
    update();
    reset();
}

void TavikPhaser::update() noexcept
{
    lfo.setFrequency (rate);
    // The sine swings both ways, so half the depth on each side makes a depth of 1 span the whole
    // 0..1 sweep range.
    lfoAmplitude.setTargetValue (depth * 0.5f);
    for (auto& smoother : feedbackSmoothers)
        smoother.setTargetValue (feedback);
}

void TavikPhaser::reset() noexcept
{
    std::fill (lastOutput.begin(), lastOutput.end(), 0.0f);
    for (auto& s : states)
        s.fill (0.0f);

    lfo.reset(); // phase 0, 50 ms frequency ramp at the LFO's rate
    lfo.setFrequency (rate, true);

    lfoAmplitude.reset (lfoRampSteps);
    lfoAmplitude.setCurrentAndTargetValue (lfoAmplitude.getTargetValue());

    for (auto& smoother : feedbackSmoothers)
    {
        smoother.reset (feedbackRampSteps);
        smoother.setCurrentAndTargetValue (smoother.getTargetValue());
    }

    updateCounter = 0;
}

float TavikPhaser::logTop() const noexcept
{
    return std::log10 (std::min (0.49f * (float) sampleRate, 20000.0f));
}

void TavikPhaser::setCentre (float hz) noexcept
{
    centre = std::min (hz, 0.49f * (float) sampleRate);
    // Maps 20 Hz to 0 and the top of the sweep to 1: at 44100 Hz the top is 20000 Hz, and 1300 Hz
    // lands at about 0.604. The frequency must be above zero for the logarithm.
    normalisedCentre = (std::log10 (centre) - log10Of20) / (logTop() - log10Of20);
}

float TavikPhaser::nextCutoff() noexcept
{
    // The oscillator adds its input to the sine, so a zero input yields the bare LFO value. Call
    // this once per coefficient update, as it advances both the phase and the depth ramp.
    const float v = lfo.processSample (0.0f) * lfoAmplitude.getNextValue();
    const float position = juce::jlimit (0.0f, 1.0f, v + normalisedCentre);
    // Undoes the log scale: position 0.5 with a top of 20000 Hz gives about 632 Hz.
    return std::pow (10.0f, position * (logTop() - log10Of20) + log10Of20);
}

void TavikPhaser::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    numChannels = std::min (numChannels, (int) states.size());
    if (numSamples < 1)
        return;

    const auto pi = juce::MathConstants<double>::pi;
    int counter = updateCounter;

    for (int n = 0; n < numSamples; ++n)
    {
        if (counter == 0)
        {
            currentCutoff = nextCutoff();
            const auto t = (float) std::tan (pi * currentCutoff / sampleRate);
            coefficient = t / (1.0f + t);
        }

        const float g = coefficient;
        for (int c = 0; c < numChannels; ++c)
        {
            auto& s = states[(std::size_t) c];
            float x = channels[c][n] - lastOutput[(std::size_t) c];

            for (auto& stage : s)
            {
                // y is a one-pole low-pass of x, and 2y - x turns it into an allpass whose output
                // feeds the next stage.
                const float v = (x - stage) * g;
                const float y = v + stage;
                stage = y + v;
                x = 2.0f * y - x;
            }

            channels[c][n] = x;
            lastOutput[(std::size_t) c] = x * feedbackSmoothers[(std::size_t) c].getNextValue();
        }

        // Channels that this block does not carry keep their feedback ramps in step.
        for (int c = numChannels; c < (int) feedbackSmoothers.size(); ++c)
            feedbackSmoothers[(std::size_t) c].getNextValue();

        // Wraps from 3 to 0, so the coefficient is renewed on every fourth sample.
        counter = (counter + 1) & 3;
    }

    updateCounter = counter;
}

// Only reports the condition; reset is what zeroes the values checked here.
bool TavikPhaser::hasNonFiniteState() const noexcept
{
    if (! NonFiniteGuard::allFinite (lastOutput.data(), (int) lastOutput.size()))
        return true;

    for (const auto& s : states)
        if (! NonFiniteGuard::allFinite (s.data(), numStages))
            return true;

    return false;
}
