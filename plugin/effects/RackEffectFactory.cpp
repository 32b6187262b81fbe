/*
 * Turns an effect type number into a new unit by indexing a table of makers generated from the
 * list of effect types.
 */
#include "RackEffectFactory.h"

#include <iterator>

namespace
{
    using Maker = std::unique_ptr<RackEffect> (*)();

    constexpr Maker makers[] {
       #define TAVIK_EFFECT_TYPE(type, unit, ...) &RackEffectFactory::make<unit>,
       #include "core/EffectTypes.def"
       #undef TAVIK_EFFECT_TYPE
    };

    static_assert (std::size (makers) == Model::numEffectTypes);
}

std::unique_ptr<RackEffect> RackEffectFactory::create (int effectType)
{
    // Both bounds are tested before the lookup, so -1 or numEffectTypes gives nullptr.
    return effectType >= 0 && effectType < Model::numEffectTypes ? makers[effectType]() : nullptr;
}
