#include "RackEffectFactory.h"

#include "ChorusEffect.h"
#include "CompressorEffect.h"
#include "DelayEffect.h"
#include "DistortionEffect.h"
#include "EqEffect.h"
#include "FilterEffect.h"
#include "ReverbEffect.h"
#include "TapeSaturationEffect.h"
#include "AirEffect.h"
#include "AutoPanEffect.h"
#include "BitCrusherEffect.h"
#include "FlangerEffect.h"
#include "FormantShifterEffect.h"
#include "FrequencyShifterEffect.h"
#include "LoFiEffect.h"
#include "NoiseEffect.h"
#include "PhaserEffect.h"
#include "TremoloEffect.h"

std::unique_ptr<RackEffect> RackEffectFactory::create (int effectType)
{
    switch (effectType)
    {
        // Each effect type returns its unit here once it exists, e.g.
        // case Model::effectFilter: return std::make_unique<FilterEffect>();
        case Model::effectFilter:     return std::make_unique<FilterEffect>();
        case Model::effectDistortion: return std::make_unique<DistortionEffect>();
        case Model::effectChorus:     return std::make_unique<ChorusEffect>();
        case Model::effectDelay:      return std::make_unique<DelayEffect>();
        case Model::effectReverb:     return std::make_unique<ReverbEffect>();
        case Model::effectEq:         return std::make_unique<EqEffect>();
        case Model::effectCompressor: return std::make_unique<CompressorEffect>();
        case Model::effectTapeSat:    return std::make_unique<TapeSaturationEffect>();
        case Model::effectPhaser:     return std::make_unique<PhaserEffect>();
        case Model::effectFlanger:    return std::make_unique<FlangerEffect>();
        case Model::effectFreqShift:  return std::make_unique<FrequencyShifterEffect>();
        case Model::effectTremolo:    return std::make_unique<TremoloEffect>();
        case Model::effectAutoPan:    return std::make_unique<AutoPanEffect>();
        case Model::effectLoFi:       return std::make_unique<LoFiEffect>();
        case Model::effectAir:        return std::make_unique<AirEffect>();
        case Model::effectBitCrush:   return std::make_unique<BitCrusherEffect>();
        case Model::effectFormant:    return std::make_unique<FormantShifterEffect>();
        case Model::effectNoise:      return std::make_unique<NoiseEffect>();
        default:
            return nullptr;
    }
}
