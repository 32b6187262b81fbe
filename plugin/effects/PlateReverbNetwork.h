#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

// The plate character of the rack's reverb (and the core of the shimmer): a band-limited input
// through four diffusing allpasses into a figure-of-eight tank of two modulated, damped delay
// loops, tapped at fourteen points for a dense, decorrelated stereo output.
// Runs on the owning rack's thread only; prepare allocates, nothing else does.
class PlateReverbNetwork
{
public:
    // Lengths at the reference rate at which the topology was tuned; scaled to the running rate.
    static constexpr double referenceRate = 29761.0;

    PlateReverbNetwork();

    // Sizes every buffer for the rate, computes the coefficients and clears.
    void prepare (double sampleRate);

    // Decay, damping 0..1 and the bandwidth cut in Hz (1500..20000); coefficients follow at the
    // next block when any changed.
    void setParameters (float decay, float damping, float cutHz) noexcept;
    void setWidth (float newWidth) noexcept { width = juce::jlimit (0.0f, 1.0f, newWidth); }

    // Replaces one or two channels with the plate's wet output.
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    // Zeroes every buffer, position and filter state.
    void clear() noexcept;

    // A reference length at the running rate.
    int scaledLength (double referenceLength) const noexcept;
    int getDelayLength (int index) const noexcept;
    float getDecayGain() const noexcept { return decayGain; }

    // Tank stages, for getDelayLength.
    enum Stage
    {
        leftModulated, leftFirstDelay, leftAllpass, leftLastDelay,
        rightModulated, rightFirstDelay, rightAllpass, rightLastDelay,
        numStages
    };

private:
    // A ring of samples written one at a time; "ago" counts samples written before the next write.
    struct Ring
    {
        std::vector<float> data;
        int position = 0; // next write
        int length = 1;   // the nominal delay

        void allocate (int nominalLength, int size);
        void clear() noexcept;
        float ago (int samples) const noexcept
        {
            int index = position - samples;
            if (index < 0)
                index += (int) data.size();
            return data[(std::size_t) index];
        }
        void write (float x) noexcept
        {
            data[(std::size_t) position] = x;
            if (++position == (int) data.size())
                position = 0;
        }
        float allpass (float in, float coefficient) noexcept
        {
            const float d = ago (length);
            const float v = in + coefficient * d;
            write (v);
            return d - coefficient * v;
        }
    };

    struct ModulatedAllpass
    {
        Ring ring;
        float centre = 1.0f, excursion = 0.0f;
        double phase = 0.0, increment = 0.0;

        float process (float in, float coefficient) noexcept;
    };

    void updateCoefficients() noexcept;
    int tap (double referenceLength) const noexcept { return scaledLength (referenceLength); }

    std::array<Ring, 4> inputDiffusers;
    ModulatedAllpass leftModulatedAllpass, rightModulatedAllpass;
    Ring leftDelay1, leftAllpass2, leftDelay2;
    Ring rightDelay1, rightAllpass2, rightDelay2;

    struct Taps
    {
        int r1a, r1b, rAp, r2, l1, lAp, l2;       // left output
        int l1a, l1b, lAp2, l2b, r1, rAp2, r2b;  // right output
    } taps {};

    float decay = 0.5f, damping = 0.5f, cut = 8000.0f, width = 1.0f;
    float decayGain = 0.64f, bandwidthCoefficient = 1.0f, dampingCoefficient = 1.0f;
    float bandwidthState = 0.0f, leftDampingState = 0.0f, rightDampingState = 0.0f;
    double sampleRate = 44100.0;
    bool stale = true;
};
