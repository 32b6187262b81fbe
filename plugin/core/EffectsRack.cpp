/*
 * Maps an effect type number to that effect's enabled flag inside a rack, through a table of
 * member pointers generated from EffectTypes.def.
 */
#include "EffectsRack.h"

namespace Model
{
    namespace
    {
        // Each row of the included table expands to one member pointer, so the row order becomes
        // the index.
        constexpr bool EffectsRack::* enabledFlags[] {
           #define TAVIK_EFFECT_TYPE(type, unit, enabled, ...) &EffectsRack::enabled,
           #include "EffectTypes.def"
           #undef TAVIK_EFFECT_TYPE
        };

        static_assert (std::size (enabledFlags) == numEffectTypes);
    }

    bool EffectsRack::* EffectsRack::enabledField (int effectType) noexcept
    {
        return effectType >= 0 && effectType < numEffectTypes ? enabledFlags[effectType] : nullptr;
    }

    bool* EffectsRack::getEnabledFlag (int effectType) noexcept
    {
        const auto field = enabledField (effectType);
        return field != nullptr ? &(this->*field) : nullptr;
    }

    const bool* EffectsRack::getEnabledFlag (int effectType) const noexcept
    {
        // The cast only reuses the lookup above, which writes nothing; the result is const again.
        return const_cast<EffectsRack*> (this)->getEnabledFlag (effectType);
    }
}
