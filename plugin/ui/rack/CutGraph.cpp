/*
 * Shows the joint response of a low cut and a high cut and lets the user drag either corner. The
 * same class serves the delay and the reverb, because a Role names the rack fields to read and
 * write. A drag changes a copy of the rack and hands it to the edit callbacks, leaving the graph's
 * own inputs alone; curve and handles move once setInputs delivers the new values. Painting and
 * hit testing both use handlePosition, so they agree on where the handles are.
 */
#include "CutGraph.h"

#include "RackValueText.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace
{
    using Rack = Model::EffectsRack;
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    struct Sections
    {
        Coefficients::Ptr highPass, lowPass;
        double rate;

        // The filters run in series, so their magnitudes multiply.
        double magnitude (double frequency) const
        {
            return highPass->getMagnitudeForFrequency (frequency, rate) * lowPass->getMagnitudeForFrequency (frequency, rate);
        }
    };

    // The two filters as the effect runs them: neither corner above 0.45 of the rate.
    Sections sectionsOf (const CutGraph::Inputs& in)
    {
        const auto rate = ResponseGraphs::usableSampleRate (in.sampleRate);
        // A filter corner has to stay below half the sample rate. At a rate of 44100 Hz the guard
        // is 19845 Hz, so a high cut of 20000 Hz is drawn as 19845.
        const auto guard = (float) (CutGraph::highestCutoffOfRate * rate);
        return { Coefficients::makeHighPass (rate, juce::jmin (guard, in.lowCutHz), CutGraph::sectionQ),
                 Coefficients::makeLowPass (rate, juce::jmin (guard, in.highCutHz), CutGraph::sectionQ), rate };
    }
}

const CutGraph::Role CutGraph::delay { Model::effectDelay, "rackDelayCutGraph", &Rack::DelayLowCutHz, &Rack::DelayHighCutHz,
                                       "Delay low cut and high cut: drag a handle to shape the echoes",
                                       "Delay Low Cut: ", "Delay High Cut: " };

const CutGraph::Role CutGraph::reverb { Model::effectReverb, "rackReverbCutGraph", &Rack::ReverbLowCutHz, &Rack::ReverbHighCutHz,
                                        "Reverb low cut and high cut: drag a handle to shape the wet path",
                                        "Reverb Low Cut: ", "Reverb High Cut: " };

CutGraph::CutGraph (const Role& graphRole, RackGraphEdits graphEdits)
    : role (graphRole), edits (std::move (graphEdits))
{
    // Until the first setInputs call, the graph shows the rack's default cuts.
    static const Rack defaults {};
    inputs = { defaults.*(role.lowCutHz), defaults.*(role.highCutHz), ResponseGraphs::defaultSampleRate };
    setComponentID (role.componentId);
}

void CutGraph::setInputs (const Rack& rack, double sampleRate)
{
    const Inputs next { rack.*(role.lowCutHz), rack.*(role.highCutHz), sampleRate };

    // A NaN compares unequal, so it counts as a change; -0 equals 0.
    if (next.lowCutHz == inputs.lowCutHz && next.highCutHz == inputs.highCutHz && next.sampleRate == inputs.sampleRate)
        return;

    inputs = next;
    repaint();
}

ResponseGraphs::Levels CutGraph::levels (const Inputs& in)
{
    const auto sections = sectionsOf (in);
    ResponseGraphs::Levels result {};

    for (int j = 0; j < ResponseGraphs::gridPoints; ++j)
        result[(size_t) j] = ResponseGraphs::levelDb (sections.magnitude (ResponseGraphs::gridFrequency (j)), floorDb);

    return result;
}

juce::Point<float> CutGraph::handlePosition (Handle handle) const
{
    const auto hz = handle == Handle::highCut ? inputs.highCutHz : inputs.lowCutHz;
    // The level comes from both filters together, which puts the handle on the drawn curve even
    // where the two cuts influence each other.
    const auto level = ResponseGraphs::levelDb (sectionsOf (inputs).magnitude (hz), floorDb);
    return { ResponseGraphs::xOfFrequency (*this, hz), ResponseGraphs::yOfLevel (*this, level, topDb, floorDb) };
}

CutGraph::Handle CutGraph::handleFor (float x) const
{
    const auto lowX = handlePosition (Handle::lowCut).x, highX = handlePosition (Handle::highCut).x;
    const auto toLow = std::abs (x - lowX), toHigh = std::abs (x - highX);

    // Within reach of both handles the closer one wins, and a tie goes to the low cut.
    if (toLow <= nearPixels && toLow <= toHigh)
        return Handle::lowCut;

    if (toHigh <= nearPixels)
        return Handle::highCut;

    // Away from both handles, the midpoint decides. With handles at 40 and 160, a press at 90
    // takes the low cut and one at 110 the high cut.
    return x < 0.5f * (lowX + highX) ? Handle::lowCut : Handle::highCut;
}

//==============================================================================
void CutGraph::updateCursor (float x)
{
    // The pointing hand marks only the area near a handle, although a press elsewhere also takes
    // one.
    const auto near = std::abs (x - handlePosition (Handle::lowCut).x) <= nearPixels
                   || std::abs (x - handlePosition (Handle::highCut).x) <= nearPixels;
    setMouseCursor (near ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void CutGraph::mouseMove (const juce::MouseEvent& e)
{
    updateCursor (e.position.x);
}

void CutGraph::mouseEnter (const juce::MouseEvent&)
{
    edits.showHint (role.hint);
}

void CutGraph::mouseExit (const juce::MouseEvent&)
{
    edits.showHint ({});
}

void CutGraph::mouseDown (const juce::MouseEvent& e)
{
    dragHandle = handleFor (e.position.x);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    // The drag has to be open before mouseDrag sends its first change, so that a plain click also
    // forms a complete edit.
    edits.beginDrag();
    mouseDrag (e);   // a click moves the handle to the pointer
}

void CutGraph::mouseDrag (const juce::MouseEvent& e)
{
    if (dragHandle == Handle::none)
        return;

    const auto hz = ResponseGraphs::frequencyAtX (*this, e.position.x);
    // The rack is fetched anew for each move, so the fields this graph does not edit keep their
    // current values.
    auto rack = edits.rack();

    if (dragHandle == Handle::lowCut)
    {
        // The two ranges touch at meetingHz, so neither cut can be dragged past the other.
        const auto lowCut = juce::jlimit (lowestHz, meetingHz, hz);
        rack.*(role.lowCutHz) = lowCut;
        edits.showHint (role.lowCutText + RackValueText::withUnit (lowCut, 0, " Hz"));
    }
    else
    {
        const auto highCut = juce::jlimit (meetingHz, highestHz, hz);
        rack.*(role.highCutHz) = highCut;
        edits.showHint (role.highCutText + RackValueText::frequency (highCut, 0));
    }

    edits.dragTo (rack);
}

void CutGraph::mouseUp (const juce::MouseEvent& e)
{
    // Replaces the dragging cursor with the one that suits the release position.
    updateCursor (e.position.x);

    // The handle is reset in the same step as the test, so one drag ends exactly once and a
    // release without a drag sends nothing.
    if (std::exchange (dragHandle, Handle::none) != Handle::none)
        edits.endDrag();
}

void CutGraph::paint (juce::Graphics& g)
{
    ResponseGraphs::paintFrame (g, *this);
    ResponseGraphs::paintCurve (g, *this, levels (inputs),
                                [this] (float db) { return ResponseGraphs::yOfLevel (*this, db, topDb, floorDb); });
    // The zero line sits at a fixed third of the inner height and is not computed from topDb and
    // floorDb, so changing that scale means adjusting this fraction too.
    ResponseGraphs::paintZeroLine (g, *this, 0.3333333f * ResponseGraphs::innerSize (*this).y + 1.0f);

    // Handles are painted after the curve to lie on top of it, and the high cut covers the low cut
    // where they overlap.
    for (auto handle : { Handle::lowCut, Handle::highCut })
    {
        const auto centre = handlePosition (handle);
        ResponseGraphs::paintGuide (g, *this, centre.x);
        ResponseGraphs::paintHandle (g, centre, handleRadius);
    }
}
