/*
 * Feeds a mono, bass-shelved and softly driven input into up to three parallel spring loops and
 * pans their outputs to stereo. For each sample a running spring reads its delay line, filters and
 * limits the result together with the drive, passes it through its allpass chain and pushes it
 * back into the line. The resonance peak and the level act only on the output, outside the loop.
 * Tone changes wait for the next process call, while spring count changes fade through the level
 * ramps.
 */
#include "SpringReverbNetwork.h"
#include "DspMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float driveScale = 2.2f;

}

void SpringReverbNetwork::Biquad::flush() noexcept
{
    DspMath::flushToZero (s1);
    DspMath::flushToZero (s2);
}

void SpringReverbNetwork::Spring::clear() noexcept
{
    line.reset();
    allpassStates.fill (0.0f);
    lowPassState = 0.0f;
    highPassPreviousInput = highPassOutput = 0.0f;
    peak.clear();
    // A cleared spring has nothing left to fade, so its level goes straight to the target. The
    // wobble phase is left where it was.
    level.setCurrentAndTargetValue (level.getTargetValue());
    running = false;
}

SpringReverbNetwork::SpringReverbNetwork()
{
    setSpringCount (springCount);
    // The levels start at 0, so without this the first spring would fade in.
    settleLevels();
}

void SpringReverbNetwork::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    for (std::size_t k = 0; k < springs.size(); ++k)
    {
        auto& spring = springs[k];
        // Each line holds slightly more than its centre delay plus wobble: the first spring needs
        // at most 41.02 ms and gets 42 ms.
        spring.line.setMaximumDelayInSamples ((int) std::ceil (SpringConstants::lineSeconds[k] * sampleRate));
        // One channel and a block size of one are enough, because the loop pushes and pops single
        // samples of a mono signal.
        spring.line.prepare ({ sampleRate, 1, 1 });
        spring.level.reset ((int) std::floor (0.03 * sampleRate));
    }

    setup();
    setSpringCount (springCount);
    // Comes last, so that the levels jump to the targets just set and the lines start empty.
    clear();
}

void SpringReverbNetwork::setup() noexcept
{
    setupPending = false;
    const double sr = sampleRate;

    {
        // Low shelf at 250 Hz, -8..+8 dB.
        const double gainDb = ((double) bass - 0.5) * 16.0;
        // Half bass gives 0 dB and A = 1, where numerator and denominator are equal and the shelf
        // passes its input unchanged.
        const double A = std::pow (10.0, gainDb / 40.0);
        const double w0 = DspMath::twoPi * 250.0 / sr;
        const double cosw = std::cos (w0);
        const double alpha = std::sin (w0) / (2.0 * 0.707);
        const double sqrtA2alpha = 2.0 * std::sqrt (A) * alpha;

        const double b0 = A * ((A + 1) - (A - 1) * cosw + sqrtA2alpha);
        const double b1 = 2 * A * ((A - 1) - (A + 1) * cosw);
        const double b2 = A * ((A + 1) - (A - 1) * cosw - sqrtA2alpha);
        const double a0 = (A + 1) + (A - 1) * cosw + sqrtA2alpha;
        const double a1 = -2 * ((A - 1) + (A + 1) * cosw);
        const double a2 = (A + 1) + (A - 1) * cosw - sqrtA2alpha;

        bassShelf.b0 = (float) (b0 / a0);
        bassShelf.b1 = (float) (b1 / a0);
        bassShelf.b2 = (float) (b2 / a0);
        bassShelf.a1 = (float) (a1 / a0);
        bassShelf.a2 = (float) (a2 / a0);
    }

    for (std::size_t k = 0; k < springs.size(); ++k)
    {
        const auto& row = springConstantsTable[k];
        auto& spring = springs[k];

        spring.centreDelay = (float) (row.centreDelayMs * 0.001 * sr);
        spring.lfoDepth = (float) (row.lfoDepthMs * 0.001 * sr);
        spring.lfoIncrement = row.lfoRateHz / sr;
        // The gain per pass that decays by 60 dB over t60Seconds: the first spring, 41 ms and 2 s,
        // gets about 0.868. The loop filters shorten that further.
        spring.loopGain = (float) std::pow (10.0, -3.0 * (row.centreDelayMs * 0.001) / row.t60Seconds);

        // Treble shifts the corner by an octave either way: 3200 Hz becomes 1600 at 0 and 6400 at
        // 1, before the limits below.
        const double f = row.loopLowPassHz * std::pow (2.0, ((double) treble - 0.5) * 2.0);
        spring.lowPassCoefficient = DspMath::onePole (f < 500.0 ? 500.0 : std::min ({ f, (double) cut, 0.45 * sr }), sr);

        // DC blocker: from 80 Hz at no bass down to 20 Hz at full bass.
        spring.highPassPole = (float) std::exp (-DspMath::twoPi * (80.0 - 60.0 * (double) bass) / sr);

        // The gain at the peak frequency is A squared, so 3 dB gives A of about 1.19 and a peak
        // gain of about 1.41.
        const double A = std::pow (10.0, row.peakGainDb / 40.0);
        const double w0 = DspMath::twoPi * row.peakHz / sr;
        const double cosw = std::cos (w0);
        const double alpha = std::sin (w0) / (2.0 * row.peakQ);
        const double a0 = 1.0 + alpha / A;
        spring.peak.b0 = (float) ((1.0 + alpha * A) / a0);
        spring.peak.b1 = (float) (-2.0 * cosw / a0);
        spring.peak.b2 = (float) ((1.0 - alpha * A) / a0);
        spring.peak.a1 = (float) (-2.0 * cosw / a0);
        spring.peak.a2 = (float) ((1.0 - alpha / A) / a0);
    }
}

void SpringReverbNetwork::setSpringCount (int count) noexcept
{
    springCount = std::clamp (count, 1, SpringConstants::numSprings);
    // Scaling by the root of the count keeps the summed power roughly steady for unrelated
    // signals: 1, 0.707 or 0.577 for one, two or three springs.
    const float level = 1.0f / std::sqrt ((float) springCount);

    // Only targets are set, so a spring fades in or out while process runs.
    springs[0].level.setTargetValue (level);
    springs[1].level.setTargetValue (springCount > 1 ? level : 0.0f);
    springs[2].level.setTargetValue (springCount >= 3 ? level : 0.0f);
}

void SpringReverbNetwork::setTone (float newBass, float newTreble, float newCutHz) noexcept
{
    newBass = std::clamp (newBass, 0.0f, 1.0f);
    newTreble = std::clamp (newTreble, 0.0f, 1.0f);
    newCutHz = std::clamp (newCutHz, 1500.0f, 20000.0f);

    if (newBass != bass || newTreble != treble || newCutHz != cut)
    {
        bass = newBass;
        treble = newTreble;
        cut = newCutHz;
        // The trigonometry is left to the next process call, so several changes before it cost one
        // setup.
        setupPending = true;
    }
}

void SpringReverbNetwork::settleLevels() noexcept
{
    for (auto& spring : springs)
        spring.level.setCurrentAndTargetValue (spring.level.getTargetValue());
}

float SpringReverbNetwork::readLoop (Spring& spring, float drive) noexcept
{
    // At 44.1 kHz the first spring's delay swings by about 0.9 samples around 1808.
    const float d = (float) std::sin (DspMath::twoPi * spring.lfoPhase) * spring.lfoDepth + spring.centreDelay;
    spring.lfoPhase += spring.lfoIncrement;
    if (spring.lfoPhase >= 1.0)
        spring.lfoPhase -= 1.0;

    // Pops before process pushes this sample. Both must happen once per sample for a running
    // spring, since each moves its own position in the line and an unmatched call would shift the
    // delay.
    const float r = spring.line.popSample (0, std::min (d, (float) spring.line.getMaximumDelayInSamples()));

    spring.lowPassState += (r - spring.lowPassState) * spring.lowPassCoefficient;
    spring.highPassOutput = spring.highPassPole * spring.highPassOutput + (spring.lowPassState - spring.highPassPreviousInput);
    // Updated after the output above, which needs the previous sample's low-passed value to form
    // the difference that removes DC.
    spring.highPassPreviousInput = spring.lowPassState;

    // Nearly linear for small signals and bounded at 2 either way, so the loop cannot grow without
    // limit.
    return 2.0f * std::tanh ((spring.loopGain * spring.highPassOutput + drive) * 0.5f);
}

void SpringReverbNetwork::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numChannels < 1 || numSamples < 1)
        return;

    // Coefficients change between blocks only, and the filter states carry on, so the tail is not
    // cut.
    if (setupPending)
        setup();

    const bool stereo = numChannels > 1;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = stereo ? (channels[0][i] + channels[1][i]) * 0.5f : channels[0][i];
        const float y = bassShelf.process (x);
        // Dividing by driveScale restores unity gain for quiet input, while loud input saturates
        // at about 0.45.
        const float drive = std::tanh (driveScale * y) / driveScale;

        std::array<float, SpringConstants::numSprings> v {};
        std::array<float, SpringConstants::numSprings> w {};
        std::array<bool, SpringConstants::numSprings> runs {};

        for (std::size_t k = 0; k < springs.size(); ++k)
        {
            auto& spring = springs[k];
            w[k] = spring.level.getNextValue();
            // A spring on its way to 0 keeps running until its ramp has ended, so its tail fades
            // instead of stopping.
            runs[k] = w[k] > 0.0f || spring.level.isSmoothing();

            if (runs[k])
            {
                spring.running = true;
                v[k] = readLoop (spring, drive);
            }
            else if (spring.running)
            {
                // Done once when the fade-out is over, as clear resets running. The spring then
                // starts silent when it is switched on again.
                spring.clear();
            }
        }

        // Dispersion: the springs' allpass chains side by side, so that three independent
        // dependency chains overlap. A silent spring's chain holds zeros and stays at zero.
        for (int s = 0; s < SpringConstants::maximumAllpassSections; ++s)
        {
            for (std::size_t k = 0; k < springs.size(); ++k)
            {
                // The chains differ in length, 36, 28 and 44 sections, so a shorter one drops out
                // of the later passes with its v finished.
                if (s < springConstantsTable[k].allpassSections)
                {
                    const float c = springConstantsTable[k].allpassCoefficient;
                    auto& state = springs[k].allpassStates[(std::size_t) s];
                    const float out = c * v[k] + state;
                    // Uses the new output, so it must follow the line above. One state per section
                    // is enough to pass all frequencies at equal level while delaying them
                    // differently.
                    state = v[k] - c * out;
                    v[k] = out;
                }
            }
        }

        float left = 0.0f, right = 0.0f;
        for (std::size_t k = 0; k < springs.size(); ++k)
        {
            if (! runs[k])
                continue;

            auto& spring = springs[k];
            // Closes the loop with the dispersed signal, so each round trip is dispersed again.
            // The peak and level come after the push; inside the loop their gains would build up
            // with every pass.
            spring.line.pushSample (0, v[k]);
            const float o = spring.peak.process (v[k]) * w[k];
            left += springConstantsTable[k].leftGain * o;
            right += springConstantsTable[k].rightGain * o;
        }

        if (stereo)
        {
            channels[0][i] = left;
            channels[1][i] = right;
        }
        else
        {
            // Folds the pan gains to mono; for the first spring, (0.71 + 0.71) * 0.707 is about 1.
            channels[0][i] = (left + right) * 0.70710677f;
        }
    }

    // Flushed once per block rather than per sample, so that decaying filter states do not linger
    // at tiny values.
    for (auto& spring : springs)
    {
        DspMath::flushToZero (spring.lowPassState);
        DspMath::flushToZero (spring.highPassOutput);
        DspMath::flushToZero (spring.highPassPreviousInput);
        spring.peak.flush();
    }
    bassShelf.flush();
}

void SpringReverbNetwork::clear() noexcept
{
    for (auto& spring : springs)
        spring.clear();
    bassShelf.clear();
}
