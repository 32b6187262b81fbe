#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

namespace Model
{
    // Effect types, numbered in the order of the effect catalogue; the rack's fields follow it.
    enum EffectType : int
    {
        effectFilter = 0, effectDistortion, effectChorus, effectDelay, effectReverb, effectEq,
        effectCompressor, effectTapeSat, effectPhaser, effectFlanger, effectFreqShift, effectTremolo,
        effectAutoPan, effectLoFi, effectAir, effectBitCrush, effectFormant, effectNoise,
        numEffectTypes
    };

    // Ducking of the rack's reverb and delay tails.
    struct EffectsRackTail
    {
        bool TailApplyToReverb = true;
        bool TailApplyToDelay = true;
        float TailDuck = 0.85f;         // depth, 0..1
        float TailAttackMs = 10.0f;
        float TailHoldMs = 0.0f;
        float TailReleaseMs = 250.0f;
        float TailDryLevel = 1.0f;
        int TailMode = 1;
        float TailEnvFloorDb = -20.0f;
    };

    // Every setting of one track's effects rack. Field names are the state-tree attribute names.
    // A type keeps its parameters while it is switched off or hidden. Fixed size, no pointers.
    struct EffectsRack
    {
        static constexpr int numEqBands = 8;

        bool FilterEnabled = false;
        int FilterMode = 0;
        float FilterCutoffHz = 3000.0f;
        float FilterResonance = 2.91f;

        bool DistortionEnabled = false;
        int DistortionType = 0;
        float DistortionDrive = 0.3f;
        float DistortionMix = 0.99f;

        bool ChorusEnabled = false;
        float ChorusRate = 1.0f;
        float ChorusDepth = 0.25f;
        float ChorusMix = 0.5f;

        bool DelayEnabled = false;
        float DelayTimeMs = 250.0f;
        float DelayFeedback = 0.65f;
        float DelayMix = 0.2f;
        float DelayLowCutHz = 150.0f;
        float DelayHighCutHz = 8000.0f;

        bool ReverbEnabled = false;
        float ReverbSize = 0.99f;
        float ReverbDamping = 0.8f;
        float ReverbWidth = 0.55f;
        float ReverbMix = 0.15f;
        int ReverbType = 0;
        float ReverbLowCutHz = 300.0f;
        float ReverbHighCutHz = 8000.0f;
        int ReverbSpringCount = 2;
        float ReverbSpringBass = 0.5f;
        float ReverbSpringTreble = 0.5f;
        float ReverbPlateDecay = 0.5f;
        float ReverbPlateDamp = 0.5f;
        float ReverbPlateWidth = 1.0f;
        int ReverbShimmerShift = 12;
        float ReverbShimmerAmount = 0.5f;
        float ReverbShimmerDecay = 0.6f;
        float ReverbShimmerDamp = 0.4f;

        bool EqEnabled = false;
        float EqBand0FreqHz = 20.0f;
        float EqBand1FreqHz = 150.0f;
        float EqBand2FreqHz = 300.0f;
        float EqBand3FreqHz = 600.0f;
        float EqBand4FreqHz = 1200.0f;
        float EqBand5FreqHz = 2500.0f;
        float EqBand6FreqHz = 5000.0f;
        float EqBand7FreqHz = 20000.0f;
        float EqBand0GainDb = 0.0f;
        float EqBand1GainDb = 0.0f;
        float EqBand2GainDb = 0.0f;
        float EqBand3GainDb = 0.0f;
        float EqBand4GainDb = 0.0f;
        float EqBand5GainDb = 0.0f;
        float EqBand6GainDb = 0.0f;
        float EqBand7GainDb = 0.0f;
        float EqBand0Q = 0.71f;
        float EqBand1Q = 0.71f;
        float EqBand2Q = 0.71f;
        float EqBand3Q = 0.71f;
        float EqBand4Q = 0.71f;
        float EqBand5Q = 0.71f;
        float EqBand6Q = 0.71f;
        float EqBand7Q = 0.71f;
        int EqLowBandType = 0;
        int EqHighBandType = 0;
        int EqLowBandSlope = 0;
        int EqHighBandSlope = 0;

        bool CompressorEnabled = false;
        float CompressorThresholdDb = -18.0f;
        float CompressorRatio = 4.0f;
        float CompressorAttackMs = 10.0f;
        float CompressorReleaseMs = 150.0f;
        float CompressorMakeupDb = 0.0f;
        float CompressorMix = 1.0f;

        bool TapeSatEnabled = false;
        float TapeSatDrive = 0.3f;
        float TapeSatToneHz = 12000.0f;
        float TapeSatMix = 0.3f;

        bool PhaserEnabled = false;
        float PhaserRate = 0.4f;
        float PhaserDepth = 0.6f;
        float PhaserCentreHz = 800.0f;
        float PhaserFeedback = 0.3f;
        float PhaserMix = 0.5f;

        bool FlangerEnabled = false;
        float FlangerRate = 0.25f;
        float FlangerDepth = 0.7f;
        float FlangerFeedback = 0.5f;
        float FlangerMix = 0.5f;

        bool FreqShiftEnabled = false;
        float FreqShiftHz = 0.0f;
        float FreqShiftMix = 1.0f;

        bool TremoloEnabled = false;
        float TremoloRate = 9.6f;
        float TremoloDepth = 0.85f;

        bool AutoPanEnabled = false;
        float AutoPanRate = 1.0f;
        float AutoPanDepth = 0.34f;

        bool LoFiEnabled = false;
        float LoFiRateHz = 4400.0f;

        bool AirEnhancerEnabled = false;
        float AirEnhancerMidAmount = 0.0f;
        float AirEnhancerHighAmount = 0.0f;
        bool AirEnhancerLink = false;
        float AirEnhancerTrimDb = 0.0f;

        bool BitCrushEnabled = false;
        float BitCrushAmount = 0.0f;

        bool FormantEnabled = false;
        float FormantSemitones = 0.0f;

        bool NoiseEnabled = false;
        float NoiseWhite = 0.0f;
        float NoiseDust = 0.0f;
        float NoiseStatic = 0.0f;

        EffectsRackTail tail;

        // The chain order, first processed first: a permutation of the effect types.
        std::array<int, numEffectTypes> OrderKeys { effectFormant, effectEq, effectAir, effectCompressor,
                                                    effectLoFi, effectBitCrush, effectTapeSat, effectDistortion,
                                                    effectFilter, effectPhaser, effectFlanger, effectChorus,
                                                    effectFreqShift, effectTremolo, effectAutoPan, effectNoise,
                                                    effectDelay, effectReverb };

        // Indexed by effect type: the rack shows that type.
        std::array<bool, numEffectTypes> ShownKeys { true,  true,  true,  true,  true,  false,   // filter .. eq
                                                     false, true,  false, false, false, true,    // compressor .. tremolo
                                                     true,  false, false, false, false, false }; // autopan .. noise

        int SelectedEffectKey = 0;   // the type selected in the rack panel
        int revision = 0;            // edit revision; not part of the saved state

        // The EQ bands' fields by band index, for code that walks the bands.
        using BandField = float EffectsRack::*;

        static constexpr std::array<BandField, numEqBands> eqBandFreqHz { &EffectsRack::EqBand0FreqHz, &EffectsRack::EqBand1FreqHz,
                                                                          &EffectsRack::EqBand2FreqHz, &EffectsRack::EqBand3FreqHz,
                                                                          &EffectsRack::EqBand4FreqHz, &EffectsRack::EqBand5FreqHz,
                                                                          &EffectsRack::EqBand6FreqHz, &EffectsRack::EqBand7FreqHz };
        static constexpr std::array<BandField, numEqBands> eqBandGainDb { &EffectsRack::EqBand0GainDb, &EffectsRack::EqBand1GainDb,
                                                                          &EffectsRack::EqBand2GainDb, &EffectsRack::EqBand3GainDb,
                                                                          &EffectsRack::EqBand4GainDb, &EffectsRack::EqBand5GainDb,
                                                                          &EffectsRack::EqBand6GainDb, &EffectsRack::EqBand7GainDb };
        static constexpr std::array<BandField, numEqBands> eqBandQ { &EffectsRack::EqBand0Q, &EffectsRack::EqBand1Q,
                                                                     &EffectsRack::EqBand2Q, &EffectsRack::EqBand3Q,
                                                                     &EffectsRack::EqBand4Q, &EffectsRack::EqBand5Q,
                                                                     &EffectsRack::EqBand6Q, &EffectsRack::EqBand7Q };

        // The "...Enabled" switch of an effect type (nullptr for a number outside 0..17).
        bool* getEnabledFlag (int effectType) noexcept;
        const bool* getEnabledFlag (int effectType) const noexcept;
    };

    static_assert (std::is_trivially_copyable_v<EffectsRack>);
}
