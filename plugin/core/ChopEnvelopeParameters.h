#pragma once

// A chop's attack, decay, sustain level (linear) and release, followed by its own fades; a
// negative fade means the engine's setting applies.
struct ChopEnvelopeParameters
{
    float attackSeconds = 0.0f;
    float decaySeconds = 0.0f;
    float sustainLevel = 1.0f;
    float releaseSeconds = 0.0f;
    float fadeInSeconds = -1.0f;
    float fadeOutSeconds = -1.0f;
};
