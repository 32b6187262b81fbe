#include "RackParameterTable.h"

#include "EffectRegistry.h"

namespace
{
    using Rack = Model::EffectsRack;
    using Tail = Model::EffectsRackTail;

    // A parameter of the given kind with its id; the factories below add its field and range.
    template <typename Owner>
    RackParameter<Owner> parameter (const char* name, typename RackParameter<Owner>::Kind kind, double low = 0.0, double high = 0.0)
    {
        RackParameter<Owner> p;
        p.id = name;
        p.kind = kind;
        p.low = low;
        p.high = high;
        return p;
    }

    template <typename Owner>
    RackParameter<Owner> flagParameter (const char* name, bool Owner::* field)
    {
        auto p = parameter<Owner> (name, RackParameter<Owner>::flag);
        p.flagField = field;
        return p;
    }

    template <typename Owner>
    RackParameter<Owner> intParameter (const char* name, int Owner::* field, int low, int high)
    {
        auto p = parameter<Owner> (name, RackParameter<Owner>::integer, low, high);
        p.intField = field;
        return p;
    }

    // Values above 0 become 1, all others 0.
    template <typename Owner>
    RackParameter<Owner> binaryParameter (const char* name, int Owner::* field)
    {
        auto p = parameter<Owner> (name, RackParameter<Owner>::binary);
        p.intField = field;
        return p;
    }

    template <typename Owner>
    RackParameter<Owner> fractionParameter (const char* name, float Owner::* field, double low, double high,
                                            double whenMissing = RackParameter<Owner>::noValueWhenMissing)
    {
        auto p = parameter<Owner> (name, RackParameter<Owner>::fraction, low, high);
        p.floatField = field;
        p.whenMissing = whenMissing;
        return p;
    }

    // An effect type's on switch, by its name in the table of effect types.
    RackEffectParameter enabledParameter (Model::EffectType type)
    {
        return flagParameter (EffectRegistry::find (type)->enabledKey, Rack::enabledField (type));
    }

    // The parameter as the rack panel's knob shows it; `middle` skews the knob's travel.
    template <typename Owner>
    RackParameter<Owner> withKnob (RackParameter<Owner> p, const char* name, const char* unit, double step,
                                   double middle = RackKnobDisplay::linear)
    {
        p.knob = { name, unit, step, middle };
        return p;
    }
}


const std::vector<RackEffectParameter>& RackParameterTable::effects()
{
    static const auto parameters = []
    {
        std::vector<RackEffectParameter> p {
            enabledParameter (Model::effectFilter),
            intParameter ("FilterMode", &Rack::FilterMode, 0, 2),
            withKnob (fractionParameter ("FilterCutoffHz", &Rack::FilterCutoffHz, 20, 20000), "Cutoff", " Hz", 1, 1000),
            withKnob (fractionParameter ("FilterResonance", &Rack::FilterResonance, 0.5, 8), "Reso", "", 0.01),
            enabledParameter (Model::effectDistortion),
            binaryParameter ("DistortionType", &Rack::DistortionType),
            withKnob (fractionParameter ("DistortionDrive", &Rack::DistortionDrive, 0, 1), "Drive", "%", 0.01),
            withKnob (fractionParameter ("DistortionMix", &Rack::DistortionMix, 0, 1), "Mix", "%", 0.01),
            enabledParameter (Model::effectChorus),
            withKnob (fractionParameter ("ChorusRate", &Rack::ChorusRate, 0.05, 10), "Rate", " Hz", 0.01, 1),
            withKnob (fractionParameter ("ChorusDepth", &Rack::ChorusDepth, 0, 1), "Depth", "%", 0.01),
            withKnob (fractionParameter ("ChorusMix", &Rack::ChorusMix, 0, 1), "Mix", "%", 0.01),
            enabledParameter (Model::effectDelay),
            withKnob (fractionParameter ("DelayTimeMs", &Rack::DelayTimeMs, 10, 2000), "Time", " ms", 1, 300),
            withKnob (fractionParameter ("DelayFeedback", &Rack::DelayFeedback, 0, 0.95), "Fdbk", "%", 0.01),
            withKnob (fractionParameter ("DelayMix", &Rack::DelayMix, 0, 1), "Mix", "%", 0.01),
            fractionParameter ("DelayLowCutHz", &Rack::DelayLowCutHz, 20, 1500, 20),
            fractionParameter ("DelayHighCutHz", &Rack::DelayHighCutHz, 1500, 20000, 20000),
            enabledParameter (Model::effectReverb),
            withKnob (fractionParameter ("ReverbSize", &Rack::ReverbSize, 0, 1), "Size", "%", 0.01),
            withKnob (fractionParameter ("ReverbDamping", &Rack::ReverbDamping, 0, 1), "Damp", "%", 0.01),
            withKnob (fractionParameter ("ReverbWidth", &Rack::ReverbWidth, 0, 1), "Width", "%", 0.01),
            withKnob (fractionParameter ("ReverbMix", &Rack::ReverbMix, 0, 1), "Mix", "%", 0.01),
            intParameter ("ReverbType", &Rack::ReverbType, 0, 3),
            fractionParameter ("ReverbLowCutHz", &Rack::ReverbLowCutHz, 20, 1500, 20),
            fractionParameter ("ReverbHighCutHz", &Rack::ReverbHighCutHz, 1500, 20000, 20000),
            withKnob (intParameter ("ReverbSpringCount", &Rack::ReverbSpringCount, 1, 3), "Springs", " Springs", 1),
            withKnob (fractionParameter ("ReverbSpringBass", &Rack::ReverbSpringBass, 0, 1), "Bass", "%", 0.01),
            withKnob (fractionParameter ("ReverbSpringTreble", &Rack::ReverbSpringTreble, 0, 1), "Treble", "%", 0.01),
            withKnob (fractionParameter ("ReverbPlateDecay", &Rack::ReverbPlateDecay, 0, 1), "Decay", "%", 0.01),
            withKnob (fractionParameter ("ReverbPlateDamp", &Rack::ReverbPlateDamp, 0, 1), "Damp", "%", 0.01),
            withKnob (fractionParameter ("ReverbPlateWidth", &Rack::ReverbPlateWidth, 0, 1), "Width", "%", 0.01),
            withKnob (intParameter ("ReverbShimmerShift", &Rack::ReverbShimmerShift, -12, 24), "Shift", " st", 1),
            withKnob (fractionParameter ("ReverbShimmerAmount", &Rack::ReverbShimmerAmount, 0, 1), "Shimmer", "%", 0.01),
            withKnob (fractionParameter ("ReverbShimmerDecay", &Rack::ReverbShimmerDecay, 0, 1), "Decay", "%", 0.01),
            withKnob (fractionParameter ("ReverbShimmerDamp", &Rack::ReverbShimmerDamp, 0, 1), "Damp", "%", 0.01),
            enabledParameter (Model::effectEq),
        };

        // Band by band; every band takes the full frequency range whatever the panel allows it. The
        // panel's one pair of gain and Q knobs edits whichever band is picked on its curve.
        for (int band = 0; band < Rack::numEqBands; ++band)
        {
            const auto prefix = "EqBand" + juce::String (band);
            p.push_back (fractionParameter ((prefix + "FreqHz").toRawUTF8(), Rack::eqBandFreqHz[(size_t) band], 20, 20000));
            p.push_back (withKnob (fractionParameter ((prefix + "GainDb").toRawUTF8(), Rack::eqBandGainDb[(size_t) band], -15, 15),
                                   "Gain", " dB", 0.1));
            p.push_back (withKnob (fractionParameter ((prefix + "Q").toRawUTF8(), Rack::eqBandQ[(size_t) band], 0.3, 10),
                                   "Q", "", 0.01));
        }

        const std::vector<RackEffectParameter> rest {
            intParameter ("EqLowBandType", &Rack::EqLowBandType, 0, 2),
            intParameter ("EqHighBandType", &Rack::EqHighBandType, 0, 2),
            binaryParameter ("EqLowBandSlope", &Rack::EqLowBandSlope),
            binaryParameter ("EqHighBandSlope", &Rack::EqHighBandSlope),
            enabledParameter (Model::effectCompressor),
            withKnob (fractionParameter ("CompressorThresholdDb", &Rack::CompressorThresholdDb, -60, 0), "Thresh", " dB", 0.1),
            withKnob (fractionParameter ("CompressorRatio", &Rack::CompressorRatio, 1, 20), "Ratio", ":1", 0.1),
            withKnob (fractionParameter ("CompressorAttackMs", &Rack::CompressorAttackMs, 0.1, 200), "Attack", " ms", 0.1, 10),
            withKnob (fractionParameter ("CompressorReleaseMs", &Rack::CompressorReleaseMs, 10, 1000), "Release", " ms", 1, 150),
            withKnob (fractionParameter ("CompressorMakeupDb", &Rack::CompressorMakeupDb, 0, 24), "Makeup", " dB", 0.1),
            withKnob (fractionParameter ("CompressorMix", &Rack::CompressorMix, 0, 1), "Mix", "%", 0.01),
            enabledParameter (Model::effectTapeSat),
            withKnob (fractionParameter ("TapeSatDrive", &Rack::TapeSatDrive, 0, 1), "Drive", "%", 0.01),
            withKnob (fractionParameter ("TapeSatToneHz", &Rack::TapeSatToneHz, 1000, 20000), "Tone", " Hz", 1, 5000),
            withKnob (fractionParameter ("TapeSatMix", &Rack::TapeSatMix, 0, 1), "Mix", "%", 0.01),
            enabledParameter (Model::effectPhaser),
            withKnob (fractionParameter ("PhaserRate", &Rack::PhaserRate, 0.05, 10), "Rate", " Hz", 0.01, 1),
            withKnob (fractionParameter ("PhaserDepth", &Rack::PhaserDepth, 0, 1), "Depth", "%", 0.01),
            withKnob (fractionParameter ("PhaserCentreHz", &Rack::PhaserCentreHz, 100, 8000), "Centre", " Hz", 1, 800),
            withKnob (fractionParameter ("PhaserFeedback", &Rack::PhaserFeedback, 0, 0.9), "Fdbk", "%", 0.01),
            withKnob (fractionParameter ("PhaserMix", &Rack::PhaserMix, 0, 1), "Mix", "%", 0.01),
            enabledParameter (Model::effectFlanger),
            withKnob (fractionParameter ("FlangerRate", &Rack::FlangerRate, 0.05, 5), "Rate", " Hz", 0.01, 0.5),
            withKnob (fractionParameter ("FlangerDepth", &Rack::FlangerDepth, 0, 1), "Depth", "%", 0.01),
            withKnob (fractionParameter ("FlangerFeedback", &Rack::FlangerFeedback, 0, 0.9), "Fdbk", "%", 0.01),
            withKnob (fractionParameter ("FlangerMix", &Rack::FlangerMix, 0, 1), "Mix", "%", 0.01),
            enabledParameter (Model::effectFreqShift),
            withKnob (fractionParameter ("FreqShiftHz", &Rack::FreqShiftHz, -1000, 1000), "Shift", " Hz", 1),
            withKnob (fractionParameter ("FreqShiftMix", &Rack::FreqShiftMix, 0, 1), "Mix", "%", 0.01),
            enabledParameter (Model::effectTremolo),
            withKnob (fractionParameter ("TremoloRate", &Rack::TremoloRate, 0.1, 20), "Rate", " Hz", 0.01, 2),
            withKnob (fractionParameter ("TremoloDepth", &Rack::TremoloDepth, 0, 1), "Depth", "%", 0.01),
            enabledParameter (Model::effectAutoPan),
            withKnob (fractionParameter ("AutoPanRate", &Rack::AutoPanRate, 0.1, 20), "Rate", " Hz", 0.01, 2),
            withKnob (fractionParameter ("AutoPanDepth", &Rack::AutoPanDepth, 0, 1), "Depth", "%", 0.01),
            enabledParameter (Model::effectLoFi),
            withKnob (fractionParameter ("LoFiRateHz", &Rack::LoFiRateHz, 700, 36000), "Rate", " Hz", 1, 4400),
            enabledParameter (Model::effectAir),
            withKnob (fractionParameter ("AirEnhancerMidAmount", &Rack::AirEnhancerMidAmount, 0, 1), "Mid", "%", 0.01),
            withKnob (fractionParameter ("AirEnhancerHighAmount", &Rack::AirEnhancerHighAmount, 0, 1), "High", "%", 0.01),
            flagParameter ("AirEnhancerLink", &Rack::AirEnhancerLink),
            withKnob (fractionParameter ("AirEnhancerTrimDb", &Rack::AirEnhancerTrimDb, -12, 12), "Trim", " dB", 0.1),
            enabledParameter (Model::effectBitCrush),
            withKnob (fractionParameter ("BitCrushAmount", &Rack::BitCrushAmount, 0, 1), "Bit Crush", "%", 0.01),
            enabledParameter (Model::effectFormant),
            withKnob (fractionParameter ("FormantSemitones", &Rack::FormantSemitones, -12, 12), "Formant", " st", 0.1),
            enabledParameter (Model::effectNoise),
            withKnob (fractionParameter ("NoiseWhite", &Rack::NoiseWhite, 0, 1), "White", "%", 0.01),
            withKnob (fractionParameter ("NoiseDust", &Rack::NoiseDust, 0, 1), "Dust", "%", 0.01),
            withKnob (fractionParameter ("NoiseStatic", &Rack::NoiseStatic, 0, 1), "Static", "%", 0.01),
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
