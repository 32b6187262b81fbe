#pragma once

#include "ResponseGraphs.h"

// The magnitude response of the rack's filter (low, high or band pass at its cutoff and
// resonance), drawn from +12 dB at the top to -24 dB at the bottom. A picture only: no handles,
// no clicks; the filter's knobs and switches edit it.
//
// Threads: the message thread.
class FilterCurveDisplay : public juce::Component
{
public:
    static constexpr float floorDb = -24.0f, topDb = 12.0f;
    static constexpr double highestCutoffOfRate = 0.49;

    struct Inputs
    {
        int mode = 0;                // 1 high pass, 2 band pass, else low pass
        float cutoffHz = 2000.0f;
        float resonance = 0.707f;    // the section's Q
        double sampleRate = ResponseGraphs::defaultSampleRate;
    };

    FilterCurveDisplay();

    // Stores and repaints when any input differs (a NaN never equals what is held).
    void setInputs (const Inputs& inputs);

    // The curve's levels in dB on the grid, at least the floor.
    static ResponseGraphs::Levels levels (const Inputs& inputs);

    void paint (juce::Graphics& g) override;

private:
    Inputs inputs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterCurveDisplay)
};
