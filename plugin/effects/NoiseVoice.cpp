/*
 * Each call advances the voice by one sample, from envelope through optional ring and high-pass to
 * pan, with all state held in the struct.
 */
#include "NoiseVoice.h"

#include <cmath>

void NoiseVoice::render (float& left, float& right) noexcept
{
    e1 *= a;
    e2 *= b;
    float v = (e1 - e2) * amplitude;

    if (resonant)
    {
        const float re = phasorRe * rotationCos - phasorIm * rotationSin;
        const float im = phasorRe * rotationSin + phasorIm * rotationCos;
        phasorRe = re;
        phasorIm = im;
        v *= re;
    }

    highPassState = highPassCoefficient * highPassState + (1.0f - highPassCoefficient) * v;
    v -= highPassState;

    left += v * leftGain;
    right += v * rightGain;

    // Tested before the decrement, so a voice with samplesLeft at 1 sounds once more.
    if (samplesLeft <= 1)
        active = false;
    --samplesLeft;
}

float NoiseVoice::loudness() const noexcept
{
    return std::abs (amplitude * e1);
}
