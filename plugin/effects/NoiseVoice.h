#pragma once

// One crackle, click or pop of the noise generator: a difference of two decaying exponentials
// (fast attack, slower decay), optionally ringing at a resonance, through a one-pole high-pass,
// panned by fixed gains.
struct NoiseVoice
{
    bool active = false;
    float amplitude = 0.0f;           // signed
    float e1 = 1.0f, e2 = 1.0f;       // envelope terms
    float a = 0.0f, b = 0.0f;         // their per-sample decay factors
    bool resonant = false;
    float rotationCos = 1.0f, rotationSin = 0.0f;
    float phasorRe = 1.0f, phasorIm = 0.0f;
    float highPassState = 0.0f, highPassCoefficient = 0.0f;
    int samplesLeft = 0;
    float leftGain = 0.0f, rightGain = 0.0f;

    // Advances one sample, adding to the pool's left and right sums; ends the voice when it runs out.
    void render (float& left, float& right) noexcept;

    // How loud the voice still is: the quietest is the one a new event replaces.
    float loudness() const noexcept;
};
