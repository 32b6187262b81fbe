#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <type_traits>

namespace Model
{
    // Effect types, numbered by their rows in the table of effect types (EffectTypes.def).
    enum EffectType : int
    {
       #define TAVIK_EFFECT_TYPE(type, ...) type,
       #include "EffectTypes.def"
       #undef TAVIK_EFFECT_TYPE
        numEffectTypes
    };

    // A new rack's chain, from the table's positions.
    namespace EffectTypeDefaults
    {
        // Each type's place in a new rack's chain, by type.
        constexpr int chainPositions[] {
           #define TAVIK_EFFECT_TYPE(type, unit, enabled, mix, id, name, shortName, description, category, shown, hidden, position, ...) position,
           #include "EffectTypes.def"
           #undef TAVIK_EFFECT_TYPE
        };

        static_assert (std::size (chainPositions) == numEffectTypes);

        // Whether every type holds a place of its own in the chain.
        constexpr bool chainPositionsArePlaces() noexcept
        {
            std::array<bool, numEffectTypes> taken {};

            for (const auto position : chainPositions)
            {
                if (position < 0 || position >= numEffectTypes || taken[(std::size_t) position])
                    return false;

                taken[(std::size_t) position] = true;
            }

            return true;
        }

        static_assert (chainPositionsArePlaces(), "two effect types share a place in a new rack's chain");

        // The types in chain order.
        constexpr std::array<int, numEffectTypes> chainOrder() noexcept
        {
            std::array<int, numEffectTypes> order {};

            for (int type = 0; type < numEffectTypes; ++type)
                order[(std::size_t) chainPositions[type]] = type;

            return order;
        }

        inline constexpr auto newRackOrder = chainOrder();
    }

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

        // The chain order, first processed first: a permutation of the effect types. The defaults
        // here are element by element constants, so that a new rack is one constant image, its
        // padding included (tests compare racks byte for byte).
        std::array<int, numEffectTypes> OrderKeys {
           #define TAVIK_EFFECT_TYPE(type, ...) EffectTypeDefaults::newRackOrder[type],
           #include "EffectTypes.def"
           #undef TAVIK_EFFECT_TYPE
        };

        // Indexed by effect type: the rack shows that type.
        std::array<bool, numEffectTypes> ShownKeys {
           #define TAVIK_EFFECT_TYPE(type, unit, enabled, mix, id, name, shortName, description, category, shown, ...) shown != 0,
           #include "EffectTypes.def"
           #undef TAVIK_EFFECT_TYPE
        };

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

        // The "...Enabled" switch of an effect type (nullptr for a number outside the types).
        static bool EffectsRack::* enabledField (int effectType) noexcept;
        bool* getEnabledFlag (int effectType) noexcept;
        const bool* getEnabledFlag (int effectType) const noexcept;
    };

    static_assert (std::is_trivially_copyable_v<EffectsRack>);
}
