#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// Six first-order allpass stages swept by a sine LFO on a logarithmic frequency scale from 20 Hz,
// with the output fed back negatively around the chain. One coefficient serves every stage and
// channel; it is recomputed every fourth sample (one tangent per four samples) and the update
// counter carries across blocks, so the sweep does not depend on the block size.
//
// Always fully wet (no dry path of its own): the rack mixes it with the dry signal. One thread (the rack's); prepare
// allocates, nothing else does.
class TavikPhaser
{
public:
    static constexpr int numStages = 6;

    TavikPhaser();

    void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    // Applies rate, depth and feedback as smoother targets; an unchanged target keeps its ramp.
    void update() noexcept;

    // Clears the audio state and snaps every smoother; the LFO restarts at phase 0.
    void reset() noexcept;

    void setRate (float hz) noexcept { rate = hz; update(); }
    void setDepth (float newDepth) noexcept { depth = newDepth; update(); }
    void setFeedback (float newFeedback) noexcept { feedback = newFeedback; update(); }

    // The centre is capped at 0.49 x the sample rate and normalised on the same log scale that
    // the sweep uses.
    void setCentre (float hz) noexcept;

    // In place over min (prepared, given) channels.
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    // True when a NaN or infinity has reached the feedback path or the allpass states.
    bool hasNonFiniteState() const noexcept;

    float getCentre() const noexcept { return centre; }
    float getNormalisedCentre() const noexcept { return normalisedCentre; }
    float getCurrentCutoff() const noexcept { return currentCutoff; }
    int getUpdateCounter() const noexcept { return updateCounter; }

private:
    using Linear = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    float nextCutoff() noexcept;
    float logTop() const noexcept;

    juce::dsp::Oscillator<float> lfo;
    Linear lfoAmplitude;
    std::vector<Linear> feedbackSmoothers;
    std::vector<float> lastOutput;
    float normalisedCentre = 0.5f;
    double sampleRate = 44100.0;
    int updateCounter = 0;
    float rate = 1.0f, depth = 0.5f, feedback = 0.0f, centre = 1300.0f;
    float currentCutoff = 1000.0f, coefficient = 0.0f;
    std::vector<std::array<float, numStages>> states;
    int lfoRampSteps = 0, feedbackRampSteps = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavikPhaser)
};
