#include "RackParameterTable.h"

namespace
{
    using Rack = Model::EffectsRack;
    using Tail = Model::EffectsRackTail;

    template <typename Owner>
    RackParameter<Owner> flagParameter (const char* name, bool Owner::* field)
    {
        RackParameter<Owner> p;
        p.id = name;
        p.kind = RackParameter<Owner>::flag;
        p.flagField = field;
        return p;
    }

    template <typename Owner>
    RackParameter<Owner> intParameter (const char* name, int Owner::* field, int low, int high)
    {
        RackParameter<Owner> p;
        p.id = name;
        p.kind = RackParameter<Owner>::integer;
        p.intField = field;
        p.low = low;
        p.high = high;
        return p;
    }

    // Values above 0 become 1, all others 0.
    template <typename Owner>
    RackParameter<Owner> binaryParameter (const char* name, int Owner::* field)
    {
        RackParameter<Owner> p;
        p.id = name;
        p.kind = RackParameter<Owner>::binary;
        p.intField = field;
        return p;
    }

    template <typename Owner>
    RackParameter<Owner> fractionParameter (const char* name, float Owner::* field, double low, double high,
                                            double whenMissing = RackParameter<Owner>::noValueWhenMissing)
    {
        RackParameter<Owner> p;
        p.id = name;
        p.kind = RackParameter<Owner>::fraction;
        p.floatField = field;
        p.low = low;
        p.high = high;
        p.whenMissing = whenMissing;
        return p;
    }
}


const std::vector<RackEffectParameter>& RackParameterTable::effects()
{
    static const auto parameters = []
    {
        std::vector<RackEffectParameter> p {
            flagParameter ("FilterEnabled", &Rack::FilterEnabled),
            intParameter ("FilterMode", &Rack::FilterMode, 0, 2),
            fractionParameter ("FilterCutoffHz", &Rack::FilterCutoffHz, 20, 20000),
            fractionParameter ("FilterResonance", &Rack::FilterResonance, 0.5, 8),
            flagParameter ("DistortionEnabled", &Rack::DistortionEnabled),
            binaryParameter ("DistortionType", &Rack::DistortionType),
            fractionParameter ("DistortionDrive", &Rack::DistortionDrive, 0, 1),
            fractionParameter ("DistortionMix", &Rack::DistortionMix, 0, 1),
            flagParameter ("ChorusEnabled", &Rack::ChorusEnabled),
            fractionParameter ("ChorusRate", &Rack::ChorusRate, 0.05, 10),
            fractionParameter ("ChorusDepth", &Rack::ChorusDepth, 0, 1),
            fractionParameter ("ChorusMix", &Rack::ChorusMix, 0, 1),
            flagParameter ("DelayEnabled", &Rack::DelayEnabled),
            fractionParameter ("DelayTimeMs", &Rack::DelayTimeMs, 10, 2000),
            fractionParameter ("DelayFeedback", &Rack::DelayFeedback, 0, 0.95),
            fractionParameter ("DelayMix", &Rack::DelayMix, 0, 1),
            fractionParameter ("DelayLowCutHz", &Rack::DelayLowCutHz, 20, 1500, 20),
            fractionParameter ("DelayHighCutHz", &Rack::DelayHighCutHz, 1500, 20000, 20000),
            flagParameter ("ReverbEnabled", &Rack::ReverbEnabled),
            fractionParameter ("ReverbSize", &Rack::ReverbSize, 0, 1),
            fractionParameter ("ReverbDamping", &Rack::ReverbDamping, 0, 1),
            fractionParameter ("ReverbWidth", &Rack::ReverbWidth, 0, 1),
            fractionParameter ("ReverbMix", &Rack::ReverbMix, 0, 1),
            intParameter ("ReverbType", &Rack::ReverbType, 0, 3),
            fractionParameter ("ReverbLowCutHz", &Rack::ReverbLowCutHz, 20, 1500, 20),
            fractionParameter ("ReverbHighCutHz", &Rack::ReverbHighCutHz, 1500, 20000, 20000),
            intParameter ("ReverbSpringCount", &Rack::ReverbSpringCount, 1, 3),
            fractionParameter ("ReverbSpringBass", &Rack::ReverbSpringBass, 0, 1),
            fractionParameter ("ReverbSpringTreble", &Rack::ReverbSpringTreble, 0, 1),
            fractionParameter ("ReverbPlateDecay", &Rack::ReverbPlateDecay, 0, 1),
            fractionParameter ("ReverbPlateDamp", &Rack::ReverbPlateDamp, 0, 1),
            fractionParameter ("ReverbPlateWidth", &Rack::ReverbPlateWidth, 0, 1),
            intParameter ("ReverbShimmerShift", &Rack::ReverbShimmerShift, -12, 24),
            fractionParameter ("ReverbShimmerAmount", &Rack::ReverbShimmerAmount, 0, 1),
            fractionParameter ("ReverbShimmerDecay", &Rack::ReverbShimmerDecay, 0, 1),
            fractionParameter ("ReverbShimmerDamp", &Rack::ReverbShimmerDamp, 0, 1),
            flagParameter ("EqEnabled", &Rack::EqEnabled),
        };

        // Band by band; every band takes the full frequency range whatever the panel allows it.
        for (int band = 0; band < Rack::numEqBands; ++band)
        {
            const auto prefix = "EqBand" + juce::String (band);
            p.push_back (fractionParameter ((prefix + "FreqHz").toRawUTF8(), Rack::eqBandFreqHz[(size_t) band], 20, 20000));
            p.push_back (fractionParameter ((prefix + "GainDb").toRawUTF8(), Rack::eqBandGainDb[(size_t) band], -15, 15));
            p.push_back (fractionParameter ((prefix + "Q").toRawUTF8(), Rack::eqBandQ[(size_t) band], 0.3, 10));
        }

        const std::vector<RackEffectParameter> rest {
            intParameter ("EqLowBandType", &Rack::EqLowBandType, 0, 2),
            intParameter ("EqHighBandType", &Rack::EqHighBandType, 0, 2),
            binaryParameter ("EqLowBandSlope", &Rack::EqLowBandSlope),
            binaryParameter ("EqHighBandSlope", &Rack::EqHighBandSlope),
            flagParameter ("CompressorEnabled", &Rack::CompressorEnabled),
            fractionParameter ("CompressorThresholdDb", &Rack::CompressorThresholdDb, -60, 0),
            fractionParameter ("CompressorRatio", &Rack::CompressorRatio, 1, 20),
            fractionParameter ("CompressorAttackMs", &Rack::CompressorAttackMs, 0.1, 200),
            fractionParameter ("CompressorReleaseMs", &Rack::CompressorReleaseMs, 10, 1000),
            fractionParameter ("CompressorMakeupDb", &Rack::CompressorMakeupDb, 0, 24),
            fractionParameter ("CompressorMix", &Rack::CompressorMix, 0, 1),
            flagParameter ("TapeSatEnabled", &Rack::TapeSatEnabled),
            fractionParameter ("TapeSatDrive", &Rack::TapeSatDrive, 0, 1),
            fractionParameter ("TapeSatToneHz", &Rack::TapeSatToneHz, 1000, 20000),
            fractionParameter ("TapeSatMix", &Rack::TapeSatMix, 0, 1),
            flagParameter ("PhaserEnabled", &Rack::PhaserEnabled),
            fractionParameter ("PhaserRate", &Rack::PhaserRate, 0.05, 10),
            fractionParameter ("PhaserDepth", &Rack::PhaserDepth, 0, 1),
            fractionParameter ("PhaserCentreHz", &Rack::PhaserCentreHz, 100, 8000),
            fractionParameter ("PhaserFeedback", &Rack::PhaserFeedback, 0, 0.9),
            fractionParameter ("PhaserMix", &Rack::PhaserMix, 0, 1),
            flagParameter ("FlangerEnabled", &Rack::FlangerEnabled),
            fractionParameter ("FlangerRate", &Rack::FlangerRate, 0.05, 5),
            fractionParameter ("FlangerDepth", &Rack::FlangerDepth, 0, 1),
            fractionParameter ("FlangerFeedback", &Rack::FlangerFeedback, 0, 0.9),
            fractionParameter ("FlangerMix", &Rack::FlangerMix, 0, 1),
            flagParameter ("FreqShiftEnabled", &Rack::FreqShiftEnabled),
            fractionParameter ("FreqShiftHz", &Rack::FreqShiftHz, -1000, 1000),
            fractionParameter ("FreqShiftMix", &Rack::FreqShiftMix, 0, 1),
            flagParameter ("TremoloEnabled", &Rack::TremoloEnabled),
            fractionParameter ("TremoloRate", &Rack::TremoloRate, 0.1, 20),
            fractionParameter ("TremoloDepth", &Rack::TremoloDepth, 0, 1),
            flagParameter ("AutoPanEnabled", &Rack::AutoPanEnabled),
            fractionParameter ("AutoPanRate", &Rack::AutoPanRate, 0.1, 20),
            fractionParameter ("AutoPanDepth", &Rack::AutoPanDepth, 0, 1),
            flagParameter ("LoFiEnabled", &Rack::LoFiEnabled),
            fractionParameter ("LoFiRateHz", &Rack::LoFiRateHz, 700, 36000),
            flagParameter ("AirEnhancerEnabled", &Rack::AirEnhancerEnabled),
            fractionParameter ("AirEnhancerMidAmount", &Rack::AirEnhancerMidAmount, 0, 1),
            fractionParameter ("AirEnhancerHighAmount", &Rack::AirEnhancerHighAmount, 0, 1),
            flagParameter ("AirEnhancerLink", &Rack::AirEnhancerLink),
            fractionParameter ("AirEnhancerTrimDb", &Rack::AirEnhancerTrimDb, -12, 12),
            flagParameter ("BitCrushEnabled", &Rack::BitCrushEnabled),
            fractionParameter ("BitCrushAmount", &Rack::BitCrushAmount, 0, 1),
            flagParameter ("FormantEnabled", &Rack::FormantEnabled),
            fractionParameter ("FormantSemitones", &Rack::FormantSemitones, -12, 12),
            flagParameter ("NoiseEnabled", &Rack::NoiseEnabled),
            fractionParameter ("NoiseWhite", &Rack::NoiseWhite, 0, 1),
            fractionParameter ("NoiseDust", &Rack::NoiseDust, 0, 1),
            fractionParameter ("NoiseStatic", &Rack::NoiseStatic, 0, 1),
        };

        p.insert (p.end(), rest.begin(), rest.end());
        return p;
    }();

    return parameters;
}

const std::vector<RackTailParameter>& RackParameterTable::tail()
{
    static const std::vector<RackTailParameter> parameters {
        flagParameter ("TailApplyToReverb", &Tail::TailApplyToReverb),
        flagParameter ("TailApplyToDelay", &Tail::TailApplyToDelay),
        fractionParameter ("TailDuck", &Tail::TailDuck, 0, 1),
        fractionParameter ("TailAttackMs", &Tail::TailAttackMs, 1, 200),
        fractionParameter ("TailHoldMs", &Tail::TailHoldMs, 0, 1000),
        fractionParameter ("TailReleaseMs", &Tail::TailReleaseMs, 5, 3000),
        fractionParameter ("TailDryLevel", &Tail::TailDryLevel, 0, 1),
        binaryParameter ("TailMode", &Tail::TailMode),
        fractionParameter ("TailEnvFloorDb", &Tail::TailEnvFloorDb, -60, 0),
    };

    return parameters;
}

const RackEffectParameter* RackParameterTable::findEffectParameter (const juce::Identifier& id)
{
    for (const auto& parameter : effects())
        if (parameter.id == id)
            return &parameter;

    return nullptr;
}
