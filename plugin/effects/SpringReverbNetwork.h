#pragma once

#include "SpringConstants.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

// The spring character of the rack's reverb: one to three springs, each a wobbling delay loop with
// a soft-saturating feedback path, a chain of allpasses for the "boing" of a dispersive spring and a
// resonant peak, fed from a bass shelf and placed across the stereo field.
// Runs on the owning rack's thread only; prepare allocates, nothing else does.
class SpringReverbNetwork
{
public:
    SpringReverbNetwork();

    // Allocates the delay lines and computes the constants for the rate.
    void prepare (double sampleRate);

    // Recomputes the filter and loop constants from bass, treble and cut.
    void setup() noexcept;

    // Clamped to 1..3; the levels glide to 1 / sqrt (n) for the active springs, 0 for the rest.
    void setSpringCount (int count) noexcept;

    // Bass and treble 0..1, cut in Hz (1500..20000); the constants follow at the next block.
    void setTone (float bass, float treble, float cutHz) noexcept;

    // Replaces one or two channels with the springs' wet output.
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    // Silences every spring, its filters and the shelf; levels jump to their targets. The wobble
    // phases run on.
    void clear() noexcept;

    int getSpringCount() const noexcept { return springCount; }
    float getLevel (int spring) const noexcept { return springs[(std::size_t) spring].level.getCurrentValue(); }
    float getLevelTarget (int spring) const noexcept { return springs[(std::size_t) spring].level.getTargetValue(); }
    float getLoopGain (int spring) const noexcept { return springs[(std::size_t) spring].loopGain; }
    void settleLevels() noexcept;

private:
    struct Biquad
    {
        float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        float s1 = 0, s2 = 0;

        float process (float x) noexcept
        {
            const float y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }

        void clear() noexcept { s1 = s2 = 0.0f; }
        void flush() noexcept;
    };

    struct Spring
    {
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> line;
        juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> level;
        double lfoPhase = 0.0, lfoIncrement = 0.0;
        float centreDelay = 0.0f, lfoDepth = 0.0f;
        float loopGain = 0.0f;
        float lowPassCoefficient = 1.0f, lowPassState = 0.0f;
        float highPassPole = 0.0f, highPassPreviousInput = 0.0f, highPassOutput = 0.0f;
        std::array<float, SpringConstants::maximumAllpassSections> allpassStates {};
        Biquad peak;
        bool running = false;

        void clear() noexcept;
    };

    // Steps 1 to 4 of a spring's loop: wobble, read, loop filters, saturating feedback.
    float readLoop (Spring& spring, float drive) noexcept;

    std::array<Spring, SpringConstants::numSprings> springs;
    Biquad bassShelf;
    int springCount = 2;
    float bass = 0.5f, treble = 0.5f, cut = 8000.0f;
    double sampleRate = 44100.0;
    bool setupPending = true;
};
