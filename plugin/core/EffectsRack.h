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

    // What a new rack shows and its chain, from the table's columns.
    namespace EffectTypeDefaults
    {
        // Whether a new rack shows a type.
        enum class NewRack : bool { leavesOut, shows };

        // A type's place in a new rack's chain, first processed first.
        struct ChainPlace
        {
            int index;
        };

        // Whether a new rack shows each type, by type.
        constexpr bool shownInNewRack[] {
           #define TAVIK_EFFECT_TYPE(type, unit, enabled, mix, shown, ...) shown == NewRack::shows,
           #include "EffectTypes.def"
           #undef TAVIK_EFFECT_TYPE
        };

        static_assert (std::size (shownInNewRack) == numEffectTypes);

        // Each type's place in a new rack's chain, by type.
        constexpr int chainPositions[] {
           #define TAVIK_EFFECT_TYPE(type, unit, enabled, mix, shown, place) place.index,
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

        // Each type's on switch and settings, from their rows in the table of effect types.
       #define TAVIK_EFFECT_TYPE(type, unit, enabled, ...) bool enabled = false;
       #define TAVIK_EFFECT_FIELD(fieldType, name, value, ...) fieldType name = value;
       #include "EffectTypes.def"
       #undef TAVIK_EFFECT_FIELD
       #undef TAVIK_EFFECT_TYPE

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
           #define TAVIK_EFFECT_TYPE(type, ...) EffectTypeDefaults::shownInNewRack[type],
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
