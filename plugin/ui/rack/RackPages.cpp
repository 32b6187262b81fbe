/*
 * Two constant tables describe the rack pages' knobs and switches, and the functions below them
 * interpret an entry against a rack that the caller passes in. A knob edit goes through
 * parameterFor, which finds the rack field for the picked EQ band, and then applyKnob, which
 * writes it. A switch's action decides both what applySwitch writes and what switchLit reads back,
 * so the two have to agree for a clicked switch to light. Visibility, dimming and column are
 * worked out afresh from the rack and the picked band at each call; the tables are the only state
 * kept here.
 */
#include "RackPages.h"

namespace
{
    using Rack = Model::EffectsRack;

    using RackPages::Target;
    using RackPages::SwitchAction;
    using RackPages::SwitchShows;

    // These are the values held in ReverbType itself: the type switches store them, and
    // knobApplies compares them with the field to choose a knob set.
    constexpr int hall = 0, spring = 1, plate = 2, shimmer = 3;
    constexpr int anyType = RackPages::anyReverbType;
    // The upper row ends at 52 + 22 = 74, which leaves 12 pixels above the knobs at knobY 86. The
    // lower row spans 111 to 133, level with the knobs, so its switches need an x to the right of
    // the last knob shown.
    constexpr int switchRowY = 52, knobRowSwitchY = 111, switchHeight = 22;
    // Values of both EqLowBandType and EqHighBandType; the two end bands share one numbering.
    constexpr int cut = 0, shelf = 1, bell = 2;

    // A cut parked at the edge of the range (a new rack's end bands) becomes a flat shelf or bell
    // where it can be heard; a cut the user moved keeps its frequency and gain.
    constexpr float lowParkedAtOrBelowHz = 20.5f, lowHeardAtHz = 120.0f;
    // Thresholds rather than equality, so a frequency that is a fraction of a hertz off the edge,
    // such as 19999.8, still counts as parked.
    constexpr float highParkedAtOrAboveHz = 19999.5f, highHeardAtHz = 8000.0f;

    // Tells the end by which field the switch points at. Anything other than the low band's field
    // counts as the high end, so ask this only of endBandType switches.
    bool isLowEnd (const RackPages::Switch& page) noexcept
    {
        return page.field == &Rack::EqLowBandType;
    }

    // Each band but the lowest maps to the high slope, middle bands included. The slope switches
    // show only for a cut end band, which keeps a click from reaching the high slope while a
    // middle band is picked.
    int Rack::* slopeField (int band) noexcept
    {
        return band == RackPages::lowBand ? &Rack::EqLowBandSlope : &Rack::EqHighBandSlope;
    }

    // False for a middle band whatever the end types are. The gain knob's dimming and the slope
    // switches' visibility both rest on this test, so the slopes appear exactly when the gain
    // dims.
    bool isCutEndBand (const Rack& rack, int band) noexcept
    {
        return (band == RackPages::lowBand && rack.EqLowBandType == cut)
            || (band == RackPages::highBand && rack.EqHighBandType == cut);
    }

    // Changes an end band's type, moving the band only when it leaves a parked cut. A low cut at
    // 20 Hz turned into a shelf lands at 120 Hz with 0 dB; the same cut at 80 Hz becomes a shelf
    // at 80 Hz with its stored gain.
    void setEndBandType (Rack& rack, bool low, int type)
    {
        const auto band = low ? RackPages::lowBand : RackPages::highBand;
        // eqBandFreqHz holds member pointers, so this reference aliases the rack's own field and
        // the assignment below edits the rack directly.
        auto& freq = rack.*(Rack::eqBandFreqHz[(size_t) band]);
        const auto parked = low ? freq <= lowParkedAtOrBelowHz : freq >= highParkedAtOrAboveHz;
        auto& bandType = low ? rack.EqLowBandType : rack.EqHighBandType;

        // All three conditions matter: going from shelf to bell keeps the frequency even at the
        // edge of the range, and clicking Cut on a band that is already a cut changes nothing.
        if (type != cut && bandType == cut && parked)
        {
            // The gain is cleared along with the move, so a value left in the field while the band
            // was a cut doesn't suddenly become a boost or dip.
            freq = low ? lowHeardAtHz : highHeardAtHz;
            rack.*(Rack::eqBandGainDb[(size_t) band]) = 0.0f;
        }

        // Has to come after the test above, which reads the old type through this same reference.
        bandType = type;
    }

    // Moves the other air amount by the change of this one while the two are linked; the link
    // keeps no memory of the gap a clamp closed.
    void applyAirAmount (Rack& rack, float Rack::* own, float value)
    {
        // Taken before the field is overwritten; afterwards the difference would be zero and the
        // partner would never move.
        const auto change = value - rack.*own;
        rack.*own = value;

        if (! rack.AirEnhancerLink)
            return;

        // Compares member pointers to find the other amount, so `own` must be one of these two
        // fields.
        const auto partner = own == &Rack::AirEnhancerMidAmount ? &Rack::AirEnhancerHighAmount : &Rack::AirEnhancerMidAmount;
        // Only the partner is clamped. With Mid 0.5 and High 0.9, raising Mid to 0.7 takes High to
        // 1.0 instead of 1.1; bringing Mid back to 0.5 then leaves High at 0.8, not 0.9.
        rack.*partner = juce::jlimit (0.0f, 1.0f, rack.*partner + change);
    }
}

// Built on the first call and never changed afterwards, so pointers to its entries, such as
// KnobControl::page, stay valid while the program runs.
const std::vector<RackPages::Knob>& RackPages::knobs()
{
    // Fields left out at the end of a row take the defaults in Knob, so a row that sets
    // arcFromZero must also spell out the reverb type and target before it. The reverb sets reuse
    // columns from 0 because one type shows at a time; within a set the columns must run without
    // gaps, as columnFor uses their count as the next free column.
    static const std::vector<Knob> table {
        { Model::effectFilter,     "FilterCutoffHz",      "rackFilterCutoffKnob",        0 },
        { Model::effectFilter,     "FilterResonance",     "rackFilterResonanceKnob",     1 },
        { Model::effectDistortion, "DistortionDrive",     "rackDistortionDriveKnob",     0 },
        { Model::effectDistortion, "DistortionMix",       "rackDistortionMixKnob",       1 },
        { Model::effectChorus,     "ChorusRate",          "rackChorusRateKnob",          0 },
        { Model::effectChorus,     "ChorusDepth",         "rackChorusDepthKnob",         1 },
        { Model::effectChorus,     "ChorusMix",           "rackChorusMixKnob",           2 },
        { Model::effectDelay,      "DelayTimeMs",         "rackDelayTimeKnob",           0 },
        { Model::effectDelay,      "DelayFeedback",       "rackDelayFeedbackKnob",       1 },
        { Model::effectDelay,      "DelayMix",            "rackDelayMixKnob",            2 },
        { Model::effectReverb,     "ReverbSize",          "rackReverbSizeKnob",          0, hall },
        { Model::effectReverb,     "ReverbDamping",       "rackReverbDampingKnob",       1, hall },
        { Model::effectReverb,     "ReverbWidth",         "rackReverbWidthKnob",         2, hall },
        { Model::effectReverb,     "ReverbMix",           "rackReverbMixKnob",           afterOwnKnobs },
        { Model::effectReverb,     "ReverbSpringBass",    "rackReverbSpringBassKnob",    0, spring },
        { Model::effectReverb,     "ReverbSpringTreble",  "rackReverbSpringTrebleKnob",  1, spring },
        { Model::effectReverb,     "ReverbSpringCount",   "rackReverbSpringCountKnob",   2, spring },
        { Model::effectReverb,     "ReverbPlateDecay",    "rackReverbPlateDecayKnob",    0, plate },
        { Model::effectReverb,     "ReverbPlateDamp",     "rackReverbPlateDampKnob",     1, plate },
        { Model::effectReverb,     "ReverbPlateWidth",    "rackReverbPlateWidthKnob",    2, plate },
        { Model::effectReverb,     "ReverbShimmerShift",  "rackReverbShimmerShiftKnob",  0, shimmer },
        { Model::effectReverb,     "ReverbShimmerAmount", "rackReverbShimmerAmountKnob", 1, shimmer },
        { Model::effectReverb,     "ReverbShimmerDecay",  "rackReverbShimmerDecayKnob",  2, shimmer },
        { Model::effectReverb,     "ReverbShimmerDamp",   "rackReverbShimmerDampKnob",   3, shimmer },
        { Model::effectEq,         "EqBand0GainDb",       "rackEqGainKnob",              0, anyType, Target::eqBandGain, true },
        { Model::effectEq,         "EqBand0Q",            "rackEqQKnob",                 1, anyType, Target::eqBandQ },
        { Model::effectCompressor, "CompressorThresholdDb", "rackCompThresholdKnob",     0 },
        { Model::effectCompressor, "CompressorRatio",     "rackCompRatioKnob",           1 },
        { Model::effectCompressor, "CompressorAttackMs",  "rackCompAttackKnob",          2 },
        { Model::effectCompressor, "CompressorReleaseMs", "rackCompReleaseKnob",         3 },
        { Model::effectCompressor, "CompressorMakeupDb",  "rackCompMakeupKnob",          4 },
        { Model::effectCompressor, "CompressorMix",       "rackCompMixKnob",             5 },
        { Model::effectTapeSat,    "TapeSatDrive",        "rackTapeSatDriveKnob",        0 },
        { Model::effectTapeSat,    "TapeSatToneHz",       "rackTapeSatToneKnob",         1 },
        { Model::effectTapeSat,    "TapeSatMix",          "rackTapeSatMixKnob",          2 },
        { Model::effectPhaser,     "PhaserRate",          "rackPhaserRateKnob",          0 },
        { Model::effectPhaser,     "PhaserDepth",         "rackPhaserDepthKnob",         1 },
        { Model::effectPhaser,     "PhaserCentreHz",      "rackPhaserCentreKnob",        2 },
        { Model::effectPhaser,     "PhaserFeedback",      "rackPhaserFeedbackKnob",      3 },
        { Model::effectPhaser,     "PhaserMix",           "rackPhaserMixKnob",           4 },
        { Model::effectFlanger,    "FlangerRate",         "rackFlangerRateKnob",         0 },
        { Model::effectFlanger,    "FlangerDepth",        "rackFlangerDepthKnob",        1 },
        { Model::effectFlanger,    "FlangerFeedback",     "rackFlangerFeedbackKnob",     2 },
        { Model::effectFlanger,    "FlangerMix",          "rackFlangerMixKnob",          3 },
        { Model::effectFreqShift,  "FreqShiftHz",         "rackFreqShiftAmountKnob",     0, anyType, Target::ownField, true },
        { Model::effectFreqShift,  "FreqShiftMix",        "rackFreqShiftMixKnob",        1 },
        { Model::effectTremolo,    "TremoloRate",         "rackTremoloRateKnob",         0 },
        { Model::effectTremolo,    "TremoloDepth",        "rackTremoloDepthKnob",        1 },
        { Model::effectAutoPan,    "AutoPanRate",         "rackAutoPanRateKnob",         0 },
        { Model::effectAutoPan,    "AutoPanDepth",        "rackAutoPanDepthKnob",        1 },
        { Model::effectLoFi,       "LoFiRateHz",          "rackLoFiRateKnob",            0 },
        { Model::effectAir,        "AirEnhancerMidAmount", "rackAirMidKnob",             0, anyType, Target::linkedAirAmount },
        { Model::effectAir,        "AirEnhancerHighAmount", "rackAirHighKnob",           1, anyType, Target::linkedAirAmount },
        { Model::effectAir,        "AirEnhancerTrimDb",   "rackAirTrimKnob",             2, anyType, Target::ownField, true },
        { Model::effectBitCrush,   "BitCrushAmount",      "rackBitCrushAmountKnob",      0 },
        { Model::effectFormant,    "FormantSemitones",    "rackFormantSemitonesKnob",    0, anyType, Target::ownField, true },
        { Model::effectNoise,      "NoiseWhite",          "rackNoiseWhiteKnob",          0 },
        { Model::effectNoise,      "NoiseDust",           "rackNoiseDustKnob",           1 },
        { Model::effectNoise,      "NoiseStatic",         "rackNoiseStaticKnob",         2 },
    };

    return table;
}

// Like the knob table, built once and constant, so SwitchControl::page can point into it.
const std::vector<RackPages::Switch>& RackPages::switches()
{
    // Switches that share a field form a choice: storing one value unlights the rest, because each
    // compares the field with its own value. Neighbours in a strip meet edge to edge, as in the
    // filter row, where 34 + 52 = 86 and 86 + 52 = 138. The low and high EQ type switches occupy
    // the same places, which works because their `shows` rules never hold together. A row with a
    // null field must use an action that doesn't read the field: selectedEndSlope or
    // toggleAirLink.
    static const std::vector<Switch> table {
        { Model::effectFilter, "LP", "rackFilterLowPassButton", 1,
          "Low pass: keep the lows, roll off above the cutoff", "Filter Mode", &Rack::FilterMode, 0,
          { true, 34, switchRowY, 52, switchHeight } },
        { Model::effectFilter, "HP", "rackFilterHighPassButton", 2,
          "High pass: keep the highs, roll off below the cutoff", "Filter Mode", &Rack::FilterMode, 1,
          { true, 86, switchRowY, 52, switchHeight } },
        { Model::effectFilter, "BP", "rackFilterBandPassButton", 3,
          "Band pass: keep the band around the cutoff, roll off both sides", "Filter Mode", &Rack::FilterMode, 2,
          { true, 138, switchRowY, 52, switchHeight } },
        { Model::effectDistortion, "Soft", "rackDistortionSoftButton", 0,
          "Soft saturation: warm tanh drive", "Distortion Type", &Rack::DistortionType, 0,
          { false, 216, knobRowSwitchY, 60, switchHeight } },
        { Model::effectDistortion, "Hard", "rackDistortionHardButton", 0,
          "Hard clip: aggressive flat top drive", "Distortion Type", &Rack::DistortionType, 1,
          { false, 284, knobRowSwitchY, 60, switchHeight } },
        { Model::effectReverb, "Classic Hall", "rackReverbHallButton", 1,
          "Classic Hall: the original Freeverb style room algorithm", "Reverb Type", &Rack::ReverbType, hall,
          { true, 34, switchRowY, 84, switchHeight } },
        { Model::effectReverb, "Spring", "rackReverbSpringTypeButton", 2,
          "Spring: dispersive boingy spring tank with one to three springs", "Reverb Type", &Rack::ReverbType, spring,
          { true, 118, switchRowY, 62, switchHeight } },
        { Model::effectReverb, "Plate", "rackReverbPlateTypeButton", 2,
          "Plate: dense smooth plate, great on vocals and percussion", "Reverb Type", &Rack::ReverbType, plate,
          { true, 180, switchRowY, 62, switchHeight } },
        { Model::effectReverb, "Shimmer", "rackReverbShimmerTypeButton", 3,
          "Shimmer: the tail feeds back through a pitch shifter, so it climbs in intervals as it decays", "Reverb Type",
          &Rack::ReverbType, shimmer, { true, 242, switchRowY, 72, switchHeight } },
        { Model::effectEq, "Cut", "rackEqLowCutButton", 1,
          "Low Cut: a high pass that rolls off everything below the corner", "EQ Low Band", &Rack::EqLowBandType, cut,
          { false, 240, switchRowY, 54, switchHeight }, SwitchAction::endBandType, SwitchShows::lowBandPicked },
        { Model::effectEq, "Shelf", "rackEqLowShelfButton", 2,
          "Low Shelf: lift or dip everything below the corner frequency", "EQ Low Band", &Rack::EqLowBandType, shelf,
          { false, 294, switchRowY, 54, switchHeight }, SwitchAction::endBandType, SwitchShows::lowBandPicked },
        { Model::effectEq, "Bell", "rackEqLowBellButton", 3,
          "Low Bell: a focused boost or cut around the frequency", "EQ Low Band", &Rack::EqLowBandType, bell,
          { false, 348, switchRowY, 54, switchHeight }, SwitchAction::endBandType, SwitchShows::lowBandPicked },
        { Model::effectEq, "Cut", "rackEqHighCutButton", 1,
          "High Cut: a low pass that rolls off everything above the corner", "EQ High Band", &Rack::EqHighBandType, cut,
          { false, 240, switchRowY, 54, switchHeight }, SwitchAction::endBandType, SwitchShows::highBandPicked },
        { Model::effectEq, "Shelf", "rackEqHighShelfButton", 2,
          "High Shelf: lift or dip everything above the corner frequency", "EQ High Band", &Rack::EqHighBandType, shelf,
          { false, 294, switchRowY, 54, switchHeight }, SwitchAction::endBandType, SwitchShows::highBandPicked },
        { Model::effectEq, "Bell", "rackEqHighBellButton", 3,
          "High Bell: a focused boost or cut around the frequency", "EQ High Band", &Rack::EqHighBandType, bell,
          { false, 348, switchRowY, 54, switchHeight }, SwitchAction::endBandType, SwitchShows::highBandPicked },
        { Model::effectEq, "12", "rackEqSlope12Button", 1,
          "Cut slope: 12 dB per octave (one filter section)", "EQ Slope", nullptr, 0,
          { false, 216, knobRowSwitchY, 40, switchHeight }, SwitchAction::selectedEndSlope, SwitchShows::cutEndBandPicked },
        { Model::effectEq, "24", "rackEqSlope24Button", 3,
          "Cut slope: 24 dB per octave (two cascaded sections)", "EQ Slope", nullptr, 1,
          { false, 256, knobRowSwitchY, 40, switchHeight }, SwitchAction::selectedEndSlope, SwitchShows::cutEndBandPicked },
        { Model::effectAir, "Link", "rackAirLinkButton", 0,
          "Link the Mid and High amounts so they move together", "Link Air Amounts", nullptr, 1,
          { false, 312, knobRowSwitchY, 60, switchHeight }, SwitchAction::toggleAirLink },
    };

    return table;
}

bool RackPages::knobApplies (const Knob& knob, const Model::EffectsRack& rack) noexcept
{
    // A negative type fits every reverb type. The knob's effect isn't checked, so the caller must
    // also compare it with the page that is open.
    return knob.onlyForReverbType < 0 || knob.onlyForReverbType == rack.ReverbType;
}

// Turns a knob's table id into the picked band's parameter: EqBand0Q with band 1 becomes EqBand1Q.
// Knobs with other targets ignore the band.
const RackEffectParameter& RackPages::parameterFor (const Knob& knob, int band)
{
    // Clamped, so a band of -1 resolves to the lowest band and the id built from it stays within
    // the rack's bands.
    const auto b = juce::jlimit (lowBand, highBand, band);
    juce::String id (knob.parameterId);

    if (knob.target == Target::eqBandGain || knob.target == Target::eqBandQ)
        id = id.replace ("EqBand0", "EqBand" + juce::String (b));

    // Each id in the knob table, and each band's variant of the EQ ids, must exist in
    // RackParameterTable, since the result is dereferenced. The assertion reports a mistyped id in
    // debug builds.
    const auto* parameter = RackParameterTable::findEffectParameter (id);
    jassert (parameter != nullptr);
    return *parameter;
}

void RackPages::applyKnob (const Knob& knob, Model::EffectsRack& rack, float value, int band)
{
    const auto& parameter = parameterFor (knob, band);

    // Tested first because the branches below write the knob's own field alone, which would leave
    // a linked partner behind.
    if (knob.target == Target::linkedAirAmount)
        applyAirAmount (rack, parameter.floatField, value);
    else if (parameter.kind == RackEffectParameter::fraction)
        rack.*(parameter.floatField) = value;
    else if (parameter.intField != nullptr)
        rack.*(parameter.intField) = juce::roundToInt (value);
}

bool RackPages::knobDimmed (const Knob& knob, const Model::EffectsRack& rack, int band) noexcept
{
    // Only the gain knob dims; Q stays as it is for a cut. applyKnob doesn't consult this, so
    // holding back edits to a dimmed knob is up to the caller.
    return knob.target == Target::eqBandGain && isCutEndBand (rack, band);
}

// Edits the rack in place according to the switch's action. Storing a value twice has no further
// effect, but the link flips at each call, so call this once per click.
void RackPages::applySwitch (const Switch& page, Model::EffectsRack& rack, int band)
{
    switch (page.action)
    {
        // Needs a non-null field, as does the next case.
        case SwitchAction::storeValue:       rack.*(page.field) = page.value; break;
        // The end comes from the switch itself, not from `band`, so a low band switch edits the
        // low band whichever band is passed.
        case SwitchAction::endBandType:      setEndBandType (rack, isLowEnd (page), page.value); break;
        // Here the picked band does choose the field, which lets one pair of slope switches serve
        // both ends.
        case SwitchAction::selectedEndSlope: rack.*(slopeField (band)) = page.value; break;
        case SwitchAction::toggleAirLink:    rack.AirEnhancerLink = ! rack.AirEnhancerLink; break;
    }
}

// The reading side of applySwitch. A new action needs a case in both, or its switch would change
// the rack without showing it.
bool RackPages::switchLit (const Switch& page, const Model::EffectsRack& rack, int band) noexcept
{
    switch (page.action)
    {
        // The two actions differ only in how they write; either way the switch is lit while its
        // field holds its value.
        case SwitchAction::storeValue:
        case SwitchAction::endBandType:      return rack.*(page.field) == page.value;
        case SwitchAction::selectedEndSlope: return rack.*(slopeField (band)) == page.value;
        case SwitchAction::toggleAirLink:    return rack.AirEnhancerLink;
    }

    // Every enumerator returns above; this covers a value outside the enum and gives each path a
    // result.
    return false;
}

// Considers only the picked band and the end band types; whether the switch's effect is the page
// shown is left to the caller.
bool RackPages::switchApplies (const Switch& page, const Model::EffectsRack& rack, int band) noexcept
{
    switch (page.shows)
    {
        case SwitchShows::always:           return true;
        case SwitchShows::lowBandPicked:    return band == lowBand;
        case SwitchShows::highBandPicked:   return band == highBand;
        // Depends on the rack as well as the band: with the low band picked, changing it from Cut
        // to Shelf hides the slope switches, so visibility has to be refreshed after an edit and
        // not only after a new pick.
        case SwitchShows::cutEndBandPicked: return isCutEndBand (rack, band);
    }

    return false;
}

// Finds where a knob sits now. The reverb mix follows three knobs for Hall, giving column 3 and x
// = 16 + 96 * 3 = 304, but four for Shimmer, giving column 4 and x = 400. Its place must therefore
// be worked out again when the reverb type changes.
int RackPages::columnFor (const Knob& knob, const Model::EffectsRack& rack) noexcept
{
    if (knob.column != afterOwnKnobs)
        return knob.column;

    int shown = 0;

    // Knobs marked afterOwnKnobs are left out of the count, the asking knob among them. Two of
    // them on one effect would get the same column, so an effect can have one at most.
    for (const auto& other : knobs())
        if (other.effect == knob.effect && other.column != afterOwnKnobs && knobApplies (other, rack))
            ++shown;

    // Columns start at 0, so the number of knobs shown is also the index of the first free column.
    return shown;
}
