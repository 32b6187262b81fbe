#pragma once

#include "RackEffect.h"

#include <memory>

// Builds the processing unit of an effect type for a new EffectsRackProcessor, from the unit the
// table of effect types names for it; a number outside the types gives nullptr and the rack skips
// its slot. Any thread that builds racks; allocates.
struct RackEffectFactory
{
    static std::unique_ptr<RackEffect> create (int effectType);

    // A new unit of that class. Each unit's own source defines its maker, so that a type is its
    // unit's two files and its row in the table.
    template <typename Unit>
    static std::unique_ptr<RackEffect> make();
};

#define TAVIK_EFFECT_TYPE(type, unit, ...) \
    class unit; \
    template <> std::unique_ptr<RackEffect> RackEffectFactory::make<unit>();
#include "core/EffectTypes.def"
#undef TAVIK_EFFECT_TYPE
