#pragma once

#include "RackGraphEdits.h"
#include "ResponseGraphs.h"

// The low cut and the high cut of the delay's echoes or the reverb's wet path: a second-order high
// pass and low pass drawn together from +12 dB at the top to -24 dB at the bottom, with one handle
// each. A press takes the handle within 12 pixels (the nearer, the low one on a tie), else the one
// on the pointer's side of the midpoint between them, and moves it to the pointer; the low cut
// stays within 20..1500 Hz and the high cut within 1500..20000 Hz, so the two meet at 1500 Hz but
// never cross. The drag is one live edit.
//
// Threads: the message thread.
class CutGraph : public juce::Component
{
public:
    static constexpr float floorDb = -24.0f, topDb = 12.0f;
    static constexpr float lowestHz = 20.0f, meetingHz = 1500.0f, highestHz = 20000.0f;
    static constexpr float nearPixels = 12.0f, handleRadius = 4.0f, sectionQ = 0.707f;
    static constexpr double highestCutoffOfRate = 0.45;

    // What distinguishes the delay's graph from the reverb's.
    struct Role
    {
        int effect;
        const char* componentId;
        float Model::EffectsRack::* lowCutHz;
        float Model::EffectsRack::* highCutHz;
        const char* hint;
        const char* lowCutText;
        const char* highCutText;
    };

    static const Role delay, reverb;

    struct Inputs
    {
        float lowCutHz = 0.0f, highCutHz = 0.0f;
        double sampleRate = ResponseGraphs::defaultSampleRate;
    };

    enum class Handle { none, lowCut, highCut };

    CutGraph (const Role& role, RackGraphEdits edits);

    const Role& getRole() const noexcept { return role; }

    // Hands over the rack's two cuts and the sample rate; stores and repaints when any differs (a
    // NaN never equals what is held).
    void setInputs (const Model::EffectsRack& rack, double sampleRate);
    const Inputs& getInputs() const noexcept { return inputs; }

    // The two filters' response in dB on the grid, at least the floor.
    static ResponseGraphs::Levels levels (const Inputs& inputs);

    // Where a handle sits: at its own frequency, on the curve.
    juce::Point<float> handlePosition (Handle handle) const;

    // The handle a press at x takes.
    Handle handleFor (float x) const;
    Handle getDragHandle() const noexcept { return dragHandle; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;

private:
    void updateCursor (float x);

    const Role& role;
    RackGraphEdits edits;
    Inputs inputs;
    Handle dragHandle = Handle::none;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CutGraph)
};
