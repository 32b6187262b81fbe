#pragma once

#include "RackEffect.h"

#include <memory>

// Builds the processing unit of an effect type for a new EffectsRackProcessor. A type without a
// unit yet gives nullptr and the rack skips its slot (its mix still ramps, nothing is heard).
// Any thread that builds racks; allocates.
struct RackEffectFactory
{
    static std::unique_ptr<RackEffect> create (int effectType);
};
