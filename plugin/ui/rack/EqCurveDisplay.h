#pragma once

#include "RackGraphEdits.h"
#include "ResponseGraphs.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

// The eight-band EQ's response, drawn from +18 dB at the top to -18 dB at the bottom, with one
// handle per band. A press picks the band whose handle is nearest (the EQ knobs then edit it), a
// drag moves its frequency within the band's range and, unless it is an end band working as a
// cut, its gain; the drag is one live edit. A double click resets the band: a cut end band goes
// back to the edge of the range, any other band to 0 dB.
//
// Threads: the message thread.
class EqCurveDisplay : public juce::Component
{
public:
    static constexpr int numBands = Model::EffectsRack::numEqBands;
    static constexpr int lowBand = 0, highBand = numBands - 1;
    static constexpr int cutType = 0, shelfType = 1, bellType = 2;   // an end band's types; any other reads as bell
    static constexpr float floorDb = -18.0f, topDb = 18.0f, lowestGainDb = -15.0f, highestGainDb = 15.0f;
    static constexpr double highestFrequencyOfRate = 0.49;

    struct Inputs
    {
        std::array<float, numBands> freqHz {}, gainDb {}, q {};
        int lowType = cutType, highType = cutType;
        int lowSlope = 0, highSlope = 0;   // 1: a cut end band falls at 24 dB per octave
        int selectedBand = lowBand;
        double sampleRate = ResponseGraphs::defaultSampleRate;

        // What the display draws of a rack, with the picked band clamped into 0..7.
        static Inputs of (const Model::EffectsRack& rack, int selectedBand, double sampleRate);
    };

    struct BandRange { float lowestHz, highestHz; };
    static const std::array<BandRange, numBands> bandRanges;

    // pickBand hands the panel the band a press picked.
    EqCurveDisplay (RackGraphEdits edits, std::function<void (int)> pickBand);

    // Stores and repaints when any input differs (a NaN never equals what is held).
    void setInputs (const Inputs& inputs);
    const Inputs& getInputs() const noexcept { return inputs; }

    // The summed response in dB on the grid, at least the floor.
    static ResponseGraphs::Levels levels (const Inputs& inputs);

    // One band as one biquad section: a cut is a high pass on the low end band and a low pass on
    // the high one, a shelf a low or high shelf, anything else a peak.
    static juce::dsp::IIR::Coefficients<float>::Ptr makeBandCoefficients (int type, bool lowEnd, double sampleRate,
                                                                         float frequencyHz, float q, float gainFactor);

    juce::Point<float> handlePosition (int band) const;
    int nearestBand (juce::Point<float> point) const;
    int getDragBand() const noexcept { return dragBand; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;

private:
    float yOf (float db) const noexcept;
    void updateCursor (juce::Point<float> pointer);

    RackGraphEdits edits;
    std::function<void (int)> pickBand;
    Inputs inputs = Inputs::of ({}, lowBand, ResponseGraphs::defaultSampleRate);
    int dragBand = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqCurveDisplay)
};
