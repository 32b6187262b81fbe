#include "EffectsRackStateTree.h"

#include "StateTreeValues.h"
#include "StateValueTreeWriter.h"

#include "core/ApplicationPaths.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace StateTreeValues;

namespace
{
    const juce::Identifier rackType ("EffectsRackTree");
    const juce::Identifier version ("version");
    const juce::Identifier orderKeys ("OrderKeys");
    const juce::Identifier shownKeys ("ShownKeys");
    const juce::Identifier selectedEffectKey ("SelectedEffectKey");

    constexpr auto noDefaultWhenMissing = std::numeric_limits<double>::quiet_NaN();

    // One attribute of the rack or of its tail settings, and what a reader accepts of it.
    template <typename Owner>
    struct Parameter
    {
        enum Kind { flag, integer, binary, fraction };

        juce::Identifier name;
        Kind kind = flag;
        bool Owner::* flagField = nullptr;
        int Owner::* intField = nullptr;
        float Owner::* floatField = nullptr;
        double low = 0.0, high = 0.0;
        double whenMissing = noDefaultWhenMissing;   // a value other than the default for a missing attribute
    };

    template <typename Owner>
    Parameter<Owner> flagParameter (const char* name, bool Owner::* field)
    {
        Parameter<Owner> p;
        p.name = name;
        p.kind = Parameter<Owner>::flag;
        p.flagField = field;
        return p;
    }

    template <typename Owner>
    Parameter<Owner> intParameter (const char* name, int Owner::* field, int low, int high)
    {
        Parameter<Owner> p;
        p.name = name;
        p.kind = Parameter<Owner>::integer;
        p.intField = field;
        p.low = low;
        p.high = high;
        return p;
    }

    // Values above 0 become 1, all others 0.
    template <typename Owner>
    Parameter<Owner> binaryParameter (const char* name, int Owner::* field)
    {
        Parameter<Owner> p;
        p.name = name;
        p.kind = Parameter<Owner>::binary;
        p.intField = field;
        return p;
    }

    template <typename Owner>
    Parameter<Owner> fractionParameter (const char* name, float Owner::* field, double low, double high,
                                        double whenMissing = noDefaultWhenMissing)
    {
        Parameter<Owner> p;
        p.name = name;
        p.kind = Parameter<Owner>::fraction;
        p.floatField = field;
        p.low = low;
        p.high = high;
        p.whenMissing = whenMissing;
        return p;
    }

    using Rack = Model::EffectsRack;
    using Tail = Model::EffectsRackTail;

    // The rack's parameters in the order they are written.
    const std::vector<Parameter<Rack>>& rackParameters()
    {
        static const auto parameters = []
        {
            std::vector<Parameter<Rack>> p {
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

            const std::vector<Parameter<Rack>> rest {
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

    // The tail settings, written after the rack's own parameters.
    const std::vector<Parameter<Tail>>& tailParameters()
    {
        static const std::vector<Parameter<Tail>> parameters {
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

    template <typename Owner>
    void writeParameters (StateWriter& out, const std::vector<Parameter<Owner>>& parameters, const Owner& values)
    {
        static const Owner defaults {};

        for (const auto& p : parameters)
        {
            switch (p.kind)
            {
                case Parameter<Owner>::flag:     out.attribute (p.name, values.*(p.flagField)); break;
                case Parameter<Owner>::integer:
                case Parameter<Owner>::binary:   out.attribute (p.name, values.*(p.intField)); break;
                case Parameter<Owner>::fraction: out.fraction (p.name, values.*(p.floatField), defaults.*(p.floatField)); break;
            }
        }
    }

    // `values` holds the defaults when this runs; present attributes replace them.
    template <typename Owner>
    void readParameters (const juce::ValueTree& tree, const std::vector<Parameter<Owner>>& parameters, Owner& values)
    {
        for (const auto& p : parameters)
        {
            if (! tree.hasProperty (p.name))
            {
                if (p.kind == Parameter<Owner>::fraction && ! std::isnan (p.whenMissing))
                    values.*(p.floatField) = (float) p.whenMissing;

                continue;
            }

            switch (p.kind)
            {
                case Parameter<Owner>::flag:
                    values.*(p.flagField) = readBool (tree, p.name, values.*(p.flagField));
                    break;
                case Parameter<Owner>::integer:
                    values.*(p.intField) = juce::jlimit ((int) p.low, (int) p.high, readInt (tree, p.name, values.*(p.intField)));
                    break;
                case Parameter<Owner>::binary:
                    values.*(p.intField) = readInt (tree, p.name, values.*(p.intField)) > 0 ? 1 : 0;
                    break;
                case Parameter<Owner>::fraction:
                    values.*(p.floatField) = (float) readClamped (tree, p.name, values.*(p.floatField), p.low, p.high);
                    break;
            }
        }
    }

    juce::StringArray splitKeys (const juce::String& text)
    {
        auto items = juce::StringArray::fromTokens (text, ",", {});
        items.trim();
        return items;
    }

    // The stored order, then every missing type placed directly after its nearest predecessor in
    // the default order (at the front when it has none); the default order if that fails.
    std::array<int, Model::numEffectTypes> repairOrder (const juce::String& text)
    {
        const auto defaultOrder = Rack().OrderKeys;
        std::vector<int> order;

        const auto contains = [&order] (int type) { return std::find (order.begin(), order.end(), type) != order.end(); };

        for (const auto& item : splitKeys (text))
            if (const auto type = ApplicationPaths::effectTypeFromId (item); type >= 0 && ! contains (type))
                order.push_back (type);

        for (size_t i = 0; i < defaultOrder.size(); ++i)
        {
            if (contains (defaultOrder[i]))
                continue;

            auto position = order.begin();

            for (auto j = i; j-- > 0;)
            {
                if (const auto found = std::find (order.begin(), order.end(), defaultOrder[j]); found != order.end())
                {
                    position = found + 1;
                    break;
                }
            }

            order.insert (position, defaultOrder[i]);
        }

        std::array<int, Model::numEffectTypes> result {};
        std::array<bool, Model::numEffectTypes> seen {};

        if (order.size() != result.size())
            return defaultOrder;

        for (size_t i = 0; i < result.size(); ++i)
        {
            const auto type = order[i];

            if (type < 0 || type >= Model::numEffectTypes || seen[(size_t) type])
                return defaultOrder;

            seen[(size_t) type] = true;
            result[i] = type;
        }

        return result;
    }
}

namespace EffectsRackStateTree
{
    void writeEffectsRack (StateWriter& out, const Model::EffectsRack& rack)
    {
        juce::StringArray order, shown;

        for (const auto type : rack.OrderKeys)
            order.add (ApplicationPaths::getEffectId (type));

        for (int type = 0; type < Model::numEffectTypes; ++type)
            if (rack.ShownKeys[(size_t) type])
                shown.add (ApplicationPaths::getEffectId (type));

        out.beginSection (rackType);
        out.attribute (orderKeys, order.joinIntoString (","));
        out.attribute (shownKeys, shown.joinIntoString (","));
        out.attribute (selectedEffectKey, ApplicationPaths::getEffectId (rack.SelectedEffectKey));
        writeParameters (out, rackParameters(), rack);
        writeParameters (out, tailParameters(), rack.tail);
        out.endElement();
    }

    juce::ValueTree createEffectsRackTree (const Model::EffectsRack& rack)
    {
        return StateValueTreeWriter::build ([&] (StateWriter& out) { writeEffectsRack (out, rack); });
    }

    void restoreEffectsRack (const juce::ValueTree& element, Model::EffectsRack& rack)
    {
        if (! element.isValid() || ! element.hasProperty (version))
            return;

        const auto revision = rack.revision;
        rack = Model::EffectsRack();
        rack.revision = revision;

        if (element.hasProperty (orderKeys))
            rack.OrderKeys = repairOrder (element.getProperty (orderKeys).toString());

        if (element.hasProperty (shownKeys))
        {
            rack.ShownKeys.fill (false);

            for (const auto& item : splitKeys (element.getProperty (shownKeys).toString()))
                if (const auto type = ApplicationPaths::effectTypeFromId (item); type >= 0)
                    rack.ShownKeys[(size_t) type] = true;
        }

        if (const auto type = ApplicationPaths::effectTypeFromId (element.getProperty (selectedEffectKey).toString()); type >= 0)
            rack.SelectedEffectKey = type;

        readParameters (element, rackParameters(), rack);
        readParameters (element, tailParameters(), rack.tail);
    }
}
