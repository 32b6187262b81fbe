/*
 * Lists the rack's plain bool, int and float fields once, so that code handling a rack can loop
 * over them instead of naming each. Every row pairs an attribute name with an accessor that
 * returns a reference into a given rack, plus the lowest and highest value. In
 * SessionStateSupport.cpp, randomRack fills a rack through the rows, readRack sets one from saved
 * attributes and expectSameRack compares two. OrderKeys, ShownKeys and SelectedEffectKey are not
 * rows; those three functions handle them separately.
 */
#pragma once

#include "core/EffectsRack.h"

#include <functional>
#include <vector>

// Every saved field of an effects rack with the attribute that carries it and the range a reader
// accepts: the tests' own account of the rack section, kept apart from the writer's.
struct RackField
{
    // Tells which accessor of a row is set: flagOf for flag, intOf for integer, floatOf for
    // fraction. The other two are empty std::functions and throw std::bad_function_call if called,
    // so switch on kind first.
    enum Kind { flag, integer, fraction };

    // Both the attribute name and the member's own name, since the macros make it from the field
    // token. For members inside tail the prefix is not part of it: the row for tail.TailDuck is
    // named "TailDuck".
    const char* name;
    Kind kind;
    // Returning a reference lets one accessor serve for reading and writing. It takes a non-const
    // rack, so code holding a const rack has to copy it first.
    std::function<bool& (Model::EffectsRack&)> flagOf;
    std::function<int& (Model::EffectsRack&)> intOf;
    std::function<float& (Model::EffectsRack&)> floatOf;
    // Both ends belong to the range. They are doubles for all kinds, so randomRack casts them to
    // int for integer rows; a flag row's 0 and 1 are not used there.
    double low, high;
};

// path is pasted in front of field: left empty it gives r.FilterEnabled, and with "tail." it gives
// r.tail.TailDuck. The return type has to be spelled out, because a lambda without it would return
// a copy and writes would never reach the rack. The braces follow RackField's member order, so a
// new member there means changing all three macros.
#define TAVIK_RACK_FLAG(path, field)        { #field, RackField::flag, [] (Model::EffectsRack& r) -> bool& { return r.path field; }, {}, {}, 0, 1 }
#define TAVIK_RACK_INT(path, field, lo, hi) { #field, RackField::integer, {}, [] (Model::EffectsRack& r) -> int& { return r.path field; }, {}, lo, hi }
#define TAVIK_RACK_FLOAT(path, field, lo, hi) { #field, RackField::fraction, {}, {}, [] (Model::EffectsRack& r) -> float& { return r.path field; }, lo, hi }

// Built on the first call and shared from then on, so the reference stays valid for the rest of
// the run. randomRack draws one value per row in table order, so moving or inserting a row changes
// the rack that a given seed produces.
inline const std::vector<RackField>& rackFields()
{
    static const std::vector<RackField> fields {
        TAVIK_RACK_FLAG (, FilterEnabled), TAVIK_RACK_INT (, FilterMode, 0, 2),
        TAVIK_RACK_FLOAT (, FilterCutoffHz, 20, 20000), TAVIK_RACK_FLOAT (, FilterResonance, 0.5, 8),
        TAVIK_RACK_FLAG (, DistortionEnabled), TAVIK_RACK_INT (, DistortionType, 0, 1),
        TAVIK_RACK_FLOAT (, DistortionDrive, 0, 1), TAVIK_RACK_FLOAT (, DistortionMix, 0, 1),
        TAVIK_RACK_FLAG (, ChorusEnabled), TAVIK_RACK_FLOAT (, ChorusRate, 0.05, 10),
        TAVIK_RACK_FLOAT (, ChorusDepth, 0, 1), TAVIK_RACK_FLOAT (, ChorusMix, 0, 1),
        TAVIK_RACK_FLAG (, DelayEnabled), TAVIK_RACK_FLOAT (, DelayTimeMs, 10, 2000),
        TAVIK_RACK_FLOAT (, DelayFeedback, 0, 0.95), TAVIK_RACK_FLOAT (, DelayMix, 0, 1),
        TAVIK_RACK_FLOAT (, DelayLowCutHz, 20, 1500), TAVIK_RACK_FLOAT (, DelayHighCutHz, 1500, 20000),
        TAVIK_RACK_FLAG (, ReverbEnabled), TAVIK_RACK_FLOAT (, ReverbSize, 0, 1),
        TAVIK_RACK_FLOAT (, ReverbDamping, 0, 1), TAVIK_RACK_FLOAT (, ReverbWidth, 0, 1),
        TAVIK_RACK_FLOAT (, ReverbMix, 0, 1), TAVIK_RACK_INT (, ReverbType, 0, 3),
        TAVIK_RACK_FLOAT (, ReverbLowCutHz, 20, 1500), TAVIK_RACK_FLOAT (, ReverbHighCutHz, 1500, 20000),
        TAVIK_RACK_INT (, ReverbSpringCount, 1, 3), TAVIK_RACK_FLOAT (, ReverbSpringBass, 0, 1),
        TAVIK_RACK_FLOAT (, ReverbSpringTreble, 0, 1), TAVIK_RACK_FLOAT (, ReverbPlateDecay, 0, 1),
        TAVIK_RACK_FLOAT (, ReverbPlateDamp, 0, 1), TAVIK_RACK_FLOAT (, ReverbPlateWidth, 0, 1),
        TAVIK_RACK_INT (, ReverbShimmerShift, -12, 24), TAVIK_RACK_FLOAT (, ReverbShimmerAmount, 0, 1),
        TAVIK_RACK_FLOAT (, ReverbShimmerDecay, 0, 1), TAVIK_RACK_FLOAT (, ReverbShimmerDamp, 0, 1),
        TAVIK_RACK_FLAG (, EqEnabled),
        TAVIK_RACK_FLOAT (, EqBand0FreqHz, 20, 20000), TAVIK_RACK_FLOAT (, EqBand0GainDb, -15, 15), TAVIK_RACK_FLOAT (, EqBand0Q, 0.3, 10),
        TAVIK_RACK_FLOAT (, EqBand1FreqHz, 20, 20000), TAVIK_RACK_FLOAT (, EqBand1GainDb, -15, 15), TAVIK_RACK_FLOAT (, EqBand1Q, 0.3, 10),
        TAVIK_RACK_FLOAT (, EqBand2FreqHz, 20, 20000), TAVIK_RACK_FLOAT (, EqBand2GainDb, -15, 15), TAVIK_RACK_FLOAT (, EqBand2Q, 0.3, 10),
        TAVIK_RACK_FLOAT (, EqBand3FreqHz, 20, 20000), TAVIK_RACK_FLOAT (, EqBand3GainDb, -15, 15), TAVIK_RACK_FLOAT (, EqBand3Q, 0.3, 10),
        TAVIK_RACK_FLOAT (, EqBand4FreqHz, 20, 20000), TAVIK_RACK_FLOAT (, EqBand4GainDb, -15, 15), TAVIK_RACK_FLOAT (, EqBand4Q, 0.3, 10),
        TAVIK_RACK_FLOAT (, EqBand5FreqHz, 20, 20000), TAVIK_RACK_FLOAT (, EqBand5GainDb, -15, 15), TAVIK_RACK_FLOAT (, EqBand5Q, 0.3, 10),
        TAVIK_RACK_FLOAT (, EqBand6FreqHz, 20, 20000), TAVIK_RACK_FLOAT (, EqBand6GainDb, -15, 15), TAVIK_RACK_FLOAT (, EqBand6Q, 0.3, 10),
        TAVIK_RACK_FLOAT (, EqBand7FreqHz, 20, 20000), TAVIK_RACK_FLOAT (, EqBand7GainDb, -15, 15), TAVIK_RACK_FLOAT (, EqBand7Q, 0.3, 10),
        TAVIK_RACK_INT (, EqLowBandType, 0, 2), TAVIK_RACK_INT (, EqHighBandType, 0, 2),
        TAVIK_RACK_INT (, EqLowBandSlope, 0, 1), TAVIK_RACK_INT (, EqHighBandSlope, 0, 1),
        TAVIK_RACK_FLAG (, CompressorEnabled), TAVIK_RACK_FLOAT (, CompressorThresholdDb, -60, 0),
        TAVIK_RACK_FLOAT (, CompressorRatio, 1, 20), TAVIK_RACK_FLOAT (, CompressorAttackMs, 0.1, 200),
        TAVIK_RACK_FLOAT (, CompressorReleaseMs, 10, 1000), TAVIK_RACK_FLOAT (, CompressorMakeupDb, 0, 24),
        TAVIK_RACK_FLOAT (, CompressorMix, 0, 1),
        TAVIK_RACK_FLAG (, TapeSatEnabled), TAVIK_RACK_FLOAT (, TapeSatDrive, 0, 1),
        TAVIK_RACK_FLOAT (, TapeSatToneHz, 1000, 20000), TAVIK_RACK_FLOAT (, TapeSatMix, 0, 1),
        TAVIK_RACK_FLAG (, PhaserEnabled), TAVIK_RACK_FLOAT (, PhaserRate, 0.05, 10),
        TAVIK_RACK_FLOAT (, PhaserDepth, 0, 1), TAVIK_RACK_FLOAT (, PhaserCentreHz, 100, 8000),
        TAVIK_RACK_FLOAT (, PhaserFeedback, 0, 0.9), TAVIK_RACK_FLOAT (, PhaserMix, 0, 1),
        TAVIK_RACK_FLAG (, FlangerEnabled), TAVIK_RACK_FLOAT (, FlangerRate, 0.05, 5),
        TAVIK_RACK_FLOAT (, FlangerDepth, 0, 1), TAVIK_RACK_FLOAT (, FlangerFeedback, 0, 0.9),
        TAVIK_RACK_FLOAT (, FlangerMix, 0, 1),
        TAVIK_RACK_FLAG (, FreqShiftEnabled), TAVIK_RACK_FLOAT (, FreqShiftHz, -1000, 1000), TAVIK_RACK_FLOAT (, FreqShiftMix, 0, 1),
        TAVIK_RACK_FLAG (, TremoloEnabled), TAVIK_RACK_FLOAT (, TremoloRate, 0.1, 20), TAVIK_RACK_FLOAT (, TremoloDepth, 0, 1),
        TAVIK_RACK_FLAG (, AutoPanEnabled), TAVIK_RACK_FLOAT (, AutoPanRate, 0.1, 20), TAVIK_RACK_FLOAT (, AutoPanDepth, 0, 1),
        TAVIK_RACK_FLAG (, LoFiEnabled), TAVIK_RACK_FLOAT (, LoFiRateHz, 700, 36000),
        TAVIK_RACK_FLAG (, AirEnhancerEnabled), TAVIK_RACK_FLOAT (, AirEnhancerMidAmount, 0, 1),
        TAVIK_RACK_FLOAT (, AirEnhancerHighAmount, 0, 1), TAVIK_RACK_FLAG (, AirEnhancerLink),
        TAVIK_RACK_FLOAT (, AirEnhancerTrimDb, -12, 12),
        TAVIK_RACK_FLAG (, BitCrushEnabled), TAVIK_RACK_FLOAT (, BitCrushAmount, 0, 1),
        TAVIK_RACK_FLAG (, FormantEnabled), TAVIK_RACK_FLOAT (, FormantSemitones, -12, 12),
        TAVIK_RACK_FLAG (, NoiseEnabled), TAVIK_RACK_FLOAT (, NoiseWhite, 0, 1),
        TAVIK_RACK_FLOAT (, NoiseDust, 0, 1), TAVIK_RACK_FLOAT (, NoiseStatic, 0, 1),
        TAVIK_RACK_FLAG (tail., TailApplyToReverb), TAVIK_RACK_FLAG (tail., TailApplyToDelay),
        TAVIK_RACK_FLOAT (tail., TailDuck, 0, 1), TAVIK_RACK_FLOAT (tail., TailAttackMs, 1, 200),
        TAVIK_RACK_FLOAT (tail., TailHoldMs, 0, 1000), TAVIK_RACK_FLOAT (tail., TailReleaseMs, 5, 3000),
        TAVIK_RACK_FLOAT (tail., TailDryLevel, 0, 1), TAVIK_RACK_INT (tail., TailMode, 0, 1),
        TAVIK_RACK_FLOAT (tail., TailEnvFloorDb, -60, 0),
    };

    return fields;
}

#undef TAVIK_RACK_FLAG
#undef TAVIK_RACK_INT
#undef TAVIK_RACK_FLOAT
