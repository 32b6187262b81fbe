#include "EffectsRack.h"

namespace Model
{
    namespace
    {
        constexpr std::array<bool EffectsRack::*, numEffectTypes> enabledFlags {
            &EffectsRack::FilterEnabled,     &EffectsRack::DistortionEnabled, &EffectsRack::ChorusEnabled,
            &EffectsRack::DelayEnabled,      &EffectsRack::ReverbEnabled,     &EffectsRack::EqEnabled,
            &EffectsRack::CompressorEnabled, &EffectsRack::TapeSatEnabled,    &EffectsRack::PhaserEnabled,
            &EffectsRack::FlangerEnabled,    &EffectsRack::FreqShiftEnabled,  &EffectsRack::TremoloEnabled,
            &EffectsRack::AutoPanEnabled,    &EffectsRack::LoFiEnabled,       &EffectsRack::AirEnhancerEnabled,
            &EffectsRack::BitCrushEnabled,   &EffectsRack::FormantEnabled,    &EffectsRack::NoiseEnabled
        };
    }

    bool* EffectsRack::getEnabledFlag (int effectType) noexcept
    {
        if (effectType < 0 || effectType >= numEffectTypes)
            return nullptr;

        return &(this->*enabledFlags[(std::size_t) effectType]);
    }

    const bool* EffectsRack::getEnabledFlag (int effectType) const noexcept
    {
        return const_cast<EffectsRack*> (this)->getEnabledFlag (effectType);
    }
}
