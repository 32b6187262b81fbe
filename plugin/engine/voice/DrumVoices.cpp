/*
 * Synthesises the click and drums one sample at a time from sines and filtered noise. prepare
 * derives the constants from the sample rate and has to run before a voice is started or rendered.
 * A start function only sets levels, phases and counters; renderSample then lets each sounding
 * voice produce its sample and move its own state on. A voice ends by itself when its level drops
 * to the floor or, for the click, when its length is over, and isSilent reads that same state.
 */
#include "DrumVoices.h"

#include <cmath>

namespace
{
    constexpr double twoPi = 6.283185307179586;

    // The factor per sample that brings a level to 0.001 (-60 dB) after `seconds`.
    float decayFactor (double seconds, double sampleRate) noexcept
    {
        // For 0.26 s at 48000 Hz this is 0.001 to the power 1/12480, about 0.99945. The fmax keeps
        // very short times from giving an exponent above 1.
        return (float) std::pow (0.001, 1.0 / std::fmax (1.0, seconds * sampleRate));
    }

    // One-pole low-pass coefficient for a corner frequency.
    float lowPassCoefficient (double hertz, double sampleRate) noexcept
    {
        // 7000 Hz at 48000 Hz gives 1 - exp(-0.916), about 0.6: the filter moves 60% of the way to
        // its input at each sample.
        return (float) (1.0 - std::exp (-twoPi * hertz / sampleRate));
    }

    int atLeastOne (double samples) noexcept
    {
        const auto rounded = (int) std::lround (samples);
        return rounded < 1 ? 1 : rounded;
    }

    void decay (float& level, float factor) noexcept
    {
        // The level reaches the floor of 0.0005 after about 1.1 times the time given to
        // decayFactor, so a 0.26 s kick sounds for about 0.29 s. Setting it to exactly 0 also
        // keeps it from shrinking into denormal numbers.
        level *= factor;

        if (level < DrumVoices::silentLevel)
            level = 0.0f;
    }

    void advance (double& phase, double increment) noexcept
    {
        phase += increment;

        // One subtraction is enough as long as the frequency stays below the sample rate.
        if (phase >= twoPi)
            phase -= twoPi;
    }
}

void DrumVoices::prepare (double sampleRate) noexcept
{
    // The stored rate starts at 48000, so comparing rates alone would skip the first call at 48000
    // Hz and leave the factors at 0. twoPiOverRate is above 0 only once the constants have been
    // computed.
    if (sampleRate == k.sampleRate && k.twoPiOverRate > 0.0)
        return;

    k.sampleRate = sampleRate;
    k.twoPiOverRate = twoPi / sampleRate;
    k.clickLength = atLeastOne (0.04 * sampleRate);
    k.clickAttack = atLeastOne (0.001 * sampleRate);
    k.cymbalDecay = decayFactor (0.055, sampleRate);
    k.cymbalCoefficient = lowPassCoefficient (7000.0, sampleRate);
    k.snareNoiseDecay = decayFactor (0.16, sampleRate);
    k.snareToneDecay = decayFactor (0.11, sampleRate);
    k.snareCoefficient = lowPassCoefficient (1200.0, sampleRate);
    k.clapBurstDecay = decayFactor (0.02, sampleRate);
    k.clapTailDecay = decayFactor (0.18, sampleRate);
    k.clapCoefficient = lowPassCoefficient (1000.0, sampleRate);
    k.clapSpacing = atLeastOne (0.01 * sampleRate);
    k.kickDecay = decayFactor (0.26, sampleRate);
    k.kickPitchDecay = decayFactor (0.045, sampleRate);
    k.bassDecay = decayFactor (0.65, sampleRate);
    k.bassPitchDecay = decayFactor (0.06, sampleRate);
}

void DrumVoices::startClick (float frequency, float gain) noexcept
{
    // Position 0 starts or restarts the click, and phase 0 makes the sine begin at zero.
    click.position = 0;
    click.phase = 0.0;
    click.frequency = frequency;
    click.gain = gain;
}

void DrumVoices::startCymbal() noexcept
{
    // Only the level and the filter restart; the noise runs on, so successive hits use different
    // stretches of it.
    cymbal.level = 1.0f;
    cymbal.lowPass = 0.0f;
}

void DrumVoices::startSnare() noexcept
{
    secondRow.noiseOrBurst = 1.0f;
    secondRow.toneOrTail = 1.0f;
    secondRow.phase1 = 0.0;
    secondRow.phase2 = 0.0;
    secondRow.lowPass = 0.0f;
}

// The first burst sounds at once; two more follow, one spacing apart.
void DrumVoices::startClap() noexcept
{
    secondRow.noiseOrBurst = 1.0f;
    secondRow.toneOrTail = 1.0f;
    secondRow.lowPass = 0.0f;
    secondRow.burstsLeft = 2;
    // The spacing comes from prepare, which must have run for the current rate.
    secondRow.samplesToBurst = k.clapSpacing;
}

void DrumVoices::startKick() noexcept
{
    kick = { 1.0f, 0.0, 1.0f };
}

void DrumVoices::startBass() noexcept
{
    bass = { 1.0f, 0.0, 1.0f };
}

void DrumVoices::silenceDrums() noexcept
{
    // Clap bursts still pending need no reset: renderClap returns before counting them while both
    // levels are silent, and startClap sets them anew.
    cymbal.level = 0.0f;
    secondRow.noiseOrBurst = 0.0f;
    secondRow.toneOrTail = 0.0f;
    kick.level = 0.0f;
    bass.level = 0.0f;
}

bool DrumVoices::isSilent() const noexcept
{
    return click.position < 0 && cymbal.level <= silentLevel && secondRow.noiseOrBurst <= silentLevel
        && secondRow.toneOrTail <= silentLevel && kick.level <= silentLevel && bass.level <= silentLevel;
}

float DrumVoices::renderSample (bool snareIsClap) noexcept
{
    // The cymbal and the second row draw from the same noise source, so their order decides which
    // values each one gets.
    auto s = renderClick() + renderCymbal();
    s += snareIsClap ? renderClap() : renderSnare();
    return s + renderKick() + renderBass();
}

// A sine with a 1 ms linear attack and a raised-cosine fall over the rest of its 40 ms.
float DrumVoices::renderClick() noexcept
{
    auto& p = click.position;

    if (p < 0)
        return 0.0f;

    // The length can shrink below the current position when prepare is given a lower rate during a
    // click.
    if (p >= k.clickLength)
    {
        p = -1;
        return 0.0f;
    }

    // At 48000 Hz the attack takes 48 of 1920 samples and the fall 1872. The envelope is 1 at
    // sample 48 and 0.5 at sample 984.
    const auto fall = k.clickLength - k.clickAttack;
    double envelope = 1.0;

    if (p < k.clickAttack)
        envelope = (double) p / (double) k.clickAttack;
    else if (fall >= 2)
        envelope = 0.5 + 0.5 * std::cos (3.141592653589793 * (double) (p - k.clickAttack) / (double) fall);

    const auto s = (float) (std::sin (click.phase) * envelope * (double) click.gain);
    advance (click.phase, (double) click.frequency * k.twoPiOverRate);

    if (++p >= k.clickLength)
        p = -1;

    return s;
}

// Noise minus its low band: a bright hiss.
float DrumVoices::renderCymbal() noexcept
{
    if (cymbal.level <= silentLevel)
        return 0.0f;

    const auto n = noise.next();
    cymbal.lowPass += (n - cymbal.lowPass) * k.cymbalCoefficient;
    const auto s = (n - cymbal.lowPass) * cymbal.level * 0.5f;
    decay (cymbal.level, k.cymbalDecay);
    return s;
}

float DrumVoices::renderClap() noexcept
{
    auto& v = secondRow;

    if (v.noiseOrBurst <= silentLevel && v.toneOrTail <= silentLevel)
        return 0.0f;

    // At 48000 Hz the counter starts at 480 and triggers on the hit's 480th sample, then again 480
    // samples later. By then a burst has decayed to about 0.03, so each one is heard separately,
    // while the tail level is not raised again.
    if (v.burstsLeft > 0 && v.samplesToBurst-- <= 1)
    {
        v.noiseOrBurst = 1.0f;
        v.samplesToBurst = k.clapSpacing;
        --v.burstsLeft;
    }

    const auto n = noise.next();
    v.lowPass += (n - v.lowPass) * k.clapCoefficient;
    const auto s = (v.noiseOrBurst * 0.9f + v.toneOrTail * 0.35f) * (n - v.lowPass) * 0.7f;
    decay (v.noiseOrBurst, k.clapBurstDecay);
    decay (v.toneOrTail, k.clapTailDecay);
    return s;
}

// Filtered noise over two sine partials, each with its own decay.
float DrumVoices::renderSnare() noexcept
{
    auto& v = secondRow;

    if (v.noiseOrBurst <= silentLevel && v.toneOrTail <= silentLevel)
        return 0.0f;

    const auto n = noise.next();
    v.lowPass += (n - v.lowPass) * k.snareCoefficient;
    // The weights add up to 1, which keeps the tone within -1..1 before its level is applied.
    const auto tone = (float) (std::sin (v.phase1) * 0.6 + std::sin (v.phase2) * 0.4);
    const auto s = ((n - v.lowPass) * v.noiseOrBurst * 0.8f + v.toneOrTail * tone * 0.6f) * 0.8f;
    advance (v.phase1, 180.0 * k.twoPiOverRate);
    advance (v.phase2, 330.0 * k.twoPiOverRate);
    decay (v.noiseOrBurst, k.snareNoiseDecay);
    decay (v.toneOrTail, k.snareToneDecay);
    return s;
}

// A sine that falls from 140 Hz to 48 Hz.
float DrumVoices::renderKick() noexcept
{
    if (kick.level <= silentLevel)
        return 0.0f;

    const auto s = (float) std::sin (kick.phase) * kick.level;
    // The pitch envelope falls much faster than the level: after 15 ms it is at 0.1, which gives
    // 57.2 Hz, and the rest of the kick stays close to 48 Hz.
    advance (kick.phase, ((double) kick.pitch * 92.0 + 48.0) * k.twoPiOverRate);
    decay (kick.level, k.kickDecay);
    kick.pitch *= k.kickPitchDecay;
    return s;
}

// A saturated sine that falls from 95 Hz to 55 Hz and rings long.
float DrumVoices::renderBass() noexcept
{
    if (bass.level <= silentLevel)
        return 0.0f;

    // The tanh flattens the sine's peaks to about 0.885, which adds harmonics; the two factors
    // after the level bring the peak to about 0.71.
    const auto s = (float) std::tanh (std::sin (bass.phase) * 1.4) * bass.level * 0.85f * 0.95f;
    advance (bass.phase, ((double) bass.pitch * 40.0 + 55.0) * k.twoPiOverRate);
    decay (bass.level, k.bassDecay);
    bass.pitch *= k.bassPitchDecay;
    return s;
}
