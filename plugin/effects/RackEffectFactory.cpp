#include "RackEffectFactory.h"

std::unique_ptr<RackEffect> RackEffectFactory::create (int effectType)
{
    switch (effectType)
    {
        // Each effect type returns its unit here once it exists, e.g.
        // case Model::effectFilter: return std::make_unique<FilterEffect>();
        default:
            return nullptr;
    }
}
