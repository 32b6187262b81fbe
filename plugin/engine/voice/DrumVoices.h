#pragma once

#include "DrumNoise.h"

// The five synthesised sounds of the drum machine and metronome: a sine click and four drum voices
// (a noise cymbal, a snare or a clap, a sine kick with a falling pitch and a saturated 808 bass).
// Levels fall exponentially and count as silent below a small floor. Audio thread only; the
// constants follow the sample rate given to prepare, once per block.
class DrumVoices
{
public:
    static constexpr float silentLevel = 0.0005f;

    // The block's decay factors, filter coefficients and click shape for a rate above 0.
    void prepare (double sampleRate) noexcept;

    void startClick (float frequency, float gain) noexcept;
    void startCymbal() noexcept;
    void startSnare() noexcept;
    void startClap() noexcept;
    void startKick() noexcept;
    void startBass() noexcept;

    // The four drum voices fall silent at once; the click plays on.
    void silenceDrums() noexcept;

    // Nothing sounds: the click ended and every drum level is at the floor.
    bool isSilent() const noexcept;

    // One output sample of every voice that sounds; the second row plays the clap or the snare.
    float renderSample (bool snareIsClap) noexcept;

    // What each voice holds between samples.
    struct Click
    {
        int position = -1;   // samples since the start; -1 silent
        double phase = 0.0;
        float frequency = 0.0f;
        float gain = 0.0f;
    };

    struct Cymbal
    {
        float level = 0.0f;
        float lowPass = 0.0f;
    };

    // The snare's noise and tone levels are the clap's burst and tail levels.
    struct SecondRow
    {
        float noiseOrBurst = 0.0f;
        float toneOrTail = 0.0f;
        double phase1 = 0.0;
        double phase2 = 0.0;
        float lowPass = 0.0f;
        int burstsLeft = 0;
        int samplesToBurst = 0;
    };

    struct Tonal
    {
        float level = 0.0f;
        double phase = 0.0;
        float pitch = 0.0f;   // envelope of the pitch sweep, 1 down to 0
    };

    Click click;
    Cymbal cymbal;
    SecondRow secondRow;
    Tonal kick;
    Tonal bass;
    DrumNoise noise;

private:
    struct Constants
    {
        double sampleRate = 48000.0;
        double twoPiOverRate = 0.0;
        int clickLength = 1;
        int clickAttack = 1;
        float cymbalDecay = 0.0f, cymbalCoefficient = 0.0f;
        float snareNoiseDecay = 0.0f, snareToneDecay = 0.0f, snareCoefficient = 0.0f;
        float clapBurstDecay = 0.0f, clapTailDecay = 0.0f, clapCoefficient = 0.0f;
        int clapSpacing = 1;
        float kickDecay = 0.0f, kickPitchDecay = 0.0f;
        float bassDecay = 0.0f, bassPitchDecay = 0.0f;
    };

    float renderClick() noexcept;
    float renderCymbal() noexcept;
    float renderClap() noexcept;
    float renderSnare() noexcept;
    float renderKick() noexcept;
    float renderBass() noexcept;

    Constants k;
};
