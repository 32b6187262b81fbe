/*
 * Adds hiss, filtered static, crackles, clicks and pops to the input, scaled by a gate that
 * follows the input's level. For each sample, process advances the level smoothers, the gate and
 * the rotation phase; while the gate is open it also starts new events in two voice pools, renders
 * the active voices and draws fresh noise for each channel. Event rates and the static's wobble
 * are refreshed every 32 samples. prepare must come first, as it sizes the per-channel filters and
 * pink states.
 */
#include "NoiseGenerator.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float activityThreshold = 3.98107e-6f; // mean square, about -54 dBFS RMS
constexpr double initialRotation = 0.20071113109588623;
constexpr float wobblePhaseOffset = 0.93343359f;
constexpr float monoFold = 0.70710677f;

// Maps a level to the range 0 to 0.25: 0.6 gives 0.15, anything from 1 up gives 0.25 and negatives
// give 0. The formulas below work on this reduced range.
float levelValue (float x) noexcept
{
    return x < 0.0f ? 0.0f : 0.25f * std::min (x, 1.0f);
}

float dbToGain (float db) noexcept
{
    return std::pow (10.0f, db / 20.0f);
}
}

void NoiseGenerator::prepare (double newSampleRate, int maximumBlockSize, int newNumChannels)
{
    sampleRate = newSampleRate;
    numChannels = std::max (1, newNumChannels);
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) std::max (1, maximumBlockSize), (juce::uint32) numChannels };

    staticHighPass.prepare (spec);
    staticHighPass.setType (juce::dsp::StateVariableTPTFilterType::highpass);
    staticHighPass.setCutoffFrequency (40.0f);
    staticHighPass.setResonance (0.70710677f);
    staticLowPass.prepare (spec);
    staticLowPass.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    // The 0.45 factor keeps the corner below half the sample rate: 16000 Hz at 44100, but 14400 Hz
    // at 32000.
    staticLowPass.setCutoffFrequency ((float) std::min (0.45 * sampleRate, 16000.0));
    staticLowPass.setResonance (0.70710677f);

    pinkStates.assign ((std::size_t) numChannels, {});
    // Turns per sample from 33.33 turns a minute, so rotationPhase takes 1.8 s to run from 0 to 1.
    rotationIncrement = 33.33333206 / (60.0 * sampleRate);

    const auto rate = (float) sampleRate;
    // The gate opens in 5 ms and closes in 250 ms, at 44100 Hz about 221 and 11025 samples. The
    // lower limit of 1 keeps a step from exceeding the gate's whole range.
    attackStep = 1.0f / std::max (0.005f * rate, 1.0f);
    releaseStep = 1.0f / std::max (0.25f * rate, 1.0f);
    holdLength = (int) std::nearbyint (0.12 * sampleRate);

    const int steps = (int) std::floor (0.03 * sampleRate);
    for (auto* smoother : { &hiss, &dust, &staticLevel })
        smoother->reset (steps);
    settleSmoothers();
    reset();
}

void NoiseGenerator::setLevels (float white, float dustAmount, float staticAmount) noexcept
{
    hiss.setTargetValue (levelValue (white));
    dust.setTargetValue (levelValue (dustAmount));
    staticLevel.setTargetValue (levelValue (staticAmount));
}

void NoiseGenerator::settleSmoothers() noexcept
{
    for (auto* smoother : { &hiss, &dust, &staticLevel })
        smoother->setCurrentAndTargetValue (smoother->getTargetValue());
}

void NoiseGenerator::reset() noexcept
{
    staticHighPass.reset();
    staticLowPass.reset();
    for (auto& s : pinkStates)
        s.fill (0.0f);
    for (auto& v : dustVoices)
        v = NoiseVoice {};
    for (auto& v : clickVoices)
        v = NoiseVoice {};

    settleSmoothers();
    for (auto* stream : { &hissStream, &staticStream, &modulationStream, &eventStream })
        stream->clear();

    // Fixed start values, together with the reseeding below, make the noise begin the same way
    // after each reset.
    crackleStream = { 0.0f, 0.026473191f };
    clickStream = { 0.0f, 2.6055202f };
    popStream = { 0.0f, 0.45386797f };
    modulationM = modulationN = modulationW = 0.0f;
    crackleRate = clickRate = popRate = 0.0f;
    wobbleGain = 1.0f;
    rotationPhase = initialRotation;
    defectTable = initialDefects;
    random.setSeed (seed);
    // Zero makes the first processed sample run updateSlowModulation, which replaces the zero
    // event rates set above before they are used.
    modulationCountdown = 0;
    activityGate = 0.0f;
    holdCountdown = 0;
    // Levels are never negative, so -1 forces both gains to be worked out on the first sample that
    // passes the gate.
    lastHiss = lastStatic = -1.0f;
    hissGain = staticGain = 0.0f;
    eventCounts = {};
}

bool NoiseGenerator::isIdle() const noexcept
{
    for (const auto* smoother : { &hiss, &dust, &staticLevel })
        if (smoother->isSmoothing() || smoother->getTargetValue() > 0.0f)
            return false;

    // Levels at 0 are not enough: the gate must also have closed. Until then process keeps
    // running, so the gate can follow the input down.
    return activityGate <= 0.0f;
}

void NoiseGenerator::updateSlowModulation() noexcept
{
    const auto rate = (float) sampleRate;
    // Decay over 32 samples, matching the countdown set in process; the two numbers must change
    // together. Scaling the new draw by sqrt(1 - c * c) keeps the variance steady at that of the
    // draws, whatever the sample rate.
    const float c = std::exp (-32.0f / (0.6f * rate));
    const float c2 = std::exp (-32.0f / (1.4f * rate));
    const float g1 = random.nextGaussian (modulationStream);
    const float g2 = random.nextGaussian (modulationStream);
    const float g3 = random.nextGaussian (modulationStream);
    modulationM = c * modulationM + std::sqrt (1.0f - c * c) * g1;
    modulationN = c * modulationN + std::sqrt (1.0f - c * c) * g2;
    modulationW = c2 * modulationW + std::sqrt (1.0f - c2 * c2) * g3;

    const float s = staticLevel.getCurrentValue();
    const float d = dust.getCurrentValue();
    // Crackles per second. At the top level of 0.25 this is 60 * 20^0.25, about 127; at 0 there
    // are none.
    const float crackleBase = s > 0.0f ? 60.0f * std::pow (20.0f, std::min (s, 1.0f)) : 0.0f;
    float clickBase = 0.0f, popBase = 0.0f;
    if (2.2f * d > 0.0f)
    {
        // Division by 60 turns events per minute into events per second. A dust level of 0.25
        // gives q = 0.55, hence about 1.7 clicks and 0.24 pops a second.
        const float q = std::min (2.2f * d, 1.0f);
        clickBase = std::pow (50.0f, q) * 12.0f / 60.0f;
        popBase = 1.5f * std::pow (60.0f, q) / 60.0f;
    }

    // Log-normal modulation with mean 1.
    crackleRate = crackleBase * std::exp (0.55f * modulationM - 0.15125f);
    // The constant is half the squared factor, 0.75 * 0.75 / 2 = 0.28125, which is what holds the
    // mean at 1. Clicks and pops share modulationN, so they grow dense and sparse together.
    clickRate = clickBase * std::exp (0.75f * modulationN - 0.28125f);
    popRate = popBase * std::exp (0.75f * modulationN - 0.28125f);
    // The static swings by 1.2 dB either way once per turn, with a slow random drift in dB on top.
    wobbleGain = dbToGain (1.2f * (float) std::sin (juce::MathConstants<double>::twoPi * (rotationPhase + wobblePhaseOffset))
                           + 2.0f * modulationW);
}

void NoiseGenerator::updateGate (float meanSquare) noexcept
{
    bool rising = false;
    if (meanSquare > activityThreshold)
    {
        // Each loud sample rearms the hold, 5292 samples at 44100 Hz, during which the gate goes
        // on rising through short gaps. A NaN level fails the comparison and counts as quiet.
        holdCountdown = holdLength;
        rising = true;
    }
    else if (holdCountdown > 0)
    {
        --holdCountdown;
        rising = holdCountdown > 0;
    }

    activityGate = rising ? std::min (activityGate + attackStep, 1.0f) : std::max (activityGate - releaseStep, 0.0f);
    // Snaps a tiny remainder to exact 0, the value that isIdle and process test for.
    if (activityGate < 1.0e-12f)
        activityGate = 0.0f;
}

int NoiseGenerator::advanceStream (PoissonStream& stream, float ratePerSecond) noexcept
{
    int events = 0;
    // Adds the events expected in one sample: 127 a second at 44100 Hz adds about 0.0029. An event
    // fires when the sum reaches a threshold drawn from an exponential distribution with mean 1,
    // which gives Poisson timing. The loop allows several events in one sample.
    stream.accumulator += ratePerSecond / (float) sampleRate;
    while (stream.accumulator >= stream.threshold)
    {
        stream.accumulator -= stream.threshold;
        // The floor of 1e-7 keeps the logarithm finite and caps the threshold at about 16.1.
        stream.threshold = -std::log (std::max (uniform(), 1.0e-7f));
        ++events;
    }
    return events;
}

// The voice returned may still be sounding. startBurst wipes it, so callers set their own fields
// after that call.
template <std::size_t size>
NoiseVoice& NoiseGenerator::pickVoice (std::array<NoiseVoice, size>& pool) noexcept
{
    for (auto& voice : pool)
        if (! voice.active)
            return voice;

    // Full: the new event replaces the quietest voice, so no event is dropped.
    auto* quietest = &pool[0];
    for (auto& voice : pool)
        if (voice.loudness() < quietest->loudness())
            quietest = &voice;
    return *quietest;
}

void NoiseGenerator::startBurst (NoiseVoice& voice, float level, float a, float b, float peak) noexcept
{
    float amplitude = dbToGain (level);
    if (uniform() < 0.5f)
        amplitude = -amplitude;

    // Height of the difference of two decays at its peak sample. Dividing by it brings the peak to
    // the wanted level; a height near 0 is left out because dividing by it would blow the burst
    // up.
    const float peakValue = std::pow (a, peak) - std::pow (b, peak);
    if (peakValue > 1.0e-4f)
        amplitude /= peakValue;

    voice = NoiseVoice {};
    voice.active = true;
    voice.amplitude = amplitude;
    voice.a = a;
    voice.b = b;
}

void NoiseGenerator::startCrackle() noexcept
{
    auto& voice = pickVoice (dustVoices);
    const auto rate = (float) sampleRate;

    // Spreads durations evenly on a logarithmic scale from 0.02 to 1.5 ms. At 44100 Hz that is 0.9
    // to 66 samples, and the floor of 2 takes over at the short end.
    const float duration = std::max (std::pow (75.0f, uniform()) * 0.02f * 0.001f * rate, 2.0f);

    float level = 27.0f * juce::jlimit (0.0f, 1.0f, staticLevel.getCurrentValue()) - 54.0f + 7.0f * random.nextGaussian (eventStream);
    level = level < -66.0f ? -66.0f : std::min (level, -21.0f);
    const float a = std::exp (-1.0f / (0.35f * duration));
    const float b = std::exp (-1.0f / (0.02f * duration));
    // The peak factor follows from the two decay times: ln(0.35 / 0.02) / (1 / 0.02 - 1 / 0.35) =
    // 2.862 / 47.143 = 0.0607 durations. Changing either decay means working it out again.
    startBurst (voice, level, a, b, std::max (std::round (0.060713354f * duration), 1.0f));
    voice.highPassCoefficient = (float) std::exp (-juce::MathConstants<double>::twoPi * 400.0 * std::pow (7.5, (double) uniform()) / sampleRate);
    // After 8 durations the slower decay is down to exp(-8 / 0.35), about 1e-10, so the cut makes
    // no audible step.
    voice.samplesLeft = (int) std::nearbyint (8.0f * duration);

    const float pan = uniform();
    // Square roots keep the summed power of both sides at 1 for any pan position.
    voice.leftGain = std::sqrt (1.0f - pan);
    voice.rightGain = std::sqrt (pan);
    ++eventCounts.crackles;
}

void NoiseGenerator::triggerClick (int clickType, float dbOffset) noexcept
{
    const auto& row = clickTable[(std::size_t) juce::jlimit (0, 2, clickType)];
    auto& voice = pickVoice (clickVoices);

    const float duration = std::max (row.durationMinMs * std::pow (row.durationMaxMs / row.durationMinMs, uniform()) * 0.001f * (float) sampleRate, 2.0f);

    const float spread = juce::jlimit (row.levelMinDb, row.levelMaxDb, row.levelMeanDb + row.levelDeviationDb * random.nextGaussian (eventStream));
    // The dust level sets the base, -22.5 dB at 0.25; the row's random spread and the caller's
    // offset are added to it.
    const float level = 30.0f * juce::jlimit (0.0f, 1.0f, dust.getCurrentValue()) - 30.0f + spread + dbOffset;
    const float ratio = row.fastDecayRatio;
    const float a = std::exp (-1.0f / (0.35f * duration));
    const float b = std::exp (-1.0f / (ratio * duration));
    // Same peak formula as for crackles, with the row's ratio as the fast decay; 2.857143 is 1 /
    // 0.35.
    startBurst (voice, level, a, b, std::max (std::round (std::log (0.35f / ratio) / (1.0f / ratio - 2.857143f) * duration), 1.0f));

    float ringHz = 0.0f;
    if (row.resonant)
    {
        // Ring pitch from 150 to 4000 Hz, spread evenly on a logarithmic scale.
        ringHz = 150.0f * std::pow (26.666666f, uniform());
        const double angle = juce::MathConstants<double>::twoPi * ringHz / sampleRate;
        voice.resonant = true;
        voice.rotationCos = (float) std::cos (angle);
        voice.rotationSin = (float) std::sin (angle);
    }

    float corner = row.highPassMinHz * std::pow (row.highPassMaxHz / row.highPassMinHz, uniform());
    // Holds the high-pass corner well under the ring, at most 60 Hz for a 150 Hz ring, so the
    // filter does not remove the tone itself.
    if (row.resonant)
        corner = std::min (corner, 0.4f * ringHz);
    voice.highPassCoefficient = (float) std::exp (-juce::MathConstants<double>::twoPi * corner / sampleRate);

    voice.samplesLeft = (int) std::nearbyint (8.0f * duration);
    const float pan = 0.5f + 0.3f * (uniform() - 0.5f); // clicks stay near the centre
    voice.leftGain = std::sqrt (1.0f - pan);
    voice.rightGain = std::sqrt (pan);
}

void NoiseGenerator::triggerDefects (double oldPhase, double newPhase) noexcept
{
    const bool wrapped = newPhase < oldPhase;
    for (const auto& defect : defectTable)
    {
        const double position = defect.position;
        // The interval leaves out the old phase and includes the new one, so neighbouring samples
        // never both claim a defect. On a wrap from 0.99999 to 0.00001 it splits into the stretch
        // after 0.99999 and the one up to 0.00001.
        const bool passed = wrapped ? (position > oldPhase || position <= newPhase)
                                    : (oldPhase < position && position <= newPhase);
        if (passed && uniform() < defect.probability)
        {
            triggerClick (defect.clickType, defect.offsetDb);
            ++eventCounts.defects;
        }
    }
}

void NoiseGenerator::process (float* const* channels, int channelsGiven, int numSamples) noexcept
{
    const int n = std::min (channelsGiven, numChannels);
    if (n < 1 || numSamples < 1 || isIdle())
        return;

    const float inverseChannels = 1.0f / (float) n;

    for (int i = 0; i < numSamples; ++i)
    {
        if (modulationCountdown < 1)
        {
            updateSlowModulation();
            modulationCountdown = 32;
        }
        --modulationCountdown;

        const float h = hiss.getNextValue();
        const float d = dust.getNextValue();
        const float s = staticLevel.getNextValue();

        // Measured before this sample's noise is added, so the generator's own output in this pass
        // cannot hold the gate open.
        float meanSquare = 0.0f;
        for (int c = 0; c < n; ++c)
            meanSquare += channels[c][i] * channels[c][i];
        updateGate (meanSquare * inverseChannels);

        const double oldPhase = rotationPhase;
        rotationPhase += rotationIncrement;
        if (rotationPhase >= 1.0)
            rotationPhase -= 1.0;

        // With the gate closed the levels and rotation still move on, but event streams, sounding
        // voices and noise draws stand still and resume when it opens.
        if (activityGate <= 0.0f)
            continue;

        for (int e = advanceStream (crackleStream, crackleRate); e > 0; --e)
            startCrackle();

        for (int e = advanceStream (clickStream, clickRate); e > 0; --e)
        {
            triggerClick (uniform() < 0.15f ? 1 : 0, 0.0f);
            ++eventCounts.clicks;
        }

        for (int e = advanceStream (popStream, popRate); e > 0; --e)
        {
            triggerClick (2, 0.0f);
            ++eventCounts.pops;
        }

        if (d > 0.0f)
            triggerDefects (oldPhase, rotationPhase);

        float crackleLeft = 0.0f, crackleRight = 0.0f, clickLeft = 0.0f, clickRight = 0.0f;
        for (auto& voice : dustVoices)
            if (voice.active)
                voice.render (crackleLeft, crackleRight);
        for (auto& voice : clickVoices)
            if (voice.active)
                voice.render (clickLeft, clickRight);

        // The power function runs again only when the level has moved; at a level of 0.25 the hiss
        // gain is 12 - 66 = -54 dB.
        if (h != lastHiss)
        {
            lastHiss = h;
            hissGain = h > 0.0f ? dbToGain (48.0f * std::min (h, 1.0f) - 66.0f) : 0.0f;
        }
        if (s != lastStatic)
        {
            lastStatic = s;
            staticGain = s > 0.0f ? dbToGain (34.0f * std::min (s, 1.0f) - 58.0f) : 0.0f;
        }

        // Voices outlive their level: they go on rendering until they end, but are muted once the
        // level reaches 0.
        const float clickShare = d > 0.0f ? 1.0f : 0.0f;
        const float crackleShare = s > 0.0f ? 1.0f : 0.0f;
        // A centred voice has 0.7071 on each side, and (0.7071 + 0.7071) * 0.7071 = 1 brings it to
        // full level in mono.
        const float monoClicks = (clickLeft + clickRight) * monoFold;
        const float monoCrackles = (crackleLeft + crackleRight) * monoFold;

        for (int c = 0; c < n; ++c)
        {
            // Each channel draws its own value, so hiss and static differ between channels. The
            // draw happens even at zero gain, which keeps the random sequence independent of the
            // level.
            const float hissValue = random.nextGaussian (hissStream) * hissGain;

            const float g = random.nextGaussian (staticStream);
            auto& pink = pinkStates[(std::size_t) c];
            // Three one-pole filters of different speeds, plus some direct noise, add up to a
            // roughly pink spectrum.
            pink[0] = 0.99765f * pink[0] + 0.0990460f * g;
            pink[1] = 0.963f * pink[1] + 0.2965164f * g;
            pink[2] = 0.57f * pink[2] + 1.0526913f * g;
            const float pinkValue = pink[0] + pink[1] + pink[2] + 0.1848f * g;
            const float source = 0.11f * 0.65f * pinkValue + 0.35f * g;
            const float staticValue = staticLowPass.processSample (c, staticHighPass.processSample (c, source)) * staticGain * wobbleGain * 2.86f;

            const bool mono = n == 1;
            // Even channels take the left mix and odd ones the right, so more than two channels
            // repeat the pair.
            const float clicks = mono ? monoClicks : ((c & 1) == 0 ? clickLeft : clickRight);
            const float crackles = mono ? monoCrackles : ((c & 1) == 0 ? crackleLeft : crackleRight);

            channels[c][i] += activityGate * (hissValue + staticValue + clicks * clickShare + crackles * crackleShare);
        }
    }

    staticHighPass.snapToZero();
    staticLowPass.snapToZero();
    // Clears tiny remainders between blocks so that they do not decay into slow denormal numbers.
    for (auto& pink : pinkStates)
        for (auto& v : pink)
            if (std::abs (v) < 1.0e-15f)
                v = 0.0f;
}
