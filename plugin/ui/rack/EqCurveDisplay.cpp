/*
 * Draws the EQ curve with its eight handles and turns mouse gestures into rack edits. Values come
 * in through setInputs, which keeps them and repaints; paint then works out the curve and the
 * handle positions from them anew. The gestures go the other way: they take a copy of the rack
 * from the edit callbacks, change one band in it and hand it back, without touching the held
 * inputs. A handle therefore moves only when setInputs brings the new values. A press sets the
 * dragged band, which the later drag steps rely on and the release clears.
 */
#include "EqCurveDisplay.h"

#include "RackValueText.h"

#include "ui/widgets/UiPalette.h"

#include <cmath>
#include <limits>
#include <utility>

namespace
{
    using Rack = Model::EffectsRack;
    using Inputs = EqCurveDisplay::Inputs;

    constexpr float handleInset = 6.0f, handleRightInset = 4.0f;
    constexpr float selectedRadius = 4.5f, handleRadius = 3.0f, pointingDistance = 9.0f;

    // A new rack's end bands sit here as cuts that cut nothing.
    constexpr float lowParkedAtOrBelowHz = 20.5f, highParkedAtOrAboveHz = 19999.5f;

    // Only the end bands have a stored type; the six between them are bells whatever the inputs
    // hold.
    int typeOf (const Inputs& in, int band) noexcept
    {
        if (band == EqCurveDisplay::lowBand)  return in.lowType;
        if (band == EqCurveDisplay::highBand) return in.highType;
        return EqCurveDisplay::bellType;
    }

    bool isCut (const Inputs& in, int band) noexcept
    {
        return (band == EqCurveDisplay::lowBand || band == EqCurveDisplay::highBand) && typeOf (in, band) == EqCurveDisplay::cutType;
    }

    // A slope other than 1 counts as the gentle, single-section cut.
    bool isSteepCut (const Inputs& in, int band) noexcept
    {
        return isCut (in, band) && (band == EqCurveDisplay::lowBand ? in.lowSlope : in.highSlope) == 1;
    }

    // Only a cut can be parked: a low cut at 20 Hz is left out of the response, while one at 21
    // Hz, or a low shelf at 20 Hz, takes part.
    bool isParked (const Inputs& in, int band) noexcept
    {
        const auto hz = in.freqHz[(size_t) band];
        return isCut (in, band) && (band == EqCurveDisplay::lowBand ? hz <= lowParkedAtOrBelowHz : hz >= highParkedAtOrAboveHz);
    }

    // Turns decibels into a linear amplitude factor: 0 dB gives 1, 6 dB about 2 and -20 dB 0.1. At
    // -100 dB or below, or for a NaN, the factor is 0.
    float gainFactor (float db) noexcept
    {
        return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
    }

    // Keeps the design frequency below half the sample rate, where the filter formulas stop being
    // valid. At 32 kHz the cap is 15680 Hz; at 44.1 kHz it is 21609 Hz, above any band's range.
    float heardFrequency (const Inputs& in, int band, double rate) noexcept
    {
        return (float) juce::jmin (EqCurveDisplay::highestFrequencyOfRate * rate, (double) in.freqHz[(size_t) band]);
    }

    // Designs a new coefficient object on each call, so callers that need many frequencies should
    // fetch it once per band, as levels does.
    juce::dsp::IIR::Coefficients<float>::Ptr sectionOf (const Inputs& in, int band, double rate)
    {
        return EqCurveDisplay::makeBandCoefficients (typeOf (in, band), band == EqCurveDisplay::lowBand, rate,
                                                     heardFrequency (in, band, rate), in.q[(size_t) band],
                                                     gainFactor (in.gainDb[(size_t) band]));
    }

    // The response of every band that is heard, one section each, at one frequency.
    double singleSectionProduct (const Inputs& in, double frequency, double rate)
    {
        // Starts at unity, so a rack whose bands are all parked reads as 0 dB.
        double product = 1.0;

        for (int band = 0; band < EqCurveDisplay::numBands; ++band)
            if (! isParked (in, band))
                product *= sectionOf (in, band, rate)->getMagnitudeForFrequency (frequency, rate);

        return product;
    }

    // Inner bands are named by their place counted from 1, so band index 1 reads "EQ Band 2".
    juce::String bandName (const Rack& rack, int band)
    {
        const auto typeName = [] (int type) { return type == 0 ? "Cut" : type == 1 ? "Shelf" : "Bell"; };

        if (band == EqCurveDisplay::lowBand)  return juce::String ("EQ Low ") + typeName (rack.EqLowBandType);
        if (band == EqCurveDisplay::highBand) return juce::String ("EQ High ") + typeName (rack.EqHighBandType);
        return "EQ Band " + juce::String (band + 1);
    }

    // The same test as isCut, but on a rack, because the gestures edit a rack copy and not the
    // held inputs.
    bool isCutEndBand (const Rack& rack, int band) noexcept
    {
        return (band == EqCurveDisplay::lowBand && rack.EqLowBandType == EqCurveDisplay::cutType)
            || (band == EqCurveDisplay::highBand && rack.EqHighBandType == EqCurveDisplay::cutType);
    }
}

// Indexed by band. The inner ranges join end to end, while the end bands' wide ranges overlap
// them, so handles can pass each other. The outer edges, 20 Hz and 20 kHz, lie within the parked
// limits, so a cut dragged or reset there drops out of the curve.
const std::array<EqCurveDisplay::BandRange, EqCurveDisplay::numBands> EqCurveDisplay::bandRanges { {
    { 20.0f, 1000.0f }, { 20.0f, 210.0f }, { 210.0f, 420.0f }, { 420.0f, 850.0f },
    { 850.0f, 1700.0f }, { 1700.0f, 3500.0f }, { 3500.0f, 20000.0f }, { 1000.0f, 20000.0f },
} };

EqCurveDisplay::Inputs EqCurveDisplay::Inputs::of (const Rack& rack, int selectedBand, double sampleRate)
{
    Inputs in;

    for (size_t band = 0; band < (size_t) numBands; ++band)
    {
        // The rack's tables hold pointers to members, which lets a band index reach its separately
        // named field.
        in.freqHz[band] = rack.*(Rack::eqBandFreqHz[band]);
        in.gainDb[band] = rack.*(Rack::eqBandGainDb[band]);
        in.q[band] = rack.*(Rack::eqBandQ[band]);
    }

    in.lowType = rack.EqLowBandType;
    in.highType = rack.EqHighBandType;
    in.lowSlope = rack.EqLowBandSlope;
    in.highSlope = rack.EqHighBandSlope;
    in.selectedBand = juce::jlimit (lowBand, highBand, selectedBand);
    in.sampleRate = sampleRate;
    return in;
}

EqCurveDisplay::EqCurveDisplay (RackGraphEdits graphEdits, std::function<void (int)> pick)
    : edits (std::move (graphEdits)), pickBand (std::move (pick))
{
    setComponentID ("rackEqCurve");
}

void EqCurveDisplay::setInputs (const Inputs& next)
{
    // A NaN compares unequal, so it counts as a change; -0 equals 0.
    const auto changed = next.freqHz != inputs.freqHz || next.gainDb != inputs.gainDb || next.q != inputs.q
                      || next.lowType != inputs.lowType || next.highType != inputs.highType
                      || next.lowSlope != inputs.lowSlope || next.highSlope != inputs.highSlope
                      || next.selectedBand != inputs.selectedBand || next.sampleRate != inputs.sampleRate;

    if (! changed)
        return;

    inputs = next;
    repaint();
}

juce::dsp::IIR::Coefficients<float>::Ptr EqCurveDisplay::makeBandCoefficients (int type, bool lowEnd, double sampleRate,
                                                                              float frequencyHz, float q, float gain)
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    if (type == cutType)
        return lowEnd ? Coefficients::makeHighPass (sampleRate, frequencyHz, q) : Coefficients::makeLowPass (sampleRate, frequencyHz, q);

    if (type == shelfType)
        return lowEnd ? Coefficients::makeLowShelf (sampleRate, frequencyHz, q, gain)
                      : Coefficients::makeHighShelf (sampleRate, frequencyHz, q, gain);

    return Coefficients::makePeakFilter (sampleRate, frequencyHz, q, gain);
}

// The bands act in series, so their magnitudes multiply and the product becomes decibels once at
// the end. Two bells that each give 6 dB at a point multiply to about 2 x 2 = 4, which is 12 dB.
// The floor applies to the sum and not to single bands, so a boost can still lift a deep cut.
ResponseGraphs::Levels EqCurveDisplay::levels (const Inputs& in)
{
    const auto rate = ResponseGraphs::usableSampleRate (in.sampleRate);
    std::array<double, ResponseGraphs::gridPoints> product;
    product.fill (1.0);

    for (int band = 0; band < numBands; ++band)
    {
        if (isParked (in, band))
            continue;

        const auto section = sectionOf (in, band, rate);
        const auto steep = isSteepCut (in, band);   // two identical sections in cascade

        for (int j = 0; j < ResponseGraphs::gridPoints; ++j)
        {
            const auto m = section->getMagnitudeForFrequency (ResponseGraphs::gridFrequency (j), rate);
            // Squaring stands for the second section: a cut with Q 0.707 has a magnitude of about
            // 0.707 at its corner, and squared that is 0.5, or -6 dB instead of -3 dB.
            product[(size_t) j] *= steep ? m * m : m;
        }
    }

    ResponseGraphs::Levels result {};

    for (int j = 0; j < ResponseGraphs::gridPoints; ++j)
        result[(size_t) j] = ResponseGraphs::levelDb (product[(size_t) j], floorDb);

    return result;
}

float EqCurveDisplay::yOf (float db) const noexcept
{
    return ResponseGraphs::yOfLevel (*this, db, topDb, floorDb);
}

juce::Point<float> EqCurveDisplay::handlePosition (int band) const
{
    band = juce::jlimit (lowBand, highBand, band);
    const auto x = ResponseGraphs::xOfFrequency (*this, inputs.freqHz[(size_t) band]);
    const auto innerWidth = ResponseGraphs::innerSize (*this).x;

    // A cut has no gain of its own: its handle rides on the curve (one section, however steep).
    float level = inputs.gainDb[(size_t) band];

    if (isCut (inputs, band))
    {
        const auto rate = ResponseGraphs::usableSampleRate (inputs.sampleRate);
        // The level includes the other bands' share at this frequency, so moving a neighbouring
        // bell also moves a cut's handle.
        level = ResponseGraphs::levelDb (singleSectionProduct (inputs, heardFrequency (inputs, band, rate), rate), floorDb);
    }

    // Keeps the handle's centre inside the frame: at least 6 pixels from the left and 4 from the
    // right of the inner width. The two limits may cross in a very narrow component, which this
    // form tolerates.
    return { x < handleInset ? handleInset : juce::jmin (x, innerWidth - handleRightInset), yOf (level) };
}

// There is no distance limit, so any point yields a band. The strict comparison gives a tie to the
// lower band.
int EqCurveDisplay::nearestBand (juce::Point<float> point) const
{
    int nearest = lowBand;
    auto best = std::numeric_limits<float>::max();

    for (int band = 0; band < numBands; ++band)
    {
        const auto distance = point.getDistanceFrom (handlePosition (band));

        if (distance < best)
        {
            best = distance;
            nearest = band;
        }
    }

    return nearest;
}

//==============================================================================
void EqCurveDisplay::updateCursor (juce::Point<float> pointer)
{
    // The 9 pixel reach only decides the cursor; a press farther away still picks the nearest
    // band.
    const auto near = pointer.getDistanceFrom (handlePosition (nearestBand (pointer))) <= pointingDistance;
    setMouseCursor (near ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void EqCurveDisplay::mouseMove (const juce::MouseEvent& e)
{
    updateCursor (e.position);
}

void EqCurveDisplay::mouseEnter (const juce::MouseEvent&)
{
    edits.showHint ("EQ: click a point to select it, drag to shape the band (the end points switch between cut, shelf, and bell)");
}

void EqCurveDisplay::mouseExit (const juce::MouseEvent&)
{
    edits.showHint ({});
}

void EqCurveDisplay::mouseDown (const juce::MouseEvent& e)
{
    dragBand = nearestBand (e.position);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    // Runs for every press, so a click without movement selects too. The band is picked before the
    // live edit begins.
    pickBand (dragBand);
    edits.beginDrag();
}

void EqCurveDisplay::mouseDrag (const juce::MouseEvent& e)
{
    // No band is held unless a press came first.
    if (dragBand < 0)
        return;

    const auto& range = bandRanges[(size_t) dragBand];
    const auto hz = juce::jlimit (range.lowestHz, range.highestHz, ResponseGraphs::frequencyAtX (*this, e.position.x));

    // Each step starts from a fresh copy of the rack and changes only the dragged band, so the
    // other settings pass through as they stand.
    auto rack = edits.rack();
    rack.*(Rack::eqBandFreqHz[(size_t) dragBand]) = hz;
    auto hint = bandName (rack, dragBand) + ": " + RackValueText::frequency (hz, 0);

    if (! isCutEndBand (rack, dragBand))
    {
        const auto height = ResponseGraphs::innerSize (*this).y;
        // The inner area begins one pixel down. With an inner height of 148, a pointer at y 75
        // gives 74 / 148 = 0.5, and so 18 - 0.5 x 36 = 0 dB. The minimum height of 1 prevents a
        // division by zero.
        const auto fromTop = juce::jlimit (0.0f, 1.0f, (e.position.y - 1.0f) / juce::jmax (height, 1.0f));
        // The scale reaches 18 dB but a gain stops at 15 dB, so the outermost twelfth at either
        // end holds the limit.
        const auto db = juce::jlimit (lowestGainDb, highestGainDb, topDb - fromTop * (topDb - floorDb));
        rack.*(Rack::eqBandGainDb[(size_t) dragBand]) = db;
        hint << ", " << RackValueText::signedValue (db, 1, " dB");
    }

    edits.showHint (hint);
    edits.dragTo (rack);
}

void EqCurveDisplay::mouseUp (const juce::MouseEvent& e)
{
    updateCursor (e.position);

    // Clears the band before ending the edit, so code called from endDrag already sees no drag,
    // and a release without a held band ends nothing.
    if (std::exchange (dragBand, -1) >= 0)
        edits.endDrag();
}

// JUCE sends the double click after the second release, so that press's live edit has ended by the
// time the reset is committed.
void EqCurveDisplay::mouseDoubleClick (const juce::MouseEvent& e)
{
    dragBand = -1;
    updateCursor (e.position);

    const auto band = nearestBand (e.position);
    auto rack = edits.rack();

    // A cut has no gain to reset, so it goes to its parked edge, where it no longer affects the
    // curve.
    if (isCutEndBand (rack, band))
        rack.*(Rack::eqBandFreqHz[(size_t) band]) = band == lowBand ? bandRanges[(size_t) lowBand].lowestHz
                                                                    : bandRanges[(size_t) highBand].highestHz;
    else
        rack.*(Rack::eqBandGainDb[(size_t) band]) = 0.0f;

    edits.commit (rack);
}

void EqCurveDisplay::paint (juce::Graphics& g)
{
    ResponseGraphs::paintFrame (g, *this);
    ResponseGraphs::paintCurve (g, *this, levels (inputs), [this] (float db) { return yOf (db); });
    // 0 dB lies midway between 18 and -18 dB, hence half the height plus the one pixel offset.
    ResponseGraphs::paintZeroLine (g, *this, 0.5f * ResponseGraphs::innerSize (*this).y + 1.0f);

    for (int band = 0; band < numBands; ++band)
    {
        const auto handle = handlePosition (band);
        const auto selected = band == inputs.selectedBand;

        // The guide goes down before its handle, so the handle covers it.
        if (selected)
            ResponseGraphs::paintGuide (g, *this, handle.x);

        ResponseGraphs::paintHandle (g, handle, selected ? selectedRadius : handleRadius);
    }
}
